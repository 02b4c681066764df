#!/usr/bin/env bash
# Load test of the score server over loopback only: a fresh database, the
# rate limit and the cap on connections per address off (wrk is one
# address), wrk at 64 connections for 30 s, first with every player
# repeating a stored best, then with one request in ten a new best.
#   bench/score_server_load.sh [BUILD_DIR]   (default build)
# VB_LOAD_STORE=sqlite (default), postgres or both: postgres runs a
# PostgreSQL server of its own (initdb into the work folder, as the user
# nobody when run as root, with its default durability settings).
# VB_LOAD_BOARD=--verified measures a board of verified runs, where the
# exchange only reads; the default, --unverified, the exchange that writes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${VB_LOAD_SECONDS:-30}
stores=${VB_LOAD_STORE:-sqlite}
[ "$stores" = both ] && stores="sqlite postgres"
threads=2
# The server's own default thread count for its store unless this is set
server_threads=()
[ -n "${VB_SERVER_THREADS:-}" ] && server_threads=(--threads "$VB_SERVER_THREADS")
work=$(mktemp -d /tmp/vb-load-XXXXXX)
server_pid=""
pg_bin="" pg_as=()
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$pg_bin" ] && [ -d "$work/pg" ] && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop > /dev/null 2>&1
  wait 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/bench_score_requests" steady 20000 20000 > "$work/steady.txt"
"$build/bench/bench_score_requests" rising 600000 20000 > "$work/rising.txt"

start_postgres() {   # sets db to the connection string; not in a subshell, so cleanup can stop it
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -x "$pg_bin/initdb" ] || { echo "PostgreSQL's server programs are missing: apt-get install postgresql" >&2; exit 1; }
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$work"; pg_as=(runuser -u nobody --); else pg_as=(env); fi
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "${pg_as[@]}" "$pg_bin/initdb" -D "$work/pg" -U vb --auth=trust -E UTF8 --locale=C > "$work/initdb.log" 2>&1
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
    -o "-p $port -k $work -c listen_addresses=127.0.0.1" start > /dev/null
  db="postgresql://vb@127.0.0.1:$port/postgres"
}

# The server's own CPU time (user + system, in clock ticks), which the
# machine's other load disturbs far less than rates and latencies
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
run() {   # name, request file, seconds
  echo "== $1: 64 connections, $3 s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  local before lines; before=$(cpu_ticks); lines=$(wc -l < "$work/server.log")
  VB_REQUESTS="$2" VB_THREADS=$threads wrk -t$threads -c64 -d"$3"s --latency \
    -s bench/score_server_load.lua "http://127.0.0.1:$port/" | tee "$work/$1.out"
  echo $(( $(cpu_ticks) - before )) > "$work/$1.cpu"
  # The server's own time per request, from its log: from the request line
  # read to the reply handed over, without waiting in queues or for a core
  tail -n +"$((lines + 1))" "$work/server.log" | awk '/ ms/ {for (i = 2; i <= NF; i++) if ($i == "ms") print $(i - 1)}' |
    sort -n | awk '{v[NR] = $1} END {if (NR) printf "%.2f ms\n", v[int(NR * 0.99)]; else print "?"}' > "$work/$1.inside"
}

for store in $stores; do
  if [ "$store" = postgres ]; then start_postgres; prefix="postgres "; else db="$work/scores.sqlite"; prefix=""; fi
  : > "$work/server.log"
  "$build/server/varnick-score-server" --listen 127.0.0.1 --port 0 --db "$db" \
    --rate-limit 0 --connections-per-address 0 "${server_threads[@]}" ${VB_LOAD_BOARD:---unverified} 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 50); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] || { echo "server did not start"; cat "$work/server.log"; exit 1; }
  echo "=== store: $store"

  # Every player once, so the steady run repeats stored bests
  VB_REQUESTS="$work/steady.txt" VB_THREADS=$threads wrk -t$threads -c64 -d5s \
    -s bench/score_server_load.lua "http://127.0.0.1:$port/" > /dev/null
  # The planner's statistics as autovacuum leaves them on a live board, not
  # the guesses for the empty table that the set-up left
  [ "$store" = postgres ] && "$pg_bin/psql" -q -d "$db" -c "ANALYZE players" > /dev/null
  run steady "$work/steady.txt" "$seconds"
  run rising "$work/rising.txt" "$seconds"

  kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=""
  echo "== server log: $(grep -c ' 200 ' "$work/server.log") answered 200, $(grep -vc ' 200 \|listening\|stopped' "$work/server.log") other lines"
  for name in steady rising; do
    rate=$(awk '/Requests\/sec/ {print $2}' "$work/$name.out")
    p99=$(awk '$1 == "99%" {print $2}' "$work/$name.out")
    errors=$(awk '/Socket errors|Non-2xx/ {print}' "$work/$name.out" | tr '\n' ' ')
    total=$(awk '/requests in/ {print $1}' "$work/$name.out")
    cpu_us=$(awk -v t="$(cat "$work/$name.cpu")" -v n="$total" -v hz="$(getconf CLK_TCK)" \
      'BEGIN { if (n > 0) printf "%.0f", t * 1e6 / hz / n; else print "?" }')
    echo "${prefix}$name: ${rate} exchanges/s, p99 ${p99}, errors: ${errors:-none}"
    echo "${prefix}$name server CPU: ${cpu_us} us per exchange, p99 inside the server $(cat "$work/$name.inside")"
  done
done
