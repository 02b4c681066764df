# The score server's service and a PostgreSQL server for the package test
# (sourced by install_test.sh, which gives in_net and net_enter, which enter
# the network namespace the board runs in, and work, its scratch folder).
#
# No systemd runs in the test's root, so start_service does what systemd
# would do with the installed unit, reading each step from it: a user of
# the service's own holding only the right to bind low ports, its state
# folder, its LoadCredential= file from /etc/credstore in the credentials
# folder (%d), its Environment= lines, then its EnvironmentFile=, then
# ExecStart= in WorkingDirectory=.

service_unit=/usr/lib/systemd/system/varnick-scores.service
service_credentials=/run/credentials/varnick-scores.service

unit_values() { sed -n "s/^$1=//p" "$2"; }   # unit_values KEY UNIT_FILE

# The shell lines that start the service as its unit says
service_script() {   # service_script UNIT_FILE
  local unit=$1 line
  while IFS= read -r line; do
    line=${line#\"} line=${line%\"}
    printf 'export %q\n' "${line//%d/$service_credentials}"
  done < <(unit_values Environment "$unit")
  while IFS= read -r line; do
    line=${line#-}   # a missing file is no error
    printf 'if [ -r %q ]; then set -a; . %q; set +a; fi\n' "$line" "$line"
  done < <(unit_values EnvironmentFile "$unit")
  printf 'cd %q || exit 200\n' "$(unit_values WorkingDirectory "$unit")"
  printf 'exec %s\n' "$(unit_values ExecStart "$unit")"
}

# Waits until the log says the server listens (0) or its process ends (1)
wait_for_service() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    grep -qs "listening on" "$work/service.log" && return 0
    kill -0 "$service_pid" 2>/dev/null || { wait "$service_pid"; cat "$work/service.log"; return 1; }
    sleep 0.1
  done
  echo "the service neither listened nor ended within 60 s"
  return 1
}

start_service() {   # start_service ROOT: 0 once it listens
  local root=$1 unit=$1$service_unit name owner
  [ -f "$unit" ] || { echo "no unit at $service_unit"; return 1; }
  # The root's own user, by number: install runs outside the root
  owner=(-o "$(chroot "$root" id -u vbscores)" -g "$(chroot "$root" id -g vbscores)")
  install -d -m 700 "${owner[@]}" "$root/var/lib/$(unit_values StateDirectory "$unit")"
  rm -rf "$root$service_credentials"
  install -d -m 500 "${owner[@]}" "$root$service_credentials"
  for name in $(unit_values LoadCredential "$unit"); do
    if [ -f "$root/etc/credstore/$name" ]; then
      install -m 400 "${owner[@]}" "$root/etc/credstore/$name" "$root$service_credentials/$name"
    fi
  done
  # Emptied here: the started process opens it only after this goes on
  : >"$work/service.log"
  "${net_enter[@]}" chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    setpriv --reuid=vbscores --regid=vbscores --clear-groups \
    --inh-caps=+net_bind_service --ambient-caps=+net_bind_service \
    sh -c "$(service_script "$unit")" >>"$work/service.log" 2>&1 &
  service_pid=$!
  wait_for_service
}

stop_service() {   # 0 when SIGTERM ended it cleanly
  kill -TERM "$service_pid"
  wait "$service_pid" && grep -q "stopped" "$work/service.log"
}

# service_options ROOT OPTIONS: what an operator writes in /etc/default
service_options() {
  sed -i "s#^VB_SCORES_OPTS=.*#VB_SCORES_OPTS=\"$2\"#" "$1/etc/default/varnick-scores"
}

# A PostgreSQL server of the test's own (the machine's programs, as nobody)
# in the network namespace: the user scores with a password and its empty
# database varnick, over TCP with password checks only
pg_port=5432
start_postgres() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  pg_folder=$(mktemp -d /tmp/vb-pg-XXXXXX)
  pg_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  chown nobody "$pg_folder"
  as_nobody() { in_net runuser -u nobody -- "$@"; }
  as_nobody "$bin/initdb" -D "$pg_folder/data" -U vb --auth-local=trust --auth-host=scram-sha-256 \
    -E UTF8 --locale=C >"$pg_folder/initdb.log" 2>&1 &&
    as_nobody "$bin/pg_ctl" -D "$pg_folder/data" -l "$pg_folder/server.log" -w -t 60 \
      -o "-p $pg_port -k $pg_folder -c listen_addresses=127.0.0.1" start >/dev/null &&
    as_nobody psql -q -h "$pg_folder" -p "$pg_port" -U vb -d postgres \
      -c "CREATE ROLE scores LOGIN PASSWORD '$pg_password'" -c "CREATE DATABASE varnick OWNER scores"
}

stop_postgres() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  in_net runuser -u nobody -- "$bin/pg_ctl" -D "$pg_folder/data" -m fast -w stop >/dev/null 2>&1
  rm -rf "$pg_folder"
  pg_folder=""
}
