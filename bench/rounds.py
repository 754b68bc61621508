#!/usr/bin/python3
"""Times commands in rounds: each round runs every command once, in turn.

Block-ordered runs (all of one command, then all of the next) let a drift of the machine's
speed, which a shared or virtual machine has over seconds, fall on one command only. Here each
round compares the commands under the same conditions, so the ratio of every command to the
first is taken round by round; its median and quartiles are reported.

Usage: bench/rounds.py [--runs N] [--warmup N] LABEL=COMMAND...   (RUNS sets the default runs)
The first command is the one the others are compared with. Standard output and error of the
commands are discarded; a command that fails stops the run.
"""
import argparse
import os
import shlex
import statistics
import sys
import time


def run(argv, devnull):
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                        (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"rounds.py: failed ({status}): {shlex.join(argv)}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "20")))
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("commands", nargs="+", metavar="LABEL=COMMAND")
    args = parser.parse_args()
    labels, argvs = [], []
    for arg in args.commands:
        label, sep, command = arg.partition("=")
        if not sep or not command:
            sys.exit(f"rounds.py: expected LABEL=COMMAND, got {arg!r}")
        labels.append(label)
        argvs.append(shlex.split(command))

    devnull = os.open(os.devnull, os.O_WRONLY)
    for _ in range(args.warmup):
        for argv in argvs:
            run(argv, devnull)
    times = [[] for _ in argvs]
    for _ in range(args.runs):
        for i, argv in enumerate(argvs):
            times[i].append(run(argv, devnull))

    width = max(len(label) for label in labels)
    for label, t in zip(labels, times):
        ratios = [a / b for a, b in zip(t, times[0])]
        low, _, high = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else (ratios * 3)
        line = (f"{label:<{width}}  median {statistics.median(t) * 1000:7.1f} ms  "
                f"mean {statistics.mean(t) * 1000:7.1f} ± "
                f"{(statistics.stdev(t) if len(t) > 1 else 0) * 1000:5.1f} ms")
        if t is not times[0]:
            line += (f"  ratio {statistics.median(ratios):.2f} "
                     f"(quartiles {low:.2f}-{high:.2f})")
        print(line)


if __name__ == "__main__":
    main()
