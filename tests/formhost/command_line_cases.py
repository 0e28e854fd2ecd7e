#!/usr/bin/env python3
"""formhost's command line as a user meets it: exit statuses, what goes to
standard output and what to standard error, --json read by a JSON parser, and
the escaping and cutting of everything formhost quotes back.

    command_line_cases.py FORMHOST

Each case runs formhost once; every failure is listed, and the exit status is
1 when any case failed."""
import json
import os
import re
import subprocess
import sys
import tempfile

FORMHOST = os.path.abspath(sys.argv[1])
failures = []


def run(args, stdin=b""):
    done = subprocess.run([FORMHOST] + args, input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def json_lines(name, out):
    """The records of a --json run: every line one object, the last "end"."""
    records = []
    for number, line in enumerate(out.decode("utf-8").splitlines(), 1):
        try:
            records.append(json.loads(line))
        except json.JSONDecodeError as error:
            check(name, False, f"line {number} is not JSON ({error}): {line[:200]!r}")
            return []
    check(name, records and records[-1].get("kind") == "end", f"no end record last: {records}")
    return records


def printable(data):
    return all(32 <= b < 127 or b in b"\n" for b in data)


def statuses(folder):
    script = os.path.join(folder, "-dash.fh")
    with open(script, "w") as f:
        f.write("note \"starts with a dash\"\n")
    cases = [
        # name, args, status, what stdout must match, what stderr must match
        ("help", ["--help"], 0, rb"^usage: formhost \[--quiet", rb"^$"),
        ("help_of_a_command", ["advise", "--help"], 0, rb"^usage: formhost list", rb"^$"),
        ("version", ["--version"], 0, rb"^formhost \d+\.\d+\.\d+\n$", rb"^$"),
        ("version_extra", ["--version", "extra"], 2, rb"^$", rb"--version takes no other"),
        ("double_dash", ["--", script], 0, rb"== starts with a dash", rb"^$"),
        ("unknown_option", ["--bogus"], 2, rb"^$", rb"unknown option \"--bogus\"\nusage:"),
        ("list_nothing", ["list"], 1, rb"^$", rb"^formhost: list found nothing: DMLERR_NO_CONV"),
        ("list_one_service", ["list", "NOSUCH"], 1, rb"^$",
         rb"^formhost: list \"NOSUCH\" found nothing: DMLERR_NO_CONV_ESTABLISHED\n$"),
        ("list_one_pair", ["list", "NOSUCH", "T"], 1, rb"^$", rb"list \"NOSUCH\" \"T\" found"),
        ("request_usage", ["request", "RATES"], 2, rb"^$",
         rb"^formhost: request needs TOPIC and ITEM \(request SERVICE TOPIC ITEM\.\.\.\)\n"),
        ("poke_extra", ["poke", "A", "B", "C", "D", "E"], 2, rb"^$", rb"\"E\" is extra"),
        ("no_server", ["request", "RATES", "FX", "A"], 1, rb"^$",
         rb"^formhost: connect to \"RATES\" \"FX\": DMLERR_NO_CONV_ESTABLISHED\n$"),
        ("misspelled_command", ["lsit"], 2, rb"^$",
         rb"^formhost: unknown command \"lsit\"; did you mean \"list\"\?\nusage:"),
        ("misspelled_command_with_arguments", ["advies", "A", "B", "C"], 2, rb"^$",
         rb"^formhost: unknown command \"advies\"; did you mean \"advise\"\?\n"),
        ("misspelled_command_json", ["--json", "recrod"], 2,
         rb'^\{"kind":"error",[^\n]*did you mean [^\n]*record[^\n]*\n\{"kind":"end"[^\n]*\}\n$',
         rb"did you mean \"record\""),
        ("far_from_every_command_is_a_script", ["lxyzw"], 2, rb"^$",
         rb"^lxyzw: cannot be read: No such file or directory\n$"),
        ("option_before_the_command", ["--json", "list"], 1,
         rb'^\{"kind":"error","error":"DMLERR_NO_CONV_ESTABLISHED",[^\n]*\n\{"kind":"end","ok":false\}\n$',
         rb"^formhost: list found nothing"),
        ("usage_of_a_command_names_record", ["poke", "A"], 2, rb"^$",
         rb"\n       formhost record AS TARGET "),
        ("advise_for_over_a_day", ["advise", "A", "B", "C", "--for", "86401"], 2, rb"^$",
         rb"^formhost: --for takes at most 86400 seconds \(24 hours\), found \"86401\"\n"),
        ("record_for_over_a_day", ["record", "A", "B", "--for", "999999"], 2, rb"^$",
         rb"^formhost: --for takes at most 86400 seconds \(24 hours\), found \"999999\"\n"),
        ("json_usage_mistake_ends_with_end", ["--json", "--bogus"], 2,
         rb'^\{"kind":"error"[^\n]*--bogus[^\n]*\n\{"kind":"end","passed":false[^\n]*\n$',
         rb"unknown option"),
        ("record_json_usage_mistake_ends_with_end", ["record", "A", "--json"], 2,
         rb'^\{"kind":"error","error":"usage"[^\n]*\n\{"kind":"end","ok":false\}\n$',
         rb"record needs AS and TARGET"),
    ]
    for name, args, status, out_pattern, err_pattern in cases:
        got, out, err = run(args)
        check(name, got == status, f"exit {got}, wanted {status}; {err[:300]!r}")
        check(name, re.search(out_pattern, out), f"stdout {out[:300]!r}")
        check(name, re.search(err_pattern, err), f"stderr {err[:300]!r}")


def command_name_beats_a_file(folder):
    # A file named like a sub-command does not hide the sub-command.
    with open(os.path.join(folder, "list"), "w") as f:
        f.write("note \"a script named list\"\n")
    done = subprocess.run([FORMHOST, "list"], capture_output=True, timeout=60, cwd=folder)
    check("command_name_beats_a_file", done.returncode == 1 and b"list found nothing" in done.stderr,
          f"exit {done.returncode}: {done.stdout[:300]!r} {done.stderr[:300]!r}")
    # ...and a file close to one is a script, not a mistyped command.
    with open(os.path.join(folder, "lsit"), "w") as f:
        f.write("note \"a script named lsit\"\n")
    done = subprocess.run([FORMHOST, "lsit"], capture_output=True, timeout=60, cwd=folder)
    check("file_close_to_a_command_is_a_script",
          done.returncode == 0 and b"a script named lsit" in done.stdout,
          f"exit {done.returncode}: {done.stdout[:300]!r} {done.stderr[:300]!r}")


def json_records(folder):
    script = os.path.join(folder, "checked.fh")
    with open(script, "w") as f:
        f.write("peer a serve S topic T\nexpect peer a ok\n")
    cases = [
        ("json_list", ["list", "NOSUCH", "--json"], 1, False),
        ("json_request", ["request", "--json", "RATES", "FX", "A", "B"], 1, False),
        ("json_poke", ["poke", "--json", "RATES", "FX", "A", "1"], 1, False),
        ("json_execute", ["execute", "--json", "RATES", "FX", "[x]"], 1, False),
        ("json_advise", ["advise", "--json", "RATES", "FX", "A", "--for", "1"], 1, False),
        ("json_usage", ["advise", "--json", "RATES"], 2, False),
        ("json_check", ["--check", "--json", script], 0, True),
    ]
    for name, args, status, passed in cases:
        got, out, _ = run(args)
        check(name, got == status, f"exit {got}, wanted {status}")
        records = json_lines(name, out)
        if not records:
            continue
        end = records[-1]
        check(name, end.get("ok", end.get("passed")) is passed, f"end record {end}")
        if status != 0:
            errors = [r for r in records if r["kind"] == "error"]
            check(name, errors and isinstance(errors[0].get("error"), str), f"{records}")


def quoted_back(folder):
    binary = os.path.join(folder, "binary.fh")
    with open(binary, "wb") as f:
        f.write(bytes(range(256)) * 8)
    got, out, err = run([binary])
    check("binary_file", got == 2 and printable(err) and len(err) < 1000,
          f"exit {got}, {len(err)} bytes: {err[:300]!r}")
    long_line = os.path.join(folder, "long.fh")
    with open(long_line, "w") as f:
        f.write("x" * 1048576 + "\n")
    got, out, err = run([long_line])
    check("long_line", got == 2 and len(err) < 1000 and b"(1048576 bytes, the first 200 shown)"
          in err, f"exit {got}, {len(err)} bytes: {err[:300]!r}")
    odd = os.path.join(folder, "odd.fh")
    value = "y" * 300
    with open(odd, "wb") as f:
        f.write(b"form q\x00r\n")
        f.write(b"note \"bell \\x07 and \\xC3\\xA4\"\n")
        f.write(f"peer a serve S topic T\npeer a value X \"{value}\"\n".encode())
        f.write(f"peer b connect S T\npeer b request X\nexpect peer b value \"{value}\"\n".encode())
    got, out, err = run([odd])
    check("odd_names", got == 0 and printable(out), f"exit {got}: {out[:300]!r} {err!r}")
    check("nul_in_a_form_name", b"form q\\x00r" in out, f"{out[:300]!r}")
    check("note_escaped", b"== bell \\x07 and \\xC3\\xA4" in out, f"{out[:600]!r}")
    echo = [line for line in out.splitlines() if line.lstrip().startswith(b"expect peer")]
    check("expect_echo_cut", echo and b"(315 bytes, the first 200 shown)  met" in echo[0],
          f"{echo!r}")
    got, out, err = run(["--json", odd])
    records = json_lines("odd_names_json", out)
    check("odd_names_json", got == 0 and any(r.get("ownerId") == "q\x00r" for r in records),
          f"{records[:2]}")


# A form with a client and a server conversation, a DDEML peer watching the
# services come and go, and a call whose item has a buffer of 0 bytes. The
# lines named in the checks below are this script's.
BEHAVIOURS = """\
form f
set GXDDESW 3
peer watch list
call f clnt service NOSUCH topic FX mode 0 user 1
  item EURUSD target 21
peer feed serve RATES topic FX
pump
peer feed value EURUSD "1.0842"
call f srvr service PRICES topic NYSE mode 2 user 4
  item price target 12
peer sheet connect PRICES NYSE
peer sheet poke price "6"
peer sheet poke price "7"
call f clnt service RATES topic FX mode 0 user 2 as rates
  item EURUSD target 31
call f rqst handle rates
  item EURUSD size 0
peer feed unregister
pump
call f term
"""
CALL_LINES = {4, 9, 14, 16, 20}


def of(records, **fields):
    return [r for r in records if all(r.get(k) == v for k, v in fields.items())]


def readable_steps(out):
    """The readable transcript's steps: the script line number -> its lines."""
    steps, line = {}, 0
    for text in out.decode("utf-8").splitlines():
        match = re.match(r"^(\d+) ", text)
        line = int(match.group(1)) if match else line
        steps.setdefault(line, []).append(text)
    return steps


BEHAVIOUR_CASES = [
    # name, what must hold of (the JSON records, the readable transcript's steps)
    ("host_records_carry_the_line_of_their_call",
     lambda r, s: [x["line"] for x in of(r, kind="host", request=21)] == [9, 14]
     and [x["line"] for x in of(r, kind="host", request=3001)] == [20]),
    ("events_carry_the_line_of_the_poke",
     lambda r, s: [x["line"] for x in of(r, kind="event", eventType=5)] == [12, 13]),
    # The bridge traces its calls and the events the pokes bring.
    ("traces_carry_the_line_of_their_step",
     lambda r, s: {x["line"] for x in of(r, kind="trace")} == CALL_LINES | {12, 13}),
    ("register_notice_delivered_later_carries_postedAt",
     lambda r, s: [(x["line"], x.get("postedAt")) for x in
                   of(r, peer="watch", transaction="XTYP_REGISTER", service="RATES")] == [(7, 6)]),
    ("unregister_notice_delivered_later_carries_postedAt",
     lambda r, s: [(x["line"], x.get("postedAt")) for x in
                   of(r, peer="watch", transaction="XTYP_UNREGISTER", service="RATES")]
     == [(19, 18)]),
    ("size_0_is_a_buffer_of_0_bytes",
     lambda r, s: [(x["returnCode"], x["entries"][0].get("buffer")) for x in
                   of(r, kind="request", function="rqst")] == [(0, "")]),
    ("every_call_shows_its_entry_1",
     lambda r, s: all(any(t.strip().startswith("entry 1 ") for t in s[n])
                      for n in CALL_LINES - {20})),
    ("conversation_number_note_once_on_the_first_successful_open",
     lambda r, s: [n for n, texts in s.items() for t in texts
                   if "(the conversation's number" in t] == [9]
     and any("handle 2049  (the conversation's number" in t for t in s[9])),
    ("readable_event_lines_name_the_item",
     lambda r, s: [t.count('"price"') for t in s[12] + s[13] if "event 5 poke" in t] == [1, 1]),
]


def behaviours(folder):
    script = os.path.join(folder, "behaviours.fh")
    with open(script, "w") as f:
        f.write(BEHAVIOURS)
    got, out, err = run(["--json", script])
    check("behaviours", got == 0, f"exit {got}: {err[:300]!r}")
    records = json_lines("behaviours", out)
    got, out, err = run([script])
    steps = readable_steps(out)
    for name, holds in BEHAVIOUR_CASES:
        try:
            check(name, holds(records, steps), f"{out[-1500:]!r}")
        except (KeyError, IndexError) as error:
            check(name, False, f"missing {error}")


def failing_expect_event_lists_exactly(folder):
    # The first poke's event is matched; the failure lists the second only.
    script = os.path.join(folder, "events.fh")
    with open(script, "w") as f:
        f.write("form f\ncall f srvr service PRICES topic NYSE mode 2 user 4\n"
                "  item price target 12\npeer sheet connect PRICES NYSE\n"
                "peer sheet poke price \"6\"\npeer sheet poke price \"7\"\n"
                "expect event 5 form f value \"6\"\nexpect event 5 form f value \"8\"\n")
    got, out, _ = run(["--json", script])
    failed = of(json_lines("failing_expect_event", out), kind="expect", met=False)
    want = ("expected event 5 (poke) with the given fields; the events not yet matched are:\n"
            "    event 5 (poke) form f item 1 \"price\" user 4 value \"7\"")
    check("failing_expect_event_lists_exactly", got == 1 and [r["message"] for r in failed] == [want],
          f"exit {got}: {failed}")


def room_from_its_two_bytes(folder):
    # The host's text fetch has room for 300 bytes: all of them reach the peer.
    text = "x" * 299 + "y"
    script = os.path.join(folder, "room.fh")
    with open(script, "w") as f:
        f.write("form f\ncall f srvr service PRICES topic NYSE mode 3 user 1\n"
                "  item price target 12\npeer sheet connect PRICES NYSE\n"
                f"host update 12 code 2 text \"{text}\" length 300\npeer sheet request price\n")
    got, out, _ = run(["--json", script])
    answered = of(json_lines("room", out), title="request answered")
    check("host_text_room_of_300", got == 0 and [r["value"] for r in answered] == [text],
          f"exit {got}: {[len(r['value']) for r in answered]}")


with tempfile.TemporaryDirectory() as folder:
    statuses(folder)
    command_name_beats_a_file(folder)
    json_records(folder)
    quoted_back(folder)
    behaviours(folder)
    failing_expect_event_lists_exactly(folder)
    room_from_its_two_bytes(folder)
for failure in failures:
    print("FAILED", failure)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
