#!/usr/bin/env python3
"""Times whole scripted jobs of the program against cat copying the same
file, pair by pair in one interleaved run: encodes and decodes to disk with
a whole seed, a seed with the fraction one half and another fraction, an
encode with a seed a hair away from a half, tr doing the same byte mapping
as the whole-seed encode, and the printer stream to a stand-in line
printer file against cat of the same bytes to it. Checks every output
against the cipher's rules, and counts the bytes the program sends to a
pseudo-terminal while it encodes.

    bench/encode_bench.py [build/kestralin] [--size-mib 256] [--pairs 9]
                          [--printer-mib 4] [--helper BUILD/bench_helper]

Each job runs beside its own cat run, the two in turn (which goes first
alternates), so that both meet the same machine; the ratio of a job is
the median of its pairs' ratios, with the smallest and largest beside it
to show the noise. The cipher kernel the processor gets, and the printer
case, come from bench_helper (built beside the program: ninja -C BUILD
bench_helper).
"""
import argparse
import os
import pty
import random
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TR_SEED = 42
SEEDS = ("42", "42.5", "42.7")
RUNS_SEED = "42.50001"


def f32(value):
    """The value in single precision, rounded to nearest."""
    return struct.unpack("f", struct.pack("f", value))[0]


def cipher_table(encode, seed):
    """The 256 bytes of the cipher: single precision, the wrap at 255,
    halves to even (Python's round)."""
    s = f32(float(seed))
    table = []
    for b in range(256):
        if encode:
            v = f32(b + s)
            if v > 255:
                v = f32(v - 255)
        else:
            v = f32(b - s)
            if v < 0:
                v = f32(v + 255)
        table.append(round(v))
    return bytes(table)


def make_input(path, size):
    """Random bytes without 1A, which would end a plain text."""
    with open(path, "wb") as out:
        written = 0
        while written < size:
            block = os.urandom(1 << 20).replace(b"\x1a", b"")
            block = block[: size - written]
            out.write(block)
            written += len(block)


def make_text(size):
    """Lines of words of every length, CR LF ended, some longer than the
    printer's 80 columns, with an overstruck letter (a backspace) now and then."""
    rng = random.Random(7)
    words = [b"seed", b"shift", b"byte", b"file", b"wrap", b"decode", b"printer", b"text", b"line", b"at", b"a"]
    out = bytearray()
    while len(out) < size:
        line = [rng.choice(words) if rng.random() > 0.01 else b"x\bo" for _ in range(rng.randint(0, 30))]
        out += b" ".join(line) + b"\r\n"
    return bytes(out[:size])


def printer_bytes(text):
    """What the printer gets for a decoded text: a CR LF after every 80th
    printable byte of a line, an LF after each CR, a backspace taking back
    a column; at the end a form feed and a line end."""
    out = bytearray()
    column = 0
    for byte in text:
        out.append(byte)
        if byte >= 0x20:
            column += 1
            if column == 80:
                out += b"\r\n"
                column = 0
        elif byte == 0x0D:
            out.append(0x0A)
            column = 0
        elif byte == 0x08 and column > 0:
            column -= 1
    return bytes(out) + b"\x0c\r\n"


def timed(command, cwd, output, stdin_bytes=b"", stdout_path=None, fresh=None, stdin_path=None, keep=False):
    """Wall time of one run that writes a new output file (removed first;
    `fresh` is made empty first, as a device that is there). The output is
    removed after the run unless kept, so that written files do not pile up
    in the page cache and bring the system's writeback into later runs."""
    for path in (output, fresh):
        if path and os.path.exists(path):
            os.unlink(path)
    if fresh:
        open(fresh, "wb").close()
    start = time.perf_counter()
    if stdin_path:
        with open(stdin_path, "rb") as source, open(stdout_path, "wb") as out:
            result = subprocess.run(command, stdin=source, stdout=out, cwd=cwd)
    elif stdout_path:
        with open(stdout_path, "wb") as out:
            result = subprocess.run(command, input=stdin_bytes, stdout=out, cwd=cwd)
    else:
        result = subprocess.run(command, input=stdin_bytes, stdout=subprocess.DEVNULL, cwd=cwd)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{command!r} failed with {result.returncode}")
    for path in (output, fresh):
        if path and not keep and os.path.exists(path):
            os.unlink(path)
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
    octal = lambda values: "".join(f"\\{v:03o}" for v in values)
    return octal(range(256)), octal(cipher_table(True, TR_SEED))


def pty_bytes(program, cwd, name):
    """Bytes the program writes to a terminal during one whole encode job."""
    keys = f" 1\r{name}\r\r{TR_SEED}\rout.enc\r\r\r3\r".encode()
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


class Case:
    """A job timed against its own cat run of the same bytes."""

    def __init__(self, name, run, cat, check):
        self.name, self.run, self.cat, self.check = name, run, cat, check
        self.times, self.cat_times, self.ratios = [], [], []


def run_pairs(cases, pairs):
    for round_ in range(pairs):
        # Interleaved, every case in every round, starting at another case each round.
        for i in range(len(cases)):
            case = cases[(i + round_) % len(cases)]
            if round_ % 2 == 0:
                own, cat = case.run(), case.cat()
            else:
                cat, own = case.cat(), case.run()
            case.times.append(own)
            case.cat_times.append(cat)
            case.ratios.append(own / cat)


