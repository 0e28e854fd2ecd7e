#!/usr/bin/env bash
# formhost watch under Wine, across processes. Each scenario runs a watch
# in a process of its own while other formhost.exe processes talk DDE:
#   1. a plain DDEML client (formhost's command line) and the shell's
#      PROGMAN: the initiate, the request of Groups and its data, an execute
#      and its acknowledgement, the terminates;
#   2. a form's server (ruzid.dll) and a client asking in a spreadsheet's
#      order of formats: each refused request with its format, the advise,
#      the poke, the data after the form's "updt"; watched with --record;
#   3. the recorded script replayed against a fresh server, under a --json
#      watch read line by line;
#   4. a watch started in the middle of a hot link: the rest of it, then the
#      client killed: the conversation ended, partner gone;
#   5. Ctrl-C typed at a pseudo-terminal: the end record, exit 0, every hook
#      removed;
#   6. a ring of two slots and a fast burst, each message peeked at before
#      it is taken: seen + lost = sent;
#   7. a second watch, and a formhost.exe without ruzidwatch.dll: exit 1.
# Each watch's output is printed, for the record.
#
#   formhost_watch.sh FORMHOST_EXE BURST_PEER_EXE
#
# Started by ctest under tests/wine/run.sh, which provides WINEPREFIX and
# DISPLAY. Every wait is bounded.
set -u
exe=$1
burst=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/wine/formhost_steps.sh
. "$here/formhost_steps.sh"
# Starts a watch in the background (its pid in $watcher) and waits until it
# says it is watching.
start_watch() {
  local name=$1
  shift
  # --foreground: timeout passes a signal to the watch alone; without it,
  # it signals its whole group too, and the watch sees a second Ctrl-C.
  timeout --foreground 120 wine "$exe" watch "$@" >"$name.out" 2>"$name.err" &
  watcher=$!
  for _ in $(seq 1 120); do
    grep -q '^formhost: watching' "$name.err" 2>/dev/null && return 0
    sleep 0.25
  done
  fail "the watch $name did not start: $(cat "$name.err")"
}
show() {
  echo "---- $1"
  tr -d '\r' <"$1"
}
has() {  # has FILE EXTENDED-REGEX WHAT
  tr -d '\r' <"$1" | grep -Eq -- "$2" || fail "$3: no line matching $2 in $1"
}
wait_for_server() {  # a form's or a peer's server of RATES|FX is up
  for _ in $(seq 1 60); do
    timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  fail "the server of RATES|FX did not come up"
}

# 1. PROGMAN.
start_watch progman --for 15
client request PROGMAN PROGMAN Groups | grep -q '^Groups=' || fail "the request of Groups"
client execute PROGMAN PROGMAN "[ShowGroup(Accessories,1)]" | grep -qx ok || fail "the execute"
wait "$watcher" || fail "the PROGMAN watch exited with $?: $(cat progman.err)"
show progman.out
has progman.out '^[0-9:.]+ initiate by 0x[0-9A-F]{8} \(formhost.exe, process [0-9]+\): service "Progman" topic "Progman", answered by 1 window \(conversation 1\)$' "the initiate, once"
has progman.out '^[0-9:.]+ conversation 1: client 0x[0-9A-F]{8} \(formhost.exe, process [0-9]+\), server 0x[0-9A-F]{8} \(explorer.exe, process [0-9]+\), service "Progman" topic "Progman"$' "the conversation"
has progman.out '\[1\] client request "Groups" CF_TEXT$' "the request"
has progman.out '\[1\] server data "Groups" CF_TEXT response [0-9]+ bytes "[^"]*StartUp' "the data of Groups"
has progman.out '\[2\] client execute 26 bytes "\[ShowGroup\(Accessories,1\)\]"$' "the execute"
has progman.out '\[2\] server ack positive to execute$' "the execute's acknowledgement"
has progman.out '\[2\] client terminate$' "the client's terminate"
has progman.out 'conversation 2 ended: terminated$' "the end"
[ "$(grep -c ' initiate by ' progman.out)" -eq 2 ] || fail "one initiate line per connect"

# 2. A form's server and a spreadsheet's order of formats, recorded.
start_watch sheet --for 40 --record sheet.fh --service rates
timeout 120 wine "$exe" "$here/formhost_watch_server.fh" >server.txt 2>&1 &
server=$!
timeout 90 wine "$exe" "$here/formhost_watch_sheet.fh" >sheet_client.txt 2>&1 ||
  fail "the spreadsheet client: $(tail -5 sheet_client.txt)"
