#!/usr/bin/env bash
# The service unit parses, names a real binary, and keeps its hardening
# (systemd's own exposure score, 0 best to 10 worst).
#   service_unit_test.sh UNIT BINARY
set -euo pipefail
unit=$1 binary=$2
work=$(mktemp -d /tmp/vb-unit-XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s#/usr/local/bin/varnick-score-server#$binary#" "$unit" > "$work/varnick-scores.service"
# The manual page its Documentation= names is checked with the package
systemd-analyze verify --man=no "$work/varnick-scores.service"
exposure=$(systemd-analyze security --offline=yes "$work/varnick-scores.service" 2>/dev/null |
  sed -n 's/.*Overall exposure level for varnick-scores.service: \([0-9.]*\).*/\1/p')
echo "exposure $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }'
