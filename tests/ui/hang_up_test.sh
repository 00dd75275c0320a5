#!/bin/bash
# A hang-up (the session ends) closes the desktop program as its close button
# does: it ends normally and its settings are saved.
# Usage: hang_up_test.sh PICTAVOR_BINARY
set -u
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=offscreen "$1" 2>/dev/null &
pid=$!
# The window is up once the program catches SIGHUP (bit 0 of SigCgt).
for _ in $(seq 1 400); do
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
  [ -n "$mask" ] && (( 0x${mask: -1} & 1 )) && break
  sleep 0.05
done
kill -HUP "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "FAILED: exit status $status"; exit 1; }
[ -s "$config/Brenholt/Pictavor.reg" ] || { echo "FAILED: settings not saved"; exit 1; }