wait "$server" || fail "the form's server exited with $?: $(tail -5 server.txt)"
kill -INT "$watcher" 2>/dev/null
wait "$watcher" || fail "the sheet watch exited with $?: $(cat sheet.err)"
show sheet.out
has sheet.out 'service "RATES" registered' "the form's service registered"
for format in XlTable Biff4 Biff3 CF_SYLK Wk1 Csv; do
  tr -d '\r' <sheet.out | grep -A1 -E "client request \"price\" $format$" |
    grep -Eq 'server ack negative \(status 0x0000\) to request "price"$' ||
    fail "the refused request in $format"
done
has sheet.out 'client request "price" CF_TEXT$' "the request in CF_TEXT"
has sheet.out 'server data "price" CF_TEXT response 7 bytes "101.50\\0"$' "its data"
has sheet.out 'client advise "price" CF_TEXT hot$' "the advise start"
has sheet.out 'server ack positive to advise "price"$' "its acknowledgement"
has sheet.out 'client poke "price" CF_TEXT release 6 bytes "99.00\\0"$' "the poke"
has sheet.out 'server ack positive to poke "price"$' "the poke's acknowledgement"
has sheet.out 'server data "price" CF_TEXT 7 bytes "102.25\\0"$' "the data after updt"
grep -qi 'list' sheet.out && fail "--service rates showed other conversations"
show sheet.fh
grep -q 'peer c1 request "price" format "XlTable"' sheet.fh || fail "no XlTable request in sheet.fh"
grep -q 'peer c1 request "price" format 4$' sheet.fh || fail "no SYLK request in sheet.fh"

# 3. The recording replayed against a fresh server, under a --json watch.
start_watch replay --json --for 40
timeout 120 wine "$exe" "$here/formhost_watch_server.fh" >server2.txt 2>&1 &
server=$!
wait_for_server
timeout 90 wine "$exe" sheet.fh >replay.txt 2>&1 || fail "the replay of sheet.fh: $(tail -8 replay.txt)"
wait "$server" || fail "the fresh server exited with $?: $(tail -5 server2.txt)"
kill -INT "$watcher" 2>/dev/null
wait "$watcher" || fail "the replay watch exited with $?: $(cat replay.err)"
show replay.out
python3 - replay.out <<'PY' || fail "the JSON of the replay watch"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
kinds = {r["kind"] for r in records}
assert {"service", "conversation", "message", "end"} <= kinds, kinds
assert records[-1]["kind"] == "end" and records[-1]["interrupted"] is True, records[-1]
sheet = [r for r in records if r["kind"] == "conversation" and r["service"] == "RATES"]
assert sheet and sheet[0]["clientProgram"] == "formhost.exe" and sheet[0]["serverProcess"] > 0, sheet
number = sheet[-1]["conversation"]
mine = [r for r in records if r["kind"] == "message" and r["conversation"] == number]
refused = [m for m in mine if m["type"] == "ack" and m["ack"] == "negative"]
assert len(refused) == 6 and all(m["answers"] == "request" for m in refused), refused
data = [m for m in mine if m["type"] == "data" and m["value"] == "102.25\u0000"]
assert data and data[0]["flags"] == [] and data[0]["length"] == 7 and not data[0]["cut"], data
poke = [m for m in mine if m["type"] == "poke"][0]
assert poke["format"] == "CF_TEXT" and "release" in poke["flags"] and poke["from"] == "client", poke
PY

# 4. A hot link already running when the watch starts; its client killed.
timeout 150 wine "$exe" "$here/formhost_watch_feed.fh" >feed.txt 2>&1 &
feed=$!
wait_for_server
wine "$exe" advise RATES FX EURUSD >advise.txt 2>&1 &
advising=$!
sleep 3
start_watch hot --json --for 60
client poke RATES FX NEXT 1 | grep -qx ok || fail "the first NEXT"
for _ in $(seq 1 40); do grep -q '1.0900' advise.txt && break; sleep 0.25; done
grep -q '1.0900' advise.txt || fail "the advise client got no update: $(cat advise.txt)"
sleep 1
kill -9 "$advising"  # the Windows process itself, as a crash would
wait "$advising" 2>/dev/null
sleep 1
client poke RATES FX NEXT 2 >/dev/null
client poke RATES FX STOP 1 >/dev/null
wait "$feed" || fail "the feed exited with $?: $(tail -5 feed.txt)"
sleep 1
kill -INT "$watcher" 2>/dev/null
wait "$watcher" || fail "the hot-link watch exited with $?: $(cat hot.err)"
show hot.out
python3 - hot.out <<'PY' || fail "the hot link seen from its middle"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
running = [r for r in records if r["kind"] == "conversation" and not r["known"]]
assert len(running) == 1, running
number = running[0]["conversation"]
data = [r for r in records if r["kind"] == "message" and r["conversation"] == number
        and r["type"] == "data"]
