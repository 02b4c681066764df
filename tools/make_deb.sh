#!/usr/bin/env bash
# Builds the two Debian packages from the tree, the game (varnick-bozzle)
# and the score server (varnick-score-server), and prints their paths.
#   tools/make_deb.sh [--score-host HOST] [--score-port PORT] [--build-dir DIR] [--lint]
#     --score-host, --score-port  the board the packaged game exchanges scores
#                 with (default localhost, port 80); the game's description
#                 and manual page name it
#     --build-dir where to build (default build-deb)
#     --lint      also run lintian on both; fails on any error or warning
# Two runs on one commit give the same bytes: every time stamp is the last
# commit's, and no folder of the building machine enters the programs.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--score-host HOST] [--score-port PORT] [--build-dir DIR] [--lint]" >&2
  exit 2
}
host=localhost port=80 dir=build-deb lint=0
while [ $# -gt 0 ]; do
  case "$1" in
    --score-host) [ $# -ge 2 ] || usage; host=$2; shift 2 ;;
    --score-port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || usage; dir=$2; shift 2 ;;
    --lint) lint=1; shift ;;
    *) usage ;;
  esac
done
# The game looks the host up by name or IPv4 address; both go into its code
# and its package's text as they stand
if ! [[ $host =~ ^[A-Za-z0-9]([A-Za-z0-9.-]{0,251}[A-Za-z0-9])?$ ]]; then
  echo "make_deb.sh: --score-host wants a host name or an IPv4 address, not '$host'" >&2
  exit 2
fi
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "make_deb.sh: --score-port wants a port from 1 to 65535, not '$port'" >&2
  exit 2
fi

if commit_time=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$commit_time
else   # a tree without its history: the date of the newest changelog entry
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
  export SOURCE_DATE_EPOCH
fi
src=$(pwd)
build=$(realpath -m "$dir")
jobs=$(nproc 2>/dev/null || echo 2)
# The hardening flags Debian builds its packages with. The build folder is
# mapped after the source folder, so it wins for the files inside it too
flags="-O2 -g -ffile-prefix-map=$src=. -ffile-prefix-map=$build=build \
-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVB_TESTS=OFF -DVB_BENCH=OFF \
  -DVB_DEB_PACKAGE=ON -DVB_SYSTEM_FONTS=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_SYSCONFDIR=/etc \
  -DVB_SCORE_HOST="$host" -DVB_SCORE_PORT="$port" \
  -DCMAKE_STRIP="$src/packaging/strip.sh" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
rm -f "$dir"/*.deb
(cd "$dir" && cpack >/dev/null)
debs=("$dir"/varnick-bozzle_*.deb "$dir"/varnick-score-server_*.deb)
printf '%s\n' "${debs[@]}"
if [ "$lint" = 1 ]; then
  lintian --display-info --fail-on error,warning "${debs[@]}"
fi
