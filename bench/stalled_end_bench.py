#!/usr/bin/env python3
"""Time from SIGTERM to the program's end while its terminal takes no output:
once with the terminal's output paused (as Ctrl-S or a scroll lock pauses
it) while the program echoes a key at the menu, once with the terminal's
reader stopped (a stalled connection) while the program decodes a large
file to the screen. Goal: under a second, exit status 143.

    bench/stalled_end_bench.py [build/kestralin] [--runs 5]
"""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time

SEED = 9


def encoded_text(size):
    """Rows of line-drawing glyphs, each unlike the last, encoded with SEED."""
    rows = []
    total = 0
    line = 0
    while total < size:
        row = bytes((0xB0 + (line + col) % 48 + SEED) % 256 for col in range(79)) + bytes([(10 + SEED) % 256])
        rows.append(row)
        total += len(row)
        line += 1
    return b"".join(rows)


def settle(master, quiet=0.3, timeout=10):
    """Reads the program's output until none has come for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    while select.select([master], [], [], quiet)[0]:
        if time.monotonic() > deadline:
            sys.exit("the program's output never settled")
        os.read(master, 65536)


def start(program, cwd):
    master, slave = os.openpty()
    termios.tcsetattr(slave, termios.TCSANOW, termios.tcgetattr(slave))
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    child = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                             start_new_session=True)
    return child, master, slave


def fill(slave_name):
    """Another program's bytes fill what the terminal holds for its reader."""
    fd = os.open(slave_name, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
    while True:
        try:
            while os.write(fd, b"." * 4096):
                pass
        except BlockingIOError:
            pass
        if not select.select([], [fd], [], 0.1)[1]:
            break
    os.close(fd)


def ended_after_term(child):
    start_time = time.perf_counter()
    child.send_signal(signal.SIGTERM)
    status = child.wait(timeout=30)
    return time.perf_counter() - start_time, status


def paused_at_the_menu(program, cwd):
    child, master, slave = start(program, cwd)
    os.write(master, b" ")
    settle(master)
    termios.tcflow(slave, termios.TCOOFF)
    os.write(master, b"12")
    time.sleep(0.2)  # the echo is waiting by now
    elapsed, status = ended_after_term(child)
    termios.tcflow(slave, termios.TCOON)
    os.close(master)
    os.close(slave)
    return elapsed, status


def stalled_decode(program, cwd):
    child, master, slave = start(program, cwd)
    os.write(master, b" 2\rlong.enc\r\r%d\rS\r" % SEED)
    settle(master)
    fill(os.ttyname(slave))
    os.write(master, b"\r")
    time.sleep(0.2)  # the pass waits in a write by now
    elapsed, status = ended_after_term(child)
    os.close(master)
    os.close(slave)
    return elapsed, status


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/kestralin")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="kestralin-bench-", dir=os.environ.get("BENCH_DIR")) as work:
        with open(os.path.join(work, "long.enc"), "wb") as out:
            out.write(encoded_text(16 << 20))
        print(f"from SIGTERM to the end on a terminal that takes no output, median of {args.runs} runs:")
        worst = 0.0
        for name, case in (("output paused at the menu", paused_at_the_menu),
                           ("reader stopped during a decode", stalled_decode)):
            runs = [case(program, work) for _ in range(args.runs)]
            statuses = sorted({-status if status < 0 else status for _, status in runs})
            median = statistics.median(elapsed for elapsed, _ in runs)
            worst = max(worst, max(elapsed for elapsed, _ in runs))
            print(f"  {name:32s} {median:.3f} s  (exit status {', '.join(map(str, statuses))})")
            if statuses != [143]:
                sys.exit("the program did not end with 143")
        print("  goal: under 1 s")
        if worst >= 1:
            sys.exit("over the goal")


if __name__ == "__main__":
    main()
