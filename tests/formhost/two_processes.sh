#!/usr/bin/env bash
# Runs examples/two_processes under Wine as two formhost.exe processes: the
# server form first, then the peer client. Both must meet their expectations.
#
#   two_processes.sh FORMHOST_EXE EXAMPLE_DIR
#
# Started by ctest under tests/wine/run.sh, which provides WINEPREFIX and
# DISPLAY. Every wait is bounded.
set -u
exe=$1
cd "$2" || exit 2
logs=$(mktemp -d)
timeout 150 wine "$exe" server.fh >"$logs/server.txt" 2>&1 &
server=$!
timeout 150 wine "$exe" client.fh >"$logs/client.txt" 2>&1
client_status=$?
wait "$server"
server_status=$?
echo "---- server.fh (exit $server_status)"
cat "$logs/server.txt"
echo "---- client.fh (exit $client_status)"
cat "$logs/client.txt"
rm -rf "$logs"
[ "$server_status" -eq 0 ] && [ "$client_status" -eq 0 ]
