#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer) and fuzzes every target, or the
# targets named, for a time budget each; new inputs that add coverage are
# merged into the target's corpus folder under tests/fuzz/.
#   tools/fuzz.sh [seconds] [target...]      (seconds per target, default 60)
# Prints the executions and crashes of each target; a crash's input is kept
# in build-fuzz/fuzz-work/TARGET/ and the script exits with 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
case "$seconds" in *[!0-9]* | "") echo "usage: $0 [seconds] [target...]" >&2; exit 2 ;; esac

# Every vb_add_fuzz(NAME ... CORPUS dir) of tests/fuzz/*/CMakeLists.txt: name and corpus folder
mapfile -t known < <(python3 - <<'PY'
import glob, os, re
for lists in sorted(glob.glob("tests/fuzz/*/CMakeLists.txt")):
    text = open(lists).read()
    for name, body in re.findall(r"vb_add_fuzz\((\w+)(.*?)\)\n", text, re.S):
        corpus = re.search(r"CORPUS\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}/(\S+)", body)
        folder = os.path.dirname(lists)
        print(name, os.path.join(folder, corpus.group(1)) if corpus else "-", os.path.relpath(folder, "tests/fuzz"))
PY
)

# Options a target needs beyond the common ones. Longer inputs than
# libFuzzer's default: a reply past the client's 64 KiB bound (taken at full
# length at once), a tune of some length, a sound file of a few KiB. The
# client's name lookup runs on a detached thread that drops its share of the
# answer just after the lookup returns, which the per-input leak check takes
# for a leak; the sanitize preset's replay of the corpus checks leaks at exit.
extra_options() {
  case "$1" in
    http_reply_fuzz) echo -max_len=81920 -len_control=0 -detect_leaks=0 ;;
    fuzz_tune) echo -max_len=65536 ;;
    fuzz_audio_sample) echo -max_len=8192 ;;
    *) echo "" ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for line in "${known[@]}"; do targets+=("${line%% *}"); done
fi
for t in "${targets[@]}"; do
  printf '%s\n' "${known[@]}" | grep -q "^$t " || { echo "unknown fuzz target: $t" >&2; exit 2; }
done

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# The leaks of system libraries the tests are told about, the fuzzers too
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0}
[ -f build-fuzz/build.ninja ] || [ -f build-fuzz/Makefile ] || cmake --preset fuzz -G Ninja >/dev/null
cmake --build build-fuzz --target "${targets[@]}" -j "$(nproc 2>/dev/null || echo 2)"

failed=0
summary=()
for t in "${targets[@]}"; do
  read -r _ corpus dir < <(printf '%s\n' "${known[@]}" | grep "^$t ")
  work=build-fuzz/fuzz-work/$t
  rm -rf "$work/new"
  mkdir -p "$work/new" "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$work/")
  read -r -a extra < <(extra_options "$t")
  options+=("${extra[@]}")
  before=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "== $t: $seconds s"
  # libFuzzer writes its finds into the first folder; the corpus only seeds
  status=0
  "build-fuzz/tests/fuzz/$dir/$t" "${options[@]}" "$work/new" "$corpus" >"$work/log" 2>&1 || status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -1)
  after=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  crashes=$((after - before))
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  if [ "$crashes" -gt 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|Test unit written' "$work/log" | head -5 || true
  fi
  # Only the inputs that add coverage join the committed corpus
  added=0
  if [ -n "$(ls -A "$work/new")" ]; then
    count=$(ls "$corpus" | wc -l)
    "build-fuzz/tests/fuzz/$dir/$t" -merge=1 "${extra[@]}" "$corpus" "$work/new" >"$work/merge.log" 2>&1 || true
    added=$(( $(ls "$corpus" | wc -l) - count ))
  fi
  summary+=("$(printf '%-22s %10s execs %3d crashes %4d merged' "$t" "${execs:-?}" "$crashes" "$added")")
done

echo
printf '%s\n' "${summary[@]}"
exit $failed
