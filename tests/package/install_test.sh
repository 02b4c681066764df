#!/usr/bin/env bash
# The two Debian packages, as a packager and an operator meet them:
# - lintian finds no error or warning in either; two builds of one commit in
#   two folders give the same bytes;
# - each installs alone into a fresh Debian 12 root: the game pulls no
#   library of the server, the server no X, GL or sound library (the counts
#   and sizes are printed); its desktop entry and metainfo validate, its
#   icons stand under hicolor at every size;
# - the server runs from its installed unit's command line on a server-only
#   root, with SQLite and with PostgreSQL and a password file, and the game,
#   built for that board's host, shows that server's board and its window
#   icon; the save lands in the player's data folder;
# - both install into one root and purge cleanly.
# Needs root (debootstrap, chroot, a network namespace of its own) and
# Debian's package mirror. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "package install test: skipped (needs root for debootstrap and chroot)"
  exit 0
fi
source tests/package/service.sh

passed=0 failed=0
check() {   # check "what" command...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   - $what"
  else failed=$((failed + 1)); echo "FAIL - $what"; fi
}

# The board the packaged game is built for: a name the game's root resolves
# to the loopback of the test's own network namespace, where port 80 is free
score_host=scores.varnick.test
work=$(mktemp -d /tmp/vb-package-XXXXXX)
chmod 755 "$work"   # the players inside must reach their homes
game_root=$work/game server_root=$work/server
pids=()
cleanup() {
  [ -n "${pg_folder:-}" ] && stop_postgres
  [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for root in "$game_root" "$server_root"; do
    for m in "$root/tmp/.X11-unix" "$root/proc"; do mountpoint -q "$m" && umount -l "$m"; done
  done
  # The display's folder is this machine's own, bound in on the same file
  # system, which rm would not stop at: nothing is removed while it is there
  if mountpoint -q "$game_root/tmp/.X11-unix"; then echo "left $work: a mount stands in it"; return; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

#---- A fresh Debian 12 root, made while the packages build

mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}
echo "Making a fresh Debian 12 root from $mirror while the packages build"
debootstrap --variant=minbase bookworm "$game_root" "$mirror" >"$work/debootstrap.log" 2>&1 &
debootstrap_pid=$!

build_packages() {   # build_packages DIR: prints the game's and the server's .deb
  bash tools/make_deb.sh --score-host "$score_host" --build-dir "$1"
}
debs=$(build_packages build-deb) || { echo "package build failed"; exit 1; }
game_deb=$(sed -n 1p <<<"$debs") server_deb=$(sed -n 2p <<<"$debs")
# The second build starts from nothing, in another folder
rm -rf build-deb-again
again=$(build_packages build-deb-again) || { echo "second package build failed"; exit 1; }
same_packages() { cmp "$game_deb" "$(sed -n 1p <<<"$again")" && cmp "$server_deb" "$(sed -n 2p <<<"$again")"; }
check "two builds of this commit give byte-identical packages" same_packages
rm -rf build-deb-again

echo "lintian (info tags shown; any error or warning fails):"
check "lintian finds no error or warning in either package" \
  lintian --display-info --fail-on error,warning "$game_deb" "$server_deb"
version=$(dpkg-deb -f "$game_deb" Version)
check "the version is the changelog's and the metainfo's newest release" test \
  "$version" = "$(dpkg-parsechangelog -l packaging/changelog -S Version)" -a \
  "$version" = "$(grep -o -m1 '<release version="[^"]*"' packaging/*.metainfo.xml | cut -d'"' -f2)"
check "the game's description names the board it was built for" \
  grep -q "$score_host, port 80" <(dpkg-deb -f "$game_deb" Description)
check "the game's package holds no font, only links to the font packages'" \
  test -z "$(dpkg-deb -c "$game_deb" | awk '/\.ttf/ && !/^l/')"

cmake --build build --target save_dump drive_game >/dev/null || { echo "tool build failed"; exit 1; }
dump="$top/build/tools/save_dump"
# Each step of play waits for what the game shows, not for a fixed time
drive="$top/build/tests/support/drive_game"

wait "$debootstrap_pid" || { tail -n 20 "$work/debootstrap.log"; echo "debootstrap failed"; exit 1; }
cp -a "$game_root" "$server_root"
for root in "$game_root" "$server_root"; do mount -t proc proc "$root/proc"; done

#---- Each package alone

installed() { chroot "$1" dpkg-query -W -f='${Package} ${Installed-Size}\n' | sort; }
# install_alone ROOT DEB NAME: installs it with what it needs; leaves the
# packages it brought in "$work/NAME.added" and prints their count and size
install_alone() {
  local root=$1 deb=$2 name=$3
  installed "$root" >"$work/$name.before"
  cp "$deb" "$root/tmp/$name.deb"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c "apt-get update -qq &&
    apt-get install -y -qq --no-install-recommends /tmp/$name.deb >/tmp/$name.log 2>&1 ||
    { tail -n 20 /tmp/$name.log; exit 1; }" || return 1
  comm -13 "$work/$name.before" <(installed "$root") >"$work/$name.added"
  awk -v name="$name" '{ kib += $2; names = names " " $1 }
    END { printf "%s alone: %d packages, %.1f MB installed:%s\n", name, NR, kib / 1024, names }' "$work/$name.added"
}
check "the game installs alone with its dependencies" install_alone "$game_root" "$game_deb" varnick-bozzle
check "the game pulls no library of the score server" \
  bash -c '! grep -Eq "^(libpq5|libmicrohttpd|libsqlite3)" "$0"' "$work/varnick-bozzle.added"
check "the score server installs alone with its dependencies" \
  install_alone "$server_root" "$server_deb" varnick-score-server
x_gl_sound="libx11-|libxcb|libxext|libgl1|libglx|libegl|libgbm|libdrm|mesa|libsdl2|libopenal|libasound|libpulse|libmpg123|libvorbis"
check "the score server pulls no X, GL or sound library" \
  bash -c '! grep -Eq "^('"$x_gl_sound"')" "$0"' "$work/varnick-score-server.added"

share=$game_root/usr/share
check "the desktop entry validates" desktop-file-validate "$share/applications/varnick-bozzle.desktop"
metainfo=$(basename packaging/*.metainfo.xml)
check "the metainfo validates" appstreamcli validate --no-net "$share/metainfo/$metainfo"
icon_sizes() {
  for size in 16 32 48 64 128 256; do
    [ "$(identify -format %wx%h "$share/icons/hicolor/${size}x$size/apps/varnick-bozzle.png")" = "${size}x$size" ] || return 1
  done
}
check "the icons stand under hicolor at 16 to 256 pixels" icon_sizes
check "the game's fonts are the font packages' files" \
  chroot "$game_root" sh -c 'for f in /usr/share/games/varnick-bozzle/system/m013/*.ttf; do test -L "$f" && test -f "$f" || exit 1; done'

#---- The board: the server on the server-only root, the game on its own

# A network namespace of the test's own, both roots' processes in it.
# net_enter is a command, not a function, so that a process it starts with
# & is the one whose pid $! gives
unshare --net sleep infinity &
net_pid=$!
pids+=("$net_pid")
net_enter=(nsenter --target "$net_pid" --net)
in_net() { "${net_enter[@]}" "$@"; }
# Until unshare has made it, entering its namespace enters this one
until [ "$(readlink "/proc/$net_pid/ns/net")" != "$(readlink /proc/$$/ns/net)" ]; do
  kill -0 "$net_pid" || { echo "no network namespace for the test"; exit 1; }
  sleep 0.1
done
in_net ip link set lo up || { echo "no loopback in the test's network namespace"; exit 1; }
echo "127.0.0.1 $score_host" >>"$game_root/etc/hosts"

# -noreset: otherwise the server resets whenever its last client leaves, as
# when the drive's probe ends before the game has connected, and a game that
# connects just then finds no display ("x11,wayland not available")
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
pids+=("$!")
read -r -t 60 number <&3
export DISPLAY=":$number"
mkdir -p "$game_root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$game_root/tmp/.X11-unix"
chroot "$game_root" useradd -m player
chroot "$game_root" install -d -m 700 -o player -g player /home/player/run
save="$game_root/home/player/.local/share/varnick-bozzle/ironing.hat"
start_game() {
  "${net_enter[@]}" chroot --userspec=player:player "$game_root" env -i HOME=/home/player DISPLAY="$DISPLAY" \
    PATH=/usr/games:/usr/bin:/bin XDG_RUNTIME_DIR=/home/player/run /usr/games/varnick-bozzle 2>>"$work/game.err" &
  game_pid=$!
}
quit_game() {
  "$drive" quit "$game_pid" || kill -9 "$game_pid"
  wait "$game_pid"
}
board_has() { grep -q "^scoreBoardText=.*$1|" <("$dump" "$save"); }

chroot "$server_root" useradd --system --no-create-home vbscores
check "the service, from its unit's command line, starts with SQLite" start_service "$server_root"
check "its new board is a verified one, replaying runs with the packaged art" \
  grep -q "a verified board (runs replayed with the art in /usr/share/varnick-score-server)" "$work/service.log"
check "the service with its default options stops on SIGTERM" stop_service
# A verified board takes a best only from a played run; this test plays
# none, so the game's own claim reaches the board only on an unverified one
default_options=$(sed -n 's/^VB_SCORES_OPTS="\(.*\)"$/\1/p' "$server_root/etc/default/varnick-scores")
service_options "$server_root" "$default_options --unverified"
check "the service starts again with its board unverified" start_service "$server_root"
start_game
game_window=$("$drive" title)
check "the installed game opens its window and draws its title" test -n "$game_window"
check "the game's window carries its 64 x 64 icon" \
  grep -q "Icon (64 x 64):" <(xprop -id "$game_window" _NET_WM_ICON)
import -window root "$top/build-deb/installed-title.png" 2>/dev/null
check "the typed name shows on the title" "$drive" name Kim
check "the exchange writes the save" "$drive" exchange "$save"
check "the board is the SQLite server's, with the player on it" board_has Kim
check "the server logged the game's exchange" grep -q " /zuscoreme.php 200 " "$work/service.log"
quit_game; code=$?
check "the installed game quits with Escape and exit code 0" test "$code" -eq 0
check "the save is in the player's data folder" test -f "$save"
check "the typed name is saved" grep -qx "playerName=Kim" <("$dump" "$save")
check "the service stops on SIGTERM" stop_service

check "a PostgreSQL server for the board starts" start_postgres
service_options "$server_root" "--listen :: --port 80 --db postgresql://scores@127.0.0.1:$pg_port/varnick --unverified"
refused_without_password() { ! start_service "$server_root" && grep -q "password" "$work/service.log"; }
check "the service with PostgreSQL and no password file stops, wanting the password" refused_without_password
install -d -m 700 "$server_root/etc/credstore"
(umask 077; echo "127.0.0.1:$pg_port:varnick:scores:$pg_password" >"$server_root/etc/credstore/varnick-scores.pgpass")
check "the service starts with PostgreSQL and the password file" start_service "$server_root"
start_game
check "the installed game starts again" "$drive" title >/dev/null
check "the name is read back at the next start" grep -qx "playerName=Kim" <("$dump" "$save")
check "a new name shows on the title" "$drive" name Lee
check "the exchange with the PostgreSQL server writes the save" "$drive" exchange "$save"
check "the board is the PostgreSQL server's" board_has Lee
check "the PostgreSQL server logged the game's exchange" grep -q " /zuscoreme.php 200 " "$work/service.log"
quit_game
check "the service with PostgreSQL stops on SIGTERM" stop_service
stop_postgres
check "nothing is written in the installed data folder" \
  test ! -e "$game_root/usr/share/games/varnick-bozzle/system/m013/ironing.hat"
cat "$work/game.err" 2>/dev/null

#---- Both packages in one root, then purged

in_game_root() { chroot "$game_root" env DEBIAN_FRONTEND=noninteractive "$@"; }
cp "$server_deb" "$game_root/tmp/varnick-score-server.deb"
check "the score server installs beside the game" in_game_root sh -c \
  'apt-get install -y -qq --no-install-recommends /tmp/varnick-score-server.deb >/tmp/both.log 2>&1 || { cat /tmp/both.log; exit 1; }'
wants=$game_root/etc/systemd/system/multi-user.target.wants/varnick-scores.service
check "its service is enabled on installation" test -L "$wants"
check "both packages purge cleanly" in_game_root sh -c \
  'apt-get purge -y -qq varnick-bozzle varnick-score-server >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; exit 1; }'
# Every file and link the packages held (folders others may share aside)
left_behind() {
  local deb path
  for deb in "$game_deb" "$server_deb"; do
    while read -r path; do
      if [ -e "$game_root$path" ] || [ -L "$game_root$path" ]; then echo "left behind: $path"; return 1; fi
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's#^\.\(.*[^/]\)$#\1#p')
  done
}
check "no file of either package is left" left_behind
check "the service is no longer enabled" test ! -e "$wants" -a ! -L "$wants"

echo "package install test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
