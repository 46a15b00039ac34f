#!/usr/bin/env python3
"""Times decoding a text to the screen in a pseudo-terminal against cat of
the same plain text into the same kind of terminal, side by side in one run.

    bench/screen_bench.py [build/kestralin] [--size-mib 16] [--runs 3]
"""
import argparse
import os
import pty
import random
import select
import statistics
import tempfile
import time

SEED = 42


def encode(data):
    return bytes(b + SEED if b + SEED <= 255 else b + SEED - 255 for b in data)


def make_text(size):
    """Lines of words, CR LF ended, as a decoded text would be."""
    rng = random.Random(5)
    words = [b"seed", b"shift", b"byte", b"file", b"wrap", b"decode", b"screen", b"text", b"line"]
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(3, 12)))
        out += line + b"\r\n"
    return bytes(out[:size])


# A terminal answers the device attributes at once; the program, which asks
# them last of its start-up questions, would otherwise wait out its Esc wait.
ATTRIBUTES_QUERY = b"\x1b[c"
ATTRIBUTES_ANSWER = b"\x1b[?62c"


def run_in_pty(argv, cwd, keys=b""):
    """Seconds from start to end of the program, with its output read as it
    comes and the device attributes answered as a terminal answers them."""
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ["TERM"] = "xterm-256color"
        os.execvp(argv[0], argv)
    if keys:
        os.write(master, keys)
    received = 0
    start_output = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            raise SystemExit(f"{argv} stopped sending output")
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        received += len(chunk)
        if start_output is not None:
            start_output += chunk
            if ATTRIBUTES_QUERY in start_output:
                os.write(master, ATTRIBUTES_ANSWER)
                start_output = None
            elif len(start_output) > 4096:  # asked at the very start, or not at all
                start_output = None
    os.waitpid(pid, 0)
    os.close(master)
    return time.perf_counter() - start, received


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/kestralin")
    parser.add_argument("--size-mib", type=int, default=16)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="kestralin-screen-") as work:
        text = make_text(args.size_mib << 20)
        with open(os.path.join(work, "plain.txt"), "wb") as out:
            out.write(text)
        with open(os.path.join(work, "text.enc"), "wb") as out:
            out.write(encode(text))
        open(os.path.join(work, "empty.enc"), "wb").close()
        # Title, menu 2, name, directory, seed, S, the notice's Enter, the closing
        # notice's Enter, then 3 to leave: all typed ahead.
        keys = f" 2\rtext.enc\r\r{SEED}\rS\r\r\r3\r".encode()
        # The same job on an empty file: the title's unfolding banner and the
        # dialog, which are not the decode.
        empty_keys = keys.replace(b"text.enc", b"empty.enc")
        times = {"kestralin job": [], "empty job": [], "cat": []}
        sent = {}
        for _ in range(args.runs):
            elapsed, sent["kestralin job"] = run_in_pty([program], work, keys)
            times["kestralin job"].append(elapsed)
            elapsed, sent["empty job"] = run_in_pty([program], work, empty_keys)
            times["empty job"].append(elapsed)
            elapsed, sent["cat"] = run_in_pty(["cat", "plain.txt"], work)
            times["cat"].append(elapsed)
        median = {name: statistics.median(values) for name, values in times.items()}
        decode = median["kestralin job"] - median["empty job"]
        print(f"decode of {args.size_mib} MiB to the screen in a pseudo-terminal, median of {args.runs} runs")
        for name in times:
            print(f"  {name:14s} {median[name]:.3f} s, {sent[name]} bytes to the terminal")
        print(f"  the decode itself (job less empty job) {decode:.3f} s")
        print(f"  cat / decode = {median['cat'] / decode:.2f}")


if __name__ == "__main__":
    main()
