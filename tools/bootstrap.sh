#!/usr/bin/env bash
# Sets up a Debian 12 machine for the game, builds it, then plays or tests.
#   tools/bootstrap.sh play   install what is missing, build, start the game
#   tools/bootstrap.sh test   install what is missing, build, run every test
#                             (display tests start their own Xvfb servers),
#                             the package test, then the same suite again
#                             under the address and undefined-behaviour
#                             sanitizers; every stage runs, a summary of the
#                             stages ends it, and it fails if any stage failed
#   tools/bootstrap.sh bench [quick]
#                             install what is missing (the peer programs'
#                             needs too), build, run the benchmark suite, then
#                             the side-by-side comparison when the peer
#                             programs are found (../shared/peers); not for CI
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
speed=${2:-}
packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libgl-dev libgl1-mesa-dri libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libx11-dev
  libmicrohttpd-dev libsqlite3-dev libpq-dev libsodium-dev libopenal-dev libmpg123-dev libvorbis-dev
)
if [ "$mode" = test ] || [ "$mode" = bench ]; then
  # xfonts-base gives Xvfb the core fonts that error message boxes are drawn with
  # postgresql: the score server's tests and load test run a real database
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xfonts-base xdotool x11-utils x11-xserver-utils openbox imagemagick wrk
    postgresql)
fi
if [ "$mode" = test ]; then
  # chromium: the score server's board page is looked at in a headless browser;
  # nginx: the score server is tested behind it; desktop-file-utils,
  # appstream, iproute2: the package test validates the desktop entry and
  # metainfo and runs the board in a network of its own
  packages+=(debootstrap dpkg-dev lintian chromium nginx desktop-file-utils appstream iproute2)
fi
if [ "$mode" = bench ]; then
  # The peer programs of the side-by-side comparison, and the art they are given
  packages+=(love libsfml-dev python3-pil)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default -G Ninja
cmake --build --preset default -j "$jobs"

case "$mode" in
  play) exec build/stage/varnick-bozzle ;;
  test)
    # Every stage runs even when one before it failed, each test once (a
    # second try would hide a fault); a summary of the stages ends the log
    names=() results=() times=()
    stage() {   # stage "name" command...
      local name=$1 start=$SECONDS status=0; shift
      echo "=== $name"
      "$@" || status=$?
      names+=("$name") results+=("$status") times+=($((SECONDS - start)))
    }
    stage "plain suite" ctest --preset default -j "$jobs"
    # The Debian package, installed and played in a fresh Debian 12 root
    stage "package test" bash tests/package/install_test.sh
    sanitized() {
      cmake --preset sanitize -G Ninja && cmake --build --preset sanitize -j "$jobs" &&
        ctest --preset sanitize -j "$jobs"
    }
    stage "sanitized suite" sanitized
    echo "=== summary"
    failed=0
    for i in "${!names[@]}"; do
      if [ "${results[$i]}" -eq 0 ]; then verdict=passed; else verdict="FAILED (exit ${results[$i]})"; failed=1; fi
      printf '%-16s %-18s %4d s\n' "${names[$i]}" "$verdict" "${times[$i]}"
    done
    exit $failed
    ;;
  bench)
    quick=()
    [ "$speed" = quick ] && quick=(--quick)
    status=0
    /usr/bin/python3 bench/run_all.py --no-build "${quick[@]}" || status=$?
    if [ -d ../shared/peers ]; then
      /usr/bin/python3 bench/compare_peers.py --no-build --no-install "${quick[@]}" || status=$?
    else
      echo "No peer programs in ../shared/peers: the comparison is skipped (bench/compare_peers.py --peers DIR)"
    fi
    exit $status
    ;;
  *) echo "usage: $0 play|test|bench [quick]" >&2; exit 2 ;;
esac
