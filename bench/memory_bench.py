#!/usr/bin/env python3
"""Peak memory of a whole scripted encode job of the program, its keys piped
in, as GNU time reports it: once with the keys alone, once with an endless
producer behind them, which must cost nothing more (the keyboard buffer is
bounded, the rest waits in the pipe). The job with the producer is exactly

    (printf ' 1\\nbig\\n\\n42\\nbig.enc\\n\\n\\n3\\n'; yes '') | kestralin

    bench/memory_bench.py [build/kestralin] [--size-mib 256] [--goal-mib 8]
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile

# Beside this script: the same input as the encode benchmark's.
from encode_bench import make_input

JOB = r"printf ' 1\nbig\n\n42\nbig.enc\n\n\n3\n'"


def peak_memory_kib(producer, program, cwd):
    """Peak resident memory of the program itself (not of the producer or
    the shell), and its exit status."""
    report = os.path.join(cwd, "time.out")
    command = f"({producer}) | /usr/bin/time -o {report} -f '%M %x' {shlex.quote(program)} > /dev/null"
    subprocess.run(["bash", "-c", command], cwd=cwd, check=False)
    with open(report) as lines:
        peak, status = lines.read().split()[-2:]
    return int(peak), int(status)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/kestralin")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--goal-mib", type=float, default=8)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time (/usr/bin/time) is needed for the peak memory")

    with tempfile.TemporaryDirectory(prefix="kestralin-bench-", dir=os.environ.get("BENCH_DIR")) as work:
        make_input(os.path.join(work, "big"), args.size_mib << 20)
        print(f"encode of {args.size_mib} MiB, keys piped in, peak memory (GNU time):")
        worst = 0
        for name, producer in (("keys alone", JOB), ("keys, then yes ''", f"{JOB}; yes ''")):
            peak, status = peak_memory_kib(producer, program, work)
            encoded = os.path.getsize(os.path.join(work, "big.enc"))
            os.unlink(os.path.join(work, "big.enc"))
            print(f"  {name:20s} {peak / 1024:6.1f} MiB  (exit status {status}, {encoded >> 20} MiB encoded)")
            if status != 0 or encoded != os.path.getsize(os.path.join(work, "big")):
                sys.exit(f"the job with {name} did not end as it should")
            worst = max(worst, peak)
        print(f"  goal: under {args.goal_mib:g} MiB")
        if worst >= args.goal_mib * 1024:
            sys.exit("over the goal")


if __name__ == "__main__":
    main()