def kernel_of(helper):
    if not helper or not os.path.exists(helper):
        return "not known (bench_helper not built)"
    result = subprocess.run([helper, "kernel"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not known (bench_helper has no kernel probe)"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/kestralin")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--printer-mib", type=int, default=4)
    parser.add_argument("--helper", help="bench_helper (default: beside the program)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    helper = os.path.abspath(args.helper) if args.helper else os.path.join(os.path.dirname(program), "bench_helper")

    with tempfile.TemporaryDirectory(prefix="kestralin-bench-", dir=os.environ.get("BENCH_DIR")) as work:
        at = lambda name: os.path.join(work, name)
        make_input(at("in.bin"), args.size_mib << 20)
        cat_file = lambda source, target: (lambda: timed(["cat", source], work, at(target), stdout_path=at(target)))
        file_cat = cat_file("in.bin", "out.cat")

        def job(direction, seed, output):
            if direction == "encode":
                keys = f" 1\nin.bin\n\n{seed}\n{output}\n\n\n3\n".encode()
            else:
                keys = f" 2\nin.bin\n\n{seed}\nD\n{output}\n\n\n3\n".encode()
            return lambda keep=False: timed([program], work, at(output), stdin_bytes=keys, keep=keep)

        def matches(run, output, table):
            """Runs the job once more, keeping its output, and checks it."""
            def check():
                run(keep=True)
                with open(at("in.bin"), "rb") as source, open(at(output), "rb") as result:
                    right = result.read() == source.read().translate(table)
                os.unlink(at(output))
                return right
            return check

        cases = []
        for direction in ("encode", "decode"):
            for seed in SEEDS:
                output = f"out.{direction}.{seed}"
                name = f"{direction}{' to disk' if direction == 'decode' else ''}, seed {seed}"
                run = job(direction, seed, output)
                cases.append(Case(name, run, file_cat, matches(run, output, cipher_table(direction == "encode", seed))))
        # A seed a hair away from a half, whose table is runs of shifts and pairs.
        run = job("encode", RUNS_SEED, "out.runs")
        cases.append(Case(f"encode, seed {RUNS_SEED} (runs)", run, file_cat,
                          matches(run, "out.runs", cipher_table(True, RUNS_SEED))))
        set1, set2 = tr_sets()
        tr_run = lambda keep=False: timed(["tr", set1, set2], work, at("out.tr"), stdout_path=at("out.tr"),
                                          stdin_path=at("in.bin"), keep=keep)
        cases.append(Case(f"tr, the seed {TR_SEED} encode's mapping", tr_run, file_cat,
                          matches(tr_run, "out.tr", cipher_table(True, TR_SEED))))

        printing = os.path.exists(helper)
        if printing:
            text = make_text(args.printer_mib << 20)
            with open(at("text.txt"), "wb") as out:
                out.write(text)
            with open(at("printed.expected"), "wb") as out:
                out.write(printer_bytes(text))
            print_run = lambda keep=False: timed([helper, "print", "text.txt", "lp0"], work, None, fresh=at("lp0"),
                                                 keep=keep)
            print_cat = lambda: timed(["cat", "printed.expected"], work, at("lp0"), stdout_path=at("lp0"))

            def printed_matches():
                print_run(keep=True)
                with open(at("lp0"), "rb") as got, open(at("printed.expected"), "rb") as expected:
                    return got.read() == expected.read()
            cases.append(Case(f"printer stream of {args.printer_mib} MiB of text to a stand-in line printer "
                              "file, against cat of the printer's bytes", print_run, print_cat, printed_matches))

        run_pairs(cases, args.pairs)

        print(f"{args.size_mib} MiB from the page cache to a new file, {args.pairs} pairs, "
              f"each job against cat of the same bytes in turn")
        print(f"cipher kernel: {kernel_of(helper)}")
        print(f"  {'job':34s} {'median':>8s} {'cat':>8s}   ratio to cat (lowest-highest)  output right")
        wrong = []
        for case in cases:
            right = case.check()
            if not right:
                wrong.append(case.name)
            name = case.name if len(case.name) <= 34 else "printer stream (below)"
            ratio = f"{statistics.median(case.ratios):.2f} ({min(case.ratios):.2f}-{max(case.ratios):.2f})"
            print(f"  {name:34s} {statistics.median(case.times):7.3f}s {statistics.median(case.cat_times):7.3f}s"
                  f"   {ratio:30s} {'yes' if right else 'NO'}")
        if printing:
            print(f"  (printer stream: {cases[-1].name})")
        else:
            print("  (no printer case: bench_helper not built)")
        encode_42 = statistics.median(cases[0].times)
        tr_median = statistics.median(next(c for c in cases if c.name.startswith("tr")).times)
        print(f"  tr / kestralin (encode, seed {TR_SEED}) = {tr_median / encode_42:.2f}")

        job_keys = f" 1\nin.bin\n\n{TR_SEED}\nout.enc\n\n\n3\n".encode()
        memory = peak_memory_kib([program], job_keys, work)
        print(f"  kestralin peak memory: {memory / 1024:.1f} MiB" if memory else "  (install GNU time for the peak memory)")

        sizes = (1, 64)
        counts = []
        for size in sizes:
            make_input(at(f"in{size}.bin"), size << 20)
            counts.append(pty_bytes(program, work, f"in{size}.bin"))
        print(f"bytes sent to the terminal: {counts[0]} for {sizes[0]} MiB, {counts[1]} for {sizes[1]} MiB "
              f"(ratio {counts[1] / counts[0]:.2f})")
        if wrong:
            sys.exit("wrong output: " + "; ".join(wrong))


if __name__ == "__main__":
    main()
