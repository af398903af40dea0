#!/usr/bin/env python3
"""sfxpack's progress line, seen through a pseudo-terminal: create, verify
and extract paint it on a terminal once their work has taken the delay
(SFXPACK_PROGRESS_DELAY, here 0 ms so that a small package shows it) and
erase it at the end, so that every other line starts clean; never with -q or
--json, never when standard error is a pipe, and not for quick work at the
default delay of a second.

Usage: progress_test.py SFXPACK"""
import os
import pty
import subprocess
import sys
import tempfile

SFXPACK = sys.argv[1]
failures = []


def run(arguments, directory, stderr_terminal=True, stdout_terminal=False, delay="0"):
    """Runs sfxpack; returns (status, what the terminal got, stdout, stderr)."""
    environment = dict(os.environ)
    environment.pop("SFXPACK_PROGRESS_DELAY", None)
    if delay is not None:
        environment["SFXPACK_PROGRESS_DELAY"] = delay
    master, slave = pty.openpty()
    process = subprocess.Popen(
        [SFXPACK] + arguments, cwd=directory, env=environment, stdin=subprocess.DEVNULL,
        stdout=slave if stdout_terminal else subprocess.PIPE,
        stderr=slave if stderr_terminal else subprocess.PIPE)
    os.close(slave)
    terminal = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the other side closed: Linux reports EIO
            break
        if not chunk:
            break
        terminal += chunk
    os.close(master)
    out, err = process.communicate()
    return process.returncode, terminal.decode(), (out or b"").decode(), (err or b"").decode()


def check(what, condition, detail):
    if not condition:
        failures.append(f"{what}: {detail!r}")


def screen(terminal):
    """The lines a terminal shows after `terminal`: a carriage return goes
    back to the line's start, later characters overwrite earlier ones."""
    lines, line, column = [], [], 0
    for character in terminal:
        if character == "\r":
            column = 0
        elif character == "\n":
            lines.append("".join(line).rstrip(" "))
            line, column = [], 0
        else:
            line[column:column + 1] = [character]
            column += 1
    lines.append("".join(line).rstrip(" "))
    return [shown for shown in lines if shown]


def shows_and_erases(what, terminal, label):
    """The line was painted, and nothing of it is left on the screen."""
    check(what + ": painted", "\r" + label in terminal and "%" in terminal, terminal)
    check(what + ": erased", not any(label in line for line in screen(terminal)), terminal)


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "SETUP.EXE"), "w") as setup:
        setup.write("#!/bin/sh\n")
    os.chmod(os.path.join(folder, "SETUP.EXE"), 0o755)
    for name, size in (("A.BIN", 3 << 20), ("B.BIN", 2 << 20)):
        with open(os.path.join(folder, name), "wb") as body:
            body.write(os.urandom(size))
    create = ["create", "--target", "native", "-o", "pkg.exe", "SETUP.EXE", "A.BIN", "B.BIN"]

    status, terminal, out, _ = run(create, folder)
    check("create", status == 0, terminal)
    shows_and_erases("create", terminal, "creating pkg.exe: ")
    check("create: its summary on stdout", out.startswith("pkg.exe: 3 entries"), out)

    status, terminal, _, _ = run(create[:1] + ["-q"] + create[1:], folder)
    check("create -q", status == 0 and terminal == "", terminal)

    status, terminal, out, _ = run(["verify", "pkg.exe"], folder)
    check("verify", status == 0, terminal)
    shows_and_erases("verify", terminal, "verifying pkg.exe: ")
    check("verify: its summary on stdout", out.startswith("pkg.exe: sound,"), out)

    status, terminal, out, _ = run(["verify", "--json", "pkg.exe"], folder)
    check("verify --json", status == 0 and terminal == "" and out.startswith('{"format"'),
          terminal + out)

    # Standard output on the same terminal: each name starts a line of its
    # own, the progress line erased before it.
    status, terminal, _, _ = run(["extract", "-C", "out", "pkg.exe"], folder, stdout_terminal=True)
    check("extract", status == 0, terminal)
    shows_and_erases("extract", terminal, "extracting pkg.exe: ")
    check("extract: each name on a line of its own",
          screen(terminal) == ["extracted: SETUP.EXE", "extracted: A.BIN", "extracted: B.BIN"],
          terminal)

    status, terminal, _, _ = run(["extract", "-q", "-C", "quiet", "pkg.exe"], folder)
    check("extract -q", status == 0 and terminal == "", terminal)

    # A problem line after the progress line starts at the line's start.
    with open(os.path.join(folder, "pkg.exe"), "rb") as package:
        damaged = bytearray(package.read())
    damaged[-1] ^= 1
    with open(os.path.join(folder, "damaged.exe"), "wb") as package:
        package.write(damaged)
    status, terminal, _, _ = run(["verify", "damaged.exe"], folder)
    check("a problem after the line", status == 1 and [
        line for line in screen(terminal) if not line.startswith("sfxpack: damaged.exe: not sound:")
    ] == [], terminal)

    # Standard error a pipe: never a progress line.
    status, _, _, err = run(["verify", "pkg.exe"], folder, stderr_terminal=False)
    check("verify into a pipe", status == 0 and err == "", err)

    # Quick work at the default delay: nothing to show.
    status, terminal, _, _ = run(["verify", "pkg.exe"], folder, delay=None)
    check("quick work", status == 0 and terminal == "", terminal)

for failure in failures:
    print("progress test:", failure, file=sys.stderr)
print("progress test:", "failed" if failures else "passed")
sys.exit(1 if failures else 0)
