#!/usr/bin/env bash
# formhost record under Wine, across processes: a form's server in one
# formhost.exe process (through ruzid.dll), the recorder in a second, plain
# DDEML clients (formhost's command line) in a third; the recording replays
# and passes against the server. Then the shell's PROGMAN service recorded
# (a request of Groups, an execute that changes nothing) and replayed; a
# recording bounded by --for that nobody uses, and an absent TARGET. Each
# recording and replay is printed, for the record.
#
#   formhost_record.sh FORMHOST_EXE
#
# Started by ctest under tests/wine/run.sh, which provides WINEPREFIX and
# DISPLAY. Every wait is bounded.
set -u
exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cd "$logs" || exit 2
failures=0
fail() {
  echo "FAILED $*"
  failures=$((failures + 1))
}
client() {  # a plain DDEML client in a process of its own
  timeout 30 wine "$exe" "$@" 2>&1 | tr -d '\r'
}
# The recorder says on standard error when it is recording; a connect to see
# whether it is up would be recorded too.
wait_for_recorder() {
  for _ in $(seq 1 120); do
    grep -q '^formhost: recording' record.err 2>/dev/null && return 0
    sleep 0.25
  done
  fail "the recorder did not start: $(cat record.err)"
}
show() {
  echo "---- $1"
  tr -d '\r' <"$1"
}

# 1. A form's server, the recorder and a client: three processes.
timeout 180 wine "$exe" "$here/formhost_record_server.fh" >server.txt 2>&1 &
server=$!
for _ in $(seq 1 60); do
  timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && break
  sleep 0.5
done
timeout 60 wine "$exe" record MIRROR RATES --topic FX --out form.fh --count 3 --json \
  >live.json 2>record.err &
recorder=$!
wait_for_recorder
client request MIRROR FX price | grep -qx 'price=101.50' || fail "request through the recorder"
client poke MIRROR FX price 99.00 | grep -qx ok || fail "poke through the recorder"
client execute MIRROR FX "[refresh]" | grep -qx ok || fail "execute through the recorder"
wait "$recorder" || fail "the recorder exited with $?: $(cat record.err)"
show form.fh
python3 -c '
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
kinds = [r["kind"] for r in records]
assert kinds.count("connect") == 3 and "request" in kinds and "poke" in kinds, kinds
assert "execute" in kinds, kinds
request = [r for r in records if r["kind"] == "request"][0]
assert request["value"] == "101.50" and request["ok"] and request["topic"] == "FX", request
' live.json || fail "the live log: $(cat live.json)"
grep -q 'expect peer c1 item "price" number 1 value "101.50"' form.fh || fail "no request in form.fh"
timeout 60 wine "$exe" form.fh >replay.txt 2>&1 || fail "the replay of form.fh"
show replay.txt
wait "$server" || fail "the server script exited with $?"

# 2. The shell's DDE service.
timeout 60 wine "$exe" record MIRROR PROGMAN --topic PROGMAN --out progman.fh --count 2 \
  2>record.err &
recorder=$!
wait_for_recorder
client request MIRROR PROGMAN Groups | grep -q '^Groups=' || fail "Groups through the recorder"
client execute MIRROR PROGMAN "[ShowGroup(Accessories,1)]" | grep -qx ok ||
  fail "ShowGroup through the recorder"
wait "$recorder" || fail "the PROGMAN recorder exited with $?: $(cat record.err)"
show progman.fh
grep -q 'peer c[0-9] request "Groups"' progman.fh || fail "no Groups request in progman.fh"
timeout 60 wine "$exe" progman.fh >progman_replay.txt 2>&1 || fail "the replay of progman.fh"
show progman_replay.txt

# 3. --for bounds a recording nobody uses; an absent TARGET leaves no file.
started=$(date +%s)
timeout 60 wine "$exe" record MIRROR PROGMAN --topic PROGMAN --for 2 --out idle.fh 2>record.err ||
  fail "the idle recording exited with $?: $(cat record.err)"
took=$(($(date +%s) - started))
[ "$took" -le 20 ] || fail "the idle recording took $took s for --for 2"
grep -q '^# Recorded by formhost record MIRROR PROGMAN' idle.fh && ! grep -q '^peer ' idle.fh ||
  fail "idle.fh: $(cat idle.fh)"
timeout 60 wine "$exe" record MIRROR NOSUCH --topic X --out none.fh 2>record.err
status=$?
[ "$status" -eq 1 ] && grep -q 'cannot record: no server of "NOSUCH"' record.err &&
  [ ! -e none.fh ] && [ ! -e none.fh.part ] || fail "an absent target: exit $status, $(cat record.err)"

[ "$failures" -eq 0 ] && echo "ok formhost record under Wine"
[ "$failures" -eq 0 ]
