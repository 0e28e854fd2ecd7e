#!/usr/bin/env python3
"""Record and replay in one formhost process: recordings of a peer server
and of a form's server that replay and pass, a replay against a changed
server that fails at the line of the answer that changed (and, with
--keep-going, at every one), and the bad inputs: AS equal to TARGET, TARGET
absent (no file left), a client that leaves in the middle, a TARGET that
goes away during the recording.

    recording_cases.py FORMHOST SOURCE_DIR

Runs in a temporary folder; every failure is listed; exit 1 when one failed."""
import json
import os
import re
import subprocess
import sys
import tempfile

FORMHOST, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXAMPLE = os.path.join(SOURCE, "examples", "recording")
HERE = os.path.join(SOURCE, "tests", "formhost", "recording")
failures = []


def run(*args):
    done = subprocess.run([FORMHOST, *args], capture_output=True, timeout=120, text=True,
                          errors="replace")
    return done.returncode, done.stdout, done.stderr


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def line_of(path, pattern):
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if re.search(pattern, line):
                return number
    return 0


def example_replays():
    server = os.path.join(EXAMPLE, "rates_server.fh")
    status, out, err = run(server, os.path.join(EXAMPLE, "record.fh"), server, "recorded.fh")
    check("example", status == 0, f"exit {status}\n{out[-2000:]}{err}")
    with open("recorded.fh") as f:
        text = f.read()
    for needed in ['peer c1 request "CHART" format 49200',
                   'expect peer c1 item "CHART" number 1 value "\\x89CHART\\x00\\x01\\x02"',
                   'wait peer c1 item "EURUSD" timeout 5s',
                   'expect peer c1 item "EURUSD" number 2 value "1.0900"',
                   'peer c1 execute "[refresh]"', "peer c1 disconnect"]:
        check("example_recording", needed in text, f"no {needed!r} in\n{text}")
    check("example_times", re.search(r"^# \d\d:\d\d:\d\d\.\d{3} poke$", text, re.M), text)


def changed_server_fails_at_the_line():
    changed = os.path.join(HERE, "rates_changed.fh")
    want = line_of("recorded.fh", r'number 1 value "1\.0842"')
    status, out, _ = run(changed, "recorded.fh")
    check("changed", status == 1 and f"FAILED recorded.fh:{want}: " in out and
          '"1.0842"' in out and 'brought "1.0850"' in out, f"exit {status}\n{out[-1500:]}")
    status, out, _ = run("--keep-going", changed, "recorded.fh")
    chart = line_of("recorded.fh", r'item "CHART" number 1 value')
    check("keep_going", status == 1 and f"recorded.fh:{want}: " in out and
          f"recorded.fh:{chart}: " in out and "2 failures in recorded.fh" in out, out[-1500:])


def form_server_replays():
    server = os.path.join(HERE, "form_server.fh")
    status, out, _ = run(server, os.path.join(HERE, "record_form.fh"))
    check("form_record", status == 0 and os.path.exists("form_recording.fh"), out[-1500:])
    with open("form_recording.fh") as f:
        text = f.read()
    for needed in ['peer c1 request "price" format 49300', 'peer c1 poke "price" "99.00"',
                   'peer c1 advise "price"', 'peer c1 unadvise "price"']:
        check("form_recording", needed in text, f"no {needed!r} in\n{text}")
    status, out, _ = run(server, "form_recording.fh")
    check("form_replay", status == 0, out[-1500:])


def bad_input():
    status, out, _ = run(os.path.join(HERE, "bad_input.fh"))
    check("as_equals_target", status == 1 and "must differ from the target" in out and
          not os.path.exists("same_recording.fh"), f"exit {status}\n{out}")
    status, out, _ = run(os.path.join(HERE, "absent_target.fh"))
    check("absent_target_script", status == 1 and 'no server of "NOSUCH" answers' in out and
          not os.path.exists("absent_recording.fh"), f"exit {status}\n{out}")
    for args in (["MIRROR", "mirror"], ["MIRROR", "NOSUCH", "--topic", "FX"]):
        status, out, err = run("record", *args, "--out", "cli_recording.fh")
        check("cli_" + args[1], status == 1 and "formhost: cannot record: " in err and
              not os.path.exists("cli_recording.fh") and
              not os.path.exists("cli_recording.fh.part"), f"exit {status} {err}")
    # Natively no other process is reachable: the hint says where TARGET can be.
    status, _, err = run("record", "MIRROR", "RATES")
    check("cli_absent_hint", status == 1 and "--topic" not in err and
          'record AS TARGET into FILE' in err, err)
    status, _, err = run("record", "MIRROR", "RATES", "C")
    check("cli_extra_word", status == 2 and '"C" is extra' in err, err)
    status, out, err = run("record", "MIRROR", "RATES", "--out", "no_such_folder/r.fh")
    check("cli_missing_folder", status == 1 and
          'cannot write "no_such_folder/r.fh": No such file or directory' in err and
          not os.path.exists("no_such_folder"), f"exit {status} {err}")
    status, out, _ = run(os.path.join(HERE, "missing_folder.fh"))
    check("into_missing_folder", status == 1 and
          'cannot write "no_such_folder/recording.fh": No such file or directory' in out and
          "peer desk" not in out.split("no_such_folder")[-1], f"exit {status}\n{out}")
    os.mkdir("taken.fh")
    with open(os.path.join("taken.fh", "inside"), "w") as f:
        f.write("x")
    status, out, _ = run(os.path.join(HERE, "unwritable_end.fh"))
    check("unwritable_at_end", status == 1 and 'cannot write "taken.fh": ' in out and
          not os.path.exists("taken.fh.part"), f"exit {status}\n{out}")
    status, _, err = run("record", "MIRROR", "RATES", "--json")
    check("cli_json_needs_out", status == 2 and "--out" in err, err)
    status, out, err = run("record", "--help")
    check("cli_help", status == 0 and out.startswith("usage: formhost record AS TARGET") and
          err == "", f"exit {status} {out!r} {err!r}")
    status, _, err = run("record", "MIRROR", "RATES", "--count", "x")
    check("cli_count", status == 2 and '--count needs a whole number, found "x"' in err, err)


