#!/usr/bin/env python3
"""Runs a program with a pseudo-terminal as its terminal, waits until a text
appears in what it prints, and types Ctrl-C at it, as a user at a terminal
would. Its exit status is the program's (128 + N when signal N ended it).

    ctrl_c_at_terminal.py [--twice] READY_TEXT OUT_FILE ERR_FILE -- PROGRAM ARGS...

Standard input and the controlling terminal are the pseudo-terminal;
standard output and error go to OUT_FILE and ERR_FILE, so that they hold only
what the program wrote. With --twice the program is held stopped while two
interrupts (the typed Ctrl-C and a SIGTERM) reach it, so that the second
comes before it can act on the first. Every wait is bounded: 124 when the
text never came, 125 when the program did not end after the Ctrl-C."""
import os
import pty
import select
import signal
import sys
import time

twice = sys.argv[1] == "--twice"
args = sys.argv[2:] if twice else sys.argv[1:]
ready, out_file, err_file = args[0].encode(), args[1], args[2]
program = args[args.index("--") + 1:]

# Emptied before the program starts, so that nothing earlier reads as ready.
for name in (out_file, err_file):
    open(name, "wb").close()
pid, terminal = pty.fork()
if pid == 0:
    out = os.open(out_file, os.O_WRONLY)
    err = os.open(err_file, os.O_WRONLY)
    os.dup2(out, 1)
    os.dup2(err, 2)
    os.execvp(program[0], program)


def drain(seconds):
    """Reads what the program writes to the terminal; False once it closed it."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        readable, _, _ = select.select([terminal], [], [], 0.05)
        if readable:
            try:
                if not os.read(terminal, 4096):
                    return False
            except OSError:
                return False
    return True


def printed():
    text = b""
    for name in (out_file, err_file):
        with open(name, "rb") as f:
            text += f.read()
    return text


def ended(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        drain(0.05)
    return None


deadline = time.monotonic() + 60
while ready not in printed():
    if time.monotonic() > deadline or ended(0.05) is not None:
        print(f"ctrl_c_at_terminal: {ready!r} never came", file=sys.stderr)
        os.kill(pid, signal.SIGKILL)
        sys.exit(124)
if twice:
    os.kill(pid, signal.SIGSTOP)
    os.write(terminal, b"\x03")
    time.sleep(0.5)
    os.kill(pid, signal.SIGTERM)
    os.kill(pid, signal.SIGCONT)
else:
    os.write(terminal, b"\x03")
status = ended(30)
if status is None:
    print("ctrl_c_at_terminal: the program did not end after Ctrl-C", file=sys.stderr)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.exit(125)
sys.exit(status if status >= 0 else 128 - status)
