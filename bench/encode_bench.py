#!/usr/bin/env python3
"""Times a whole scripted encode job of the program against tr doing the
same byte mapping and cat copying the file, side by side in one run, and
counts the bytes the program sends to a pseudo-terminal while it encodes.

    bench/encode_bench.py [build/kestralin] [--size-mib 256] [--runs 5]
"""
import argparse
import os
import pty
import select
import statistics
import subprocess
import sys
import tempfile
import time

SEED = 42


def make_input(path, size):
    """Random bytes without 1A, which would end a plain text."""
    with open(path, "wb") as out:
        written = 0
        while written < size:
            block = os.urandom(1 << 20).replace(b"\x1a", b"")
            block = block[: size - written]
            out.write(block)
            written += len(block)


def timed(command, stdin_bytes, cwd, output):
    """Wall time of one run that writes a new output file."""
    if os.path.exists(output):
        os.unlink(output)
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_bytes, stdout=subprocess.DEVNULL, cwd=cwd,
                            shell=isinstance(command, str))
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{command!r} failed with {result.returncode}")
    return elapsed


def peak_memory_kib(command, stdin_bytes, cwd):
    """Peak resident memory of the program itself, as GNU time reports it
    (a child's own rusage would count the forking parent too)."""
    if not os.path.exists("/usr/bin/time"):
        return None
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, input=stdin_bytes,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
    return int(result.stderr.split()[-1])


def tr_sets():
    up = [b + SEED if b + SEED <= 255 else b + SEED - 255 for b in range(256)]
    octal = lambda values: "".join(f"\\{v:03o}" for v in values)
    return octal(range(256)), octal(up)


def pty_bytes(program, cwd, name):
    """Bytes the program writes to a terminal during one whole encode job."""
    keys = f" 1\r{name}\r\r{SEED}\rout.enc\r\r\r3\r".encode()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ["TERM"] = "xterm-256color"
        os.execv(program, [program])
    os.write(master, keys)
    total = 0
    while True:
        ready, _, _ = select.select([master], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
    os.waitpid(pid, 0)
    os.close(master)
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/kestralin")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    with tempfile.TemporaryDirectory(prefix="kestralin-bench-", dir=os.environ.get("BENCH_DIR")) as work:
        make_input(os.path.join(work, "in.bin"), args.size_mib << 20)
        set1, set2 = tr_sets()
        job = f" 1\nin.bin\n\n{SEED}\nout.enc\n\n\n3\n".encode()
        contenders = {
            "kestralin": ([program], job, "out.enc"),
            "tr": (f"tr '{set1}' '{set2}' < in.bin > out.tr", b"", "out.tr"),
            "cat": ("cat in.bin > out.cat", b"", "out.cat"),
        }
        times = {name: [] for name in contenders}
        for _ in range(args.runs):  # interleaved, so that all meet the same machine
            for name, (command, stdin_bytes, output) in contenders.items():
                times[name].append(timed(command, stdin_bytes, work, os.path.join(work, output)))
        same = subprocess.run(["cmp", "out.enc", "out.tr"], cwd=work).returncode == 0
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"encode of {args.size_mib} MiB, median of {args.runs} runs (output identical to tr: {same})")
        for name in contenders:
            print(f"  {name:10s} {median[name]:.3f} s")
        print(f"  kestralin / cat = {median['kestralin'] / median['cat']:.2f}")
        print(f"  tr / kestralin  = {median['tr'] / median['kestralin']:.2f}")
        os.unlink(os.path.join(work, "out.enc"))
        memory = peak_memory_kib([program], job, work)
        print(f"  kestralin peak memory: {memory / 1024:.1f} MiB" if memory else "  (install GNU time for the peak memory)")

        sizes = (1, 64)
        counts = []
        for size in sizes:
            make_input(os.path.join(work, f"in{size}.bin"), size << 20)
            counts.append(pty_bytes(program, work, f"in{size}.bin"))
        print(f"bytes sent to the terminal: {counts[0]} for {sizes[0]} MiB, {counts[1]} for {sizes[1]} MiB "
              f"(ratio {counts[1] / counts[0]:.2f})")
        if not same:
            sys.exit("the program's output differs from tr's")


if __name__ == "__main__":
    main()