def client_leaves_and_target_goes():
    server = os.path.join(EXAMPLE, "rates_server.fh")
    status, out, _ = run(server, os.path.join(HERE, "two_clients.fh"))
    check("two_clients", status == 0, out[-1500:])
    with open("two_clients_recording.fh") as f:
        text = f.read()
    first, second = text.find("peer c1 disconnect"), text.find("peer c2 connect")
    check("two_clients_order", 0 < first < second, text)
    status, out, _ = run(server, "two_clients_recording.fh")
    check("two_clients_replay", status == 0, out[-1500:])
    status, out, _ = run(os.path.join(HERE, "target_goes_away.fh"))
    check("target_goes_away", status == 0, out[-1500:])
    with open("gone_recording.fh") as f:
        text = f.read()
    check("ended_written", text.rstrip().endswith("pump\nexpect peer c1 ended"), text)


def advise_data_of(jsonl, peer):
    values = []
    for line in jsonl.splitlines():
        record = json.loads(line)
        if record.get("peer") == peer and record.get("transaction") == "XTYP_ADVDATA":
            values.append(record.get("value"))
    return values


def each_link_gets_each_value_once():
    server = os.path.join(EXAMPLE, "rates_server.fh")
    status, out, _ = run("--json", server, os.path.join(HERE, "two_links.fh"))
    check("two_links", status == 0, out[-1500:])
    with open("two_links_recording.fh") as f:
        text = f.read()
    check("header_from_1", '# peer c1: conversation 1, topic "FX"\n'
          '# peer c2: conversation 2, topic "FX"\n' in text, text)
    for peer in ("a", "b"):
        got = advise_data_of(out, peer)
        check("two_links_" + peer, got == ["2.00", "3.00"], f"{peer} received {got}")
    status, out, _ = run("--json", server, "two_links_recording.fh")
    check("two_links_replay", status == 0, out[-1500:])
    for peer in ("c1", "c2"):
        got = advise_data_of(out, peer)
        check("two_links_replay_" + peer, got == ["2.00", "3.00"], f"{peer} received {got}")


def wildcard_connect_and_execute():
    server = os.path.join(EXAMPLE, "rates_server.fh")
    status, out, _ = run("--json", server, os.path.join(HERE, "wildcard.fh"))
    check("wildcard", status == 0, out[-1500:])
    executes = [json.loads(line).get("value") for line in out.splitlines()
                if '"transaction":"XTYP_EXECUTE"' in line]
    check("execute_bytes", executes == ["[refresh(\x01)]"], f"TARGET got {executes}")
    with open("wildcard_recording.fh") as f:
        text = f.read()
    listed = re.search(r'^peer (c\d) list "RATES"\nexpect peer \1 pairs "RATES\\tFX\\nRATES'
                       r'\\tSystem\\n"\n\n# \S+ connect\npeer \1 connect "RATES" "FX"$', text, re.M)
    check("wildcard_recording", listed, text)
    check("execute_recording", 'execute "[refresh(\\x01)]"' in text, text)
    status, out, _ = run(server, "wildcard_recording.fh")
    check("wildcard_replay", status == 0, out[-1500:])
    status, out, _ = run(os.path.join(HERE, "wrong_pairs.fh"))
    check("wrong_pairs", status == 1 and 'expected peer desk to have listed "RATES\\tFX\\n", it '
          'listed "RATES\\tFX\\nRATES\\tSystem\\n  Topics=' in out, f"exit {status}\n{out[-800:]}")


with tempfile.TemporaryDirectory() as folder:
    os.chdir(folder)
    example_replays()
    changed_server_fails_at_the_line()
    form_server_replays()
    bad_input()
    client_leaves_and_target_goes()
    each_link_gets_each_value_once()
    wildcard_connect_and_execute()
for failure in failures:
    print("FAILED", failure)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
