#!/usr/bin/env bash
# Runs the README's test command from a fresh clone of this repository's
# HEAD while CPU-bound processes keep the machine busy, to show that the
# suite holds on a loaded machine. The burners stop however it ends.
#   tools/loaded_test.sh [BURNERS] [--rasteriser-threads N] [--keep]
#     BURNERS                  busy loops beside the tests (default 2)
#     --rasteriser-threads N   holds Mesa's software rasteriser to N threads
#                              (LP_NUM_THREADS; 1 draws several times slower)
#     --keep                   keeps the clone and its log
# Prints each stage's result and time, the wall time and the load average;
# exits with the test command's status.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

burners=2 threads="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rasteriser-threads) threads=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    [0-9]*) burners=$1; shift ;;
    *) echo "usage: $0 [BURNERS] [--rasteriser-threads N] [--keep]" >&2; exit 2 ;;
  esac
done

clone=$(mktemp -d /tmp/vb-loaded-XXXXXX)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ "$keep" -eq 1 ] || rm -rf "$clone"
}
trap finish EXIT

git clone -q "$top" "$clone/repo" || exit 1
echo "Testing $(git -C "$clone/repo" log -1 --format='%h %s') in $clone/repo"
for _ in $(seq "$burners"); do
  ( while :; do :; done ) &
  pids+=($!)
done
echo "$burners CPU-bound processes running${threads:+; rasteriser held to $threads thread(s)}"

start=$SECONDS
(
  cd "$clone/repo" || exit 1
  [ -n "$threads" ] && export LP_NUM_THREADS=$threads
  bash tools/bootstrap.sh test
) >"$clone/test.log" 2>&1
status=$?
elapsed=$((SECONDS - start))

# The test command's own summary of its stages
sed -n '/^=== summary/,$p' "$clone/test.log" | tail -n +2
grep -E 'tests passed|package install test:' "$clone/test.log"
printf 'whole command: %s in %d min %d s; load average at the end: %s\n' \
  "$([ $status -eq 0 ] && echo passed || echo "FAILED (exit $status)")" $((elapsed / 60)) $((elapsed % 60)) \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$keep" -eq 1 ]; then echo "log: $clone/test.log"
elif [ $status -ne 0 ]; then cp "$clone/test.log" /tmp/vb-loaded-failed.log; echo "log: /tmp/vb-loaded-failed.log"; fi
exit $status
