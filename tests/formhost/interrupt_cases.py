#!/usr/bin/env python3
"""Ctrl-C typed at formhost's terminal (a pseudo-terminal): a script stops
where it is, ends its conversations and writes its recording whole; the run
is not passed; a second Ctrl-C ends formhost at once.

    interrupt_cases.py FORMHOST SOURCE_DIR

Every failure is listed; the exit status is 1 when any case failed."""
import json
import os
import subprocess
import sys
import tempfile

FORMHOST, SOURCE = sys.argv[1], sys.argv[2]
DRIVER = os.path.join(SOURCE, "tests", "support", "ctrl_c_at_terminal.py")
RATES_SERVER = os.path.join(SOURCE, "examples", "recording", "rates_server.fh")
failures = []

# A server and a recorder in front of it; a client of the recorder links an
# item, then waits far longer than any test runs.
RECORDING_SCRIPT = """\
peer feed serve RATES topic FX
peer feed value EURUSD "1.0842"
record MIRROR RATES into "recorded.fh" topic FX
peer desk connect MIRROR FX
peer desk request EURUSD
expect peer desk value "1.0842"
peer desk advise EURUSD
wait peer desk item NEVER timeout 600s
note "after the wait"
"""


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def interrupted(folder, ready, args, twice=False):
    """formhost ARGS on a terminal, Ctrl-C once READY is printed: status, out, err."""
    out, err = os.path.join(folder, "out.txt"), os.path.join(folder, "err.txt")
    command = [sys.executable, DRIVER] + (["--twice"] if twice else [])
    command += [ready, out, err, "--", FORMHOST] + args
    status = subprocess.run(command, cwd=folder, timeout=120).returncode
    with open(out, "rb") as o, open(err, "rb") as e:
        return status, o.read().decode("utf-8", "replace"), e.read().decode("utf-8", "replace")


def records(name, out):
    try:
        return [json.loads(line) for line in out.splitlines()]
    except json.JSONDecodeError as error:
        check(name, False, f"not JSON Lines ({error}): {out[-600:]!r}")
        return [{}]


def script_in_a_wait_json(folder):
    name = "script_in_a_wait_json"
    status, out, err = interrupted(folder, '"wait for data for peer desk"', ["--json", "rec.fh"])
    check(name, status == 1, f"exit {status}: {err[-300:]!r}")
    got = records(name, out)
    check(name, got[-1] == {"kind": "end", "passed": False, "expectations": 1, "failed": 0,
                            "interrupted": True}, f"end record {got[-1]}")
    written = [r for r in got if r.get("title") == "recording written"]
    check(name, len(written) == 1 and written[0]["forwarded_transactions"] == 2, f"{got[-4:]}")
    check(name, not any(r.get("kind") == "failure" for r in got), "the wait was reported failed")
    # The recording is whole: it replays against the same server.
    replay = subprocess.run([FORMHOST, RATES_SERVER, "recorded.fh"], cwd=folder,
                            capture_output=True, timeout=60)
    check(name, replay.returncode == 0 and b"advise start accepted" in replay.stdout,
          f"replay exit {replay.returncode}: {replay.stdout[-600:]!r}")


def script_in_a_wait_readable(folder):
    name = "script_in_a_wait_readable"
    status, out, err = interrupted(folder, "wait for data for peer desk", ["rec.fh"])
    check(name, status == 1, f"exit {status}: {err[-300:]!r}")
    check(name, "interrupted (Ctrl-C): rec.fh stopped at line 8" in out, out[-600:])
    check(name, "after the wait" not in out and "none came" not in out, out[-600:])
    check(name, "peer feed XTYP_DISCONNECT" in out, "the conversations did not end")


def second_ctrl_c(folder):
    name = "second_ctrl_c"
    status, out, err = interrupted(folder, "wait for data for peer desk", ["rec.fh"], twice=True)
    check(name, status == 130, f"exit {status}: {out[-300:]!r} {err[-300:]!r}")


def interactive_at_the_prompt(folder):
    name = "interactive_at_the_prompt"
    status, out, err = interrupted(folder, "formhost> ", ["-i", "--json"])
    check(name, status == 1, f"exit {status}: {err[-300:]!r}")
    got = records(name, out)
    check(name, got[-1].get("interrupted") is True and got[-1].get("passed") is False, f"{got}")


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "rec.fh"), "w") as f:
        f.write(RECORDING_SCRIPT)
    script_in_a_wait_json(folder)
    script_in_a_wait_readable(folder)
    second_ctrl_c(folder)
    interactive_at_the_prompt(folder)
for failure in failures:
    print("FAILED", failure)
sys.exit(1 if failures else 0)
