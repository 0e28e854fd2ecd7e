#!/usr/bin/env bash
# formhost's DDE command line under Wine, against servers in another
# process (formhost.exe running tests/wine/formhost_server.fh: plain DDEML
# peers and a form) and against the shell's PROGMAN service.
#
#   formhost_command_line.sh FORMHOST_EXE
#
# Started by ctest under tests/wine/run.sh, which provides WINEPREFIX and
# DISPLAY. Every wait is bounded.
set -u
exe=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
logs=$(mktemp -d)
failures=0
check() {  # check NAME EXPECTED_STATUS PATTERN -- ARGS...
  local name=$1 want=$2 pattern=$3 status
  shift 4
  timeout 60 wine "$exe" "$@" >"$logs/out" 2>"$logs/err"
  status=$?
  tr -d '\r' <"$logs/out" >"$logs/out.txt"
  if [ "$status" -ne "$want" ] || ! grep -qP "$pattern" "$logs/out.txt" "$logs/err"; then
    echo "FAILED $name: exit $status (wanted $want), output:"
    cat "$logs/out.txt" "$logs/err"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

timeout 120 wine "$exe" "$here/formhost_server.fh" >"$logs/server.txt" 2>&1 &
server=$!
# The server is up once its service answers.
for _ in $(seq 1 60); do
  timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && break
  sleep 0.5
done

check version 0 '^formhost [0-9]+\.[0-9]+\.[0-9]+' -- --version
check list_wildcard 0 '^RATES\tFX' -- list
check list_one_service 0 '^RATES\tSystem' -- list RATES
check list_topics 0 '^  Topics=FX System' -- list RATES
check list_form 0 '^PRICES\tNYSE' -- list
check list_form_system 0 '^PRICES\tSystem' -- list
check list_form_service 0 '^PRICES\tNYSE' -- list PRICES
check list_form_service_system 0 '^PRICES\tSystem' -- list PRICES
check list_form_topics 0 '^  Topics=NYSE\tSystem|^  Topics=NYSE System' -- list PRICES
check request_form 0 '^price= ' -- request PRICES NYSE price
check poke_refused 1 'DMLERR_NOTPROCESSED' -- poke LEDGER BOOK ITEM 1
check advise_refused 1 '^formhost: advise "ITEM": DMLERR_NOTPROCESSED' -- advise LEDGER BOOK ITEM
check request 0 '^EURUSD=1\.0842$' -- request RATES FX EURUSD
check request_absent_item 1 'DMLERR_NOTPROCESSED' -- request RATES FX NOSUCH
check no_server 1 'DMLERR_NO_CONV_ESTABLISHED' -- request NOSUCH TOPIC ITEM
check usage 2 'usage: formhost list' -- poke RATES FX
check execute 0 '^ok$' -- execute RATES FX "[refresh]"
check progman_request 0 '^Groups=[^\r\n]*\\r\\n' -- request PROGMAN PROGMAN Groups
check list_absent_service 1 'list "NOSUCH" found nothing' -- list NOSUCH
# --json read by a JSON parser: the records each command names, the end last.
json_check() {  # json_check NAME EXPECTED_STATUS PYTHON_CONDITION -- ARGS...
  local name=$1 want=$2 condition=$3 status
  shift 4
  timeout 60 wine "$exe" "$@" --json >"$logs/out" 2>"$logs/err"
  status=$?
  if [ "$status" -ne "$want" ] || ! python3 -c '
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
assert records[-1]["kind"] == "end", records
sys.exit(0 if eval(sys.argv[2]) else 1)' "$logs/out" "$condition"; then
    echo "FAILED $name: exit $status (wanted $want), output:"
    cat "$logs/out" "$logs/err"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}
json_check json_list 0 '{"service": "RATES", "topic": "FX", "kind": "list"} in records' -- list RATES
json_check json_request 0 'records[0] == {"kind": "request", "item": "EURUSD", "value": "1.0842"}' \
  -- request RATES FX EURUSD
json_check json_groups 0 '"\r\n" in records[0]["value"] and records[-1]["ok"]' \
  -- request PROGMAN PROGMAN Groups
json_check json_execute 0 'records[0] == {"kind": "execute", "ok": True}' -- execute RATES FX "[x]"
json_check json_refused 1 'records[0]["error"] == "DMLERR_NOTPROCESSED" and not records[-1]["ok"]' \
  -- request RATES FX NOSUCH
json_check json_advise_refused 1 \
  '[r["kind"] for r in records] == ["error", "end"] and records[0]["error"] == "DMLERR_NOTPROCESSED"' \
  -- advise LEDGER BOOK ITEM
check poke 0 '^ok$' -- poke RATES FX EURUSD 2.5

wait "$server"
server_status=$?
tr -d '\r' <"$logs/server.txt" | tail -5
if [ "$server_status" -ne 0 ]; then
  echo "FAILED the server script exited with $server_status"
  failures=$((failures + 1))
fi

# An advise whose server goes away with its process, without XTYP_DISCONNECT:
# the update that came is printed, then the end, well before --count is met.
timeout 120 wine "$exe" "$here/formhost_advise_server.fh" >"$logs/advise_server.txt" 2>&1 &
server=$!
for _ in $(seq 1 60); do
  timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && break
  sleep 0.5
done
timeout 60 wine "$exe" advise RATES FX EURUSD --count 5 --json >"$logs/advise.txt" \
  2>"$logs/advise.err" &
advise=$!
sleep 3 # the link is up
started=$(date +%s)
timeout 20 wine "$exe" poke RATES FX START 1 >/dev/null 2>&1
wait "$advise"
advise_status=$?
took=$(($(date +%s) - started))
wait "$server"
if [ "$advise_status" -ne 1 ] || [ "$took" -gt 15 ] ||
  ! grep -q 'formhost: advise: the server' "$logs/advise.err" ||
  ! python3 -c '
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
assert [r["kind"] for r in records] == ["advise", "error", "end"], records
assert records[0]["item"] == "EURUSD" and records[0]["value"] == "1.0900", records
assert records[-1]["ok"] is False' "$logs/advise.txt"; then
  echo "FAILED advise_server_gone: exit $advise_status after $took s, output:"
  cat "$logs/advise.txt" "$logs/advise.err" "$logs/advise_server.txt"
  failures=$((failures + 1))
else
  echo "ok advise_server_gone (exit 1 after $took s)"
fi

# Ctrl-C typed at the terminal of a running advise --json: Wine's console
# turns the typed ^C into CTRL_C_EVENT. The end record says interrupted, the
# exit status is 0, and the server hears the link and the conversation end.
timeout 120 wine "$exe" --json "$here/formhost_interrupt_server.fh" >"$logs/int_server.txt" 2>&1 &
server=$!
for _ in $(seq 1 60); do
  timeout 20 wine "$exe" list RATES FX >/dev/null 2>&1 && break
  sleep 0.5
done
# record --json stopped the same way: the recording written, the end record last.
python3 "$here/../support/ctrl_c_at_terminal.py" 'Ctrl-C ends it' "$logs/rec.txt" \
  "$logs/rec.err" -- wine "$exe" record MIRROR RATES --topic FX --out "$logs/rec.fh" --json
record_status=$?
tr -d '\r' <"$logs/rec.txt" >"$logs/rec.out"
if [ "$record_status" -ne 0 ] ||
  ! grep -q 'Recorded by formhost record MIRROR' "$logs/rec.fh" 2>/dev/null ||
  [ "$(tail -1 "$logs/rec.out")" != '{"kind":"end","ok":true,"interrupted":true}' ]; then
  echo "FAILED record_ctrl_c: exit $record_status, output:"
  cat "$logs/rec.out" "$logs/rec.err"
  failures=$((failures + 1))
else
  echo "ok record_ctrl_c"
fi
python3 "$here/../support/ctrl_c_at_terminal.py" '"value":"1.0900"' "$logs/int.txt" \
  "$logs/int.err" -- wine "$exe" advise RATES FX EURUSD --json &
advise=$!
sleep 3 # the link is up
timeout 20 wine "$exe" poke RATES FX START 1 >/dev/null 2>&1
wait "$advise"
advise_status=$?
sleep 1 # the server's transcript takes the link's end
timeout 20 wine "$exe" poke RATES FX STOP 1 >/dev/null 2>&1
wait "$server"
tr -d '\r' <"$logs/int.txt" >"$logs/int.out"
if [ "$advise_status" -ne 0 ] || ! python3 -c '
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8").read().splitlines()]
assert [r["kind"] for r in records] == ["advise", "end"], records
assert records[-1] == {"kind": "end", "ok": True, "interrupted": True}, records
server = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8", errors="replace")
          .read().replace("\r", "").splitlines() if line.startswith("{")]