assert data and data[0]["value"].startswith("1.0900") and data[0]["from"] == "server", data
assert data[0]["item"] == "EURUSD" and data[0]["format"] == "CF_TEXT", data
ended = [r for r in records if r["kind"] == "ended" and r["conversation"] == number]
assert ended and ended[0]["why"] == "client gone", ended
PY

# 5. Ctrl-C at a terminal.
python3 - "$exe" >ctrlc.out 2>&1 <<'PY' || fail "Ctrl-C at a terminal: $(cat ctrlc.out)"
import os, pty, re, select, sys, time
pid, master = pty.fork()
if pid == 0:
    os.execvp("wine", ["wine", sys.argv[1], "watch", "--json"])
seen, deadline, sent = b"", time.time() + 60, False
while time.time() < deadline:
    ready, _, _ = select.select([master], [], [], 0.5)
    if ready:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    # Wine's console draws each character with escape sequences of its own
    # and moves the cursor over spaces.
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", seen.decode("latin-1")).replace("\r", "")
    if not sent and "Ctrl-Cendsit" in text.replace(" ", ""):
        time.sleep(1)
        os.write(master, b"\x03")  # what the Ctrl-C key sends
        sent = True
status = None
while status is None and time.time() < deadline + 30:
    done, code = os.waitpid(pid, os.WNOHANG)
    status = code if done == pid else None
    time.sleep(0.2)
print(text)
print("exit status", None if status is None else os.waitstatus_to_exitcode(status))
assert sent, "the watch never said it was watching"
flat = text.replace(" ", "").replace("\n", "")
assert status is not None and os.waitstatus_to_exitcode(status) == 0, "no exit status 0"
assert '{"kind":"end","interrupted":true' in flat, "no end record"
assert "UnhookWindowsHookEx" not in text, "a hook was not removed"
PY
show ctrlc.out

# 6. A ring of two slots and a fast burst.
start_watch burst --json --ring 2 --for 20
timeout 60 wine "$burst" 3000 >burst.txt 2>&1 || fail "the burst peer: $(cat burst.txt)"
kill -INT "$watcher" 2>/dev/null
wait "$watcher" || fail "the burst watch exited with $?: $(cat burst.err)"
tr -d '\r' <burst.txt
python3 - burst.out <<'PY' || fail "seen + lost = sent"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
seen = sum(1 for r in records if r["kind"] == "message" and r["type"] == "terminate")
lost = sum(r["count"] for r in records if r["kind"] == "lost")
end = records[-1]
print(f"burst: {seen} seen, {lost} lost, end record {end}")
print("a lost record:", json.dumps([r for r in records if r["kind"] == "lost"][0], separators=(",", ":")))
assert end["kind"] == "end" and end["lost"] == lost, end
assert lost > 0 and seen + lost == 3000, (seen, lost)
PY

# Every kind of JSON record came in the scenarios above.
python3 - replay.out hot.out burst.out <<'PY' || fail "a kind of JSON record never came"
import json, sys
kinds = set()
for name in sys.argv[1:]:
    kinds |= {json.loads(line)["kind"] for line in open(name, encoding="utf-8").read().splitlines()}
assert kinds == {"conversation", "message", "service", "ended", "lost", "end"}, kinds
PY

# 7. A second watch, and no ruzidwatch.dll beside formhost.exe.
start_watch first --for 20
timeout 30 wine "$exe" watch --for 1 >second.out 2>second.err
status=$?
[ "$status" -eq 1 ] && grep -q 'cannot watch: another formhost watch is running' second.err ||
  fail "a second watch: exit $status, $(cat second.err)"
kill -INT "$watcher" 2>/dev/null
wait "$watcher" || fail "the first watch exited with $?: $(cat first.err)"
mkdir alone
cp "$exe" "$(dirname "$exe")/ruzid.dll" alone/
timeout 30 wine alone/formhost.exe watch --for 1 >alone.out 2>alone.err
status=$?
[ "$status" -eq 1 ] && grep -q 'cannot watch: ruzidwatch.dll cannot be loaded' alone.err ||
  fail "no ruzidwatch.dll: exit $status, $(cat alone.err)"

[ "$failures" -eq 0 ] && echo "ok formhost watch under Wine"
[ "$failures" -eq 0 ]
