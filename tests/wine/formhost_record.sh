#!/usr/bin/env bash
# formhost record under Wine, across processes: a form's server in one
# formhost.exe process (through ruzid.dll), the recorder in a second, plain
# DDEML clients (formhost's command line) in a third; the recording replays
# and passes against the server. Then the shell's PROGMAN service recorded
# (a request of Groups, an execute that changes nothing) and replayed; a
# recording bounded by --for that nobody uses, and an absent TARGET; a
# poke refused through the recorder; two client processes linked to one item
# through it. Each
# recording and replay is printed, for the record.
#
#   formhost_record.sh FORMHOST_EXE
#
# Started by ctest under tests/wine/run.sh, which provides WINEPREFIX and
# DISPLAY. Every wait is bounded.
set -u
exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/wine/formhost_steps.sh
. "$here/formhost_steps.sh"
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

# 4. A form's server that refuses pokes: the refusal comes back through the
# recorder (in the result word only, under Wine) and the recording expects
# it; the recording replays against a fresh server.
start_server() {  # $1: the server's script; waits until RATES answers
  timeout 180 wine "$exe" "$here/$1" >"$1.txt" 2>&1 &
  server=$!
  for _ in $(seq 1 60); do
    timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && break
    sleep 0.5
  done
}
start_server formhost_refusing_server.fh
timeout 60 wine "$exe" record MIRROR RATES --topic FX --out refused.fh --count 2 2>record.err &
recorder=$!
wait_for_recorder
timeout 30 wine "$exe" poke MIRROR FX price 99.00 >poke.txt 2>&1
status=$?
[ "$status" -eq 1 ] && grep -q DMLERR_NOTPROCESSED poke.txt ||
  fail "a refused poke through the recorder: exit $status, $(tr -d '\r' <poke.txt)"
client execute MIRROR FX "[done]" | grep -qx ok || fail "execute through the recorder"
wait "$recorder" || fail "the refused-poke recorder exited with $?: $(cat record.err)"
wait "$server"
show refused.fh
grep -A1 '^peer c[0-9] poke "price" "99.00"' refused.fh | grep -q '^expect peer c[0-9] failed' ||
  fail "refused.fh does not expect the refusal"
start_server formhost_refusing_server.fh
timeout 60 wine "$exe" refused.fh >refused_replay.txt 2>&1 || fail "the replay of refused.fh"
show refused_replay.txt
wait "$server" || fail "the fresh refusing server exited with $?"

# 5. Two client processes linked to one item through the recorder: each gets
# every update once, in order; a list of MIRROR meanwhile.
start_server formhost_two_links_server.fh
timeout 90 wine "$exe" record MIRROR RATES --topic FX --out links.fh --for 25 --json \
  >links.json 2>record.err &
recorder=$!
wait_for_recorder
timeout 60 wine "$exe" advise MIRROR FX EURUSD --for 15 >a.txt 2>&1 &
first=$!
timeout 60 wine "$exe" advise MIRROR FX EURUSD --for 15 >b.txt 2>&1 &
second=$!
for _ in $(seq 1 80); do
  [ "$(grep -c '"kind":"advise"' links.json 2>/dev/null)" = 2 ] && break
  sleep 0.25
done
# A connect without a topic to the recorder finds TARGET's topics under
# MIRROR's name.
client list MIRROR >list.txt
grep -q "^MIRROR$(printf '\t')FX\$" list.txt || fail "list MIRROR through the recorder: $(cat list.txt)"
client poke RATES FX GO 1 | grep -qx ok || fail "GO to the two-links server"
wait "$first"
wait "$second"
for f in a.txt b.txt; do
  got=$(tr -d '\r' <"$f" | sed -n 's/^[0-9:.]* //p' | tr '\n' ' ')
  [ "$got" = "EURUSD=2.00 EURUSD=3.00 " ] || fail "$f through the recorder: $got ($(cat "$f"))"
done
client poke RATES FX END 1 >/dev/null
wait "$recorder" || fail "the two-links recorder exited with $?: $(cat record.err)"
wait "$server"
show links.fh
show links.json
show a.txt
show b.txt

[ "$failures" -eq 0 ] && echo "ok formhost record under Wine"
[ "$failures" -eq 0 ]