told = [(r.get("transaction"), r.get("item")) for r in server if r.get("kind") == "peer"]
# The link ends, then its conversation, before the poke STOP comes.
stopped = told.index(("XTYP_ADVSTOP", "EURUSD"))
last = told.index(("XTYP_POKE", "STOP"))
assert ("XTYP_DISCONNECT", None) in told[stopped:last], told
' "$logs/int.out" "$logs/int_server.txt"; then
  echo "FAILED advise_ctrl_c: exit $advise_status, output:"
  cat "$logs/int.out" "$logs/int.err" "$logs/int_server.txt"
  failures=$((failures + 1))
else
  echo "ok advise_ctrl_c"
fi

# Two client processes linked to one item of formhost's own server: each gets
# every update, in order.
timeout 120 wine "$exe" "$here/formhost_links_server.fh" >"$logs/links_server.txt" 2>&1 &
server=$!
for _ in $(seq 1 60); do
  timeout 20 wine "$exe" list RZLINKS FX >/dev/null 2>&1 && break
  sleep 0.5
done
links=()
for n in 1 2; do
  timeout 60 wine "$exe" advise RZLINKS FX EURUSD --count 5 --for 20 >"$logs/links$n.txt" \
    2>&1 &
  links+=($!)
done
sleep 3 # the links are up
timeout 20 wine "$exe" poke RZLINKS FX START 1 >/dev/null 2>&1
links_ok=1
for n in 1 2; do
  wait "${links[$((n - 1))]}"
  got=$(tr -d '\r' <"$logs/links$n.txt" | sed -n 's/^[0-9:.]* EURUSD=//p' | tr '\n' ' ')
  [ "$got" = "1 2 3 4 5 " ] || links_ok=0
done
timeout 20 wine "$exe" poke RZLINKS FX STOP 1 >/dev/null 2>&1
wait "$server"
if [ "$links_ok" -ne 1 ]; then
  echo "FAILED advise_two_links: output:"
  cat "$logs/links1.txt" "$logs/links2.txt" "$logs/links_server.txt"
  failures=$((failures + 1))
else
  echo "ok advise_two_links"
fi
rm -rf "$logs"
[ "$failures" -eq 0 ]
