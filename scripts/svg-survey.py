#!/usr/bin/env python3
"""Runs `orvexprint stats` on drawings made elsewhere and tells what became of them.

    scripts/svg-survey.py [--program PATH] [--list FILE] [DRAWING...]

For every drawing (given as arguments, or one path a line in --list FILE) it
runs the command-line tool of the release build on it, alone, with settings
of its own (a fresh settings file in a temporary folder, so nobody's
settings change the outcome), and records whether it is cut or refused, the
warnings it gets, the wall time and the peak memory. It prints one line per
drawing, then the refusals and the warnings grouped by their message (the
file name and the figures in them taken out), and the slowest and the most
memory-hungry drawings.

Build the program first: cmake --preset release && cmake --build build/release --target orvexprint
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "release", "cli", "orvexprint")
TIMEOUT_SECONDS = 120


def run_measured(program, drawing, settings):
    """One stats run: (exit status, stderr, wall seconds, CPU seconds, peak resident MB), the
    child's own CPU time and memory from wait4 (on a busy machine wall time says little)."""
    started = time.monotonic()
    with tempfile.TemporaryFile() as err_file:
        child = subprocess.Popen([program, "stats", "--input", drawing, "--settings", settings],
                                 stdout=subprocess.DEVNULL, stderr=err_file)
        deadline = started + TIMEOUT_SECONDS
        timed_out = False
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid == child.pid:
                break
            if time.monotonic() > deadline:
                child.kill()
                timed_out = True
                pid, status, usage = os.wait4(child.pid, 0)
                break
            time.sleep(0.01)
        seconds = time.monotonic() - started
        child.returncode = os.waitstatus_to_exitcode(status)
        err_file.seek(0)
        err = err_file.read().decode("utf-8", "replace")
    if timed_out:
        err += "\nsurvey: timed out after %d s\n" % TIMEOUT_SECONDS
    return child.returncode, err, seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def generalise(line, drawing):
    """A message without the drawing's name, its quoted parts and its figures."""
    line = line.replace('"' + drawing + '"', "FILE").replace(drawing, "FILE")
    line = re.sub(r"^orvexprint stats: ", "", line)
    line = re.sub(r"^(warning: )?(SVG file |vertex file )?FILE: ", r"\1", line)
    line = re.sub(r'"[^"]*"( \([^)]*\))?', '"..."', line)
    line = re.sub(r"\d+(\.\d+)?", "N", line)
    # What the renderer or the importer names after a colon differs per
    # drawing; the kind of message is what is grouped.
    for head in ("the drawing may not be cut as drawn; the SVG renderer says:",
                 "text is cut as outlines", "not cut as drawn:"):
        at = line.find(head)
        if at >= 0:
            return line[:at + len(head)] + " ..."
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM, help="the orvexprint to run")
    parser.add_argument("--list", help="a file naming one drawing a line")
    parser.add_argument("drawings", nargs="*")
    args = parser.parse_args()
    drawings = list(args.drawings)
    if args.list:
        with open(args.list, encoding="utf-8") as names:
            drawings += [n.strip() for n in names if n.strip() and not n.startswith("#")]
    if not drawings:
        parser.error("no drawings given")
    if not os.access(args.program, os.X_OK):
        sys.exit("svg-survey: %s is not a program; build the release build first" % args.program)

    results = []
    with tempfile.TemporaryDirectory() as folder:
        for drawing in drawings:
            settings = os.path.join(folder, "settings.ini")
            if os.path.exists(settings):
                os.remove(settings)
            status, err, seconds, cpu, peak = run_measured(args.program, drawing, settings)
            lines = [l for l in err.splitlines() if l.strip()]
            errors = [l for l in lines if ": error: " in l or l.startswith("survey:")]
            if status != 0 and not errors:
                errors = lines[-1:] or ["exit status %d" % status]
            warnings = [l for l in lines if ": warning: " in l]
            results.append((drawing, status, errors, warnings, seconds, peak, cpu))
            print("%-4s %6.2f s (CPU %5.2f s) %7.1f MB %6.0f KB  %s%s" % (
                "cut" if status == 0 else "REF", seconds, cpu, peak, os.path.getsize(drawing) / 1024.0, drawing,
                "" if status == 0 else "\n       " + (errors[0] if errors else "")), flush=True)

    cut = [r for r in results if r[1] == 0]
    refused = [r for r in results if r[1] != 0]
    print("\n%d drawings: %d cut, %d refused" % (len(results), len(cut), len(refused)))

    def grouped(title, rows, pick):
        groups = collections.Counter()
        for drawing, *rest in rows:
            for message in set(generalise(l, drawing) for l in pick((drawing, *rest))):
                groups[message] += 1
        if groups:
            print("\n" + title)
            for message, count in groups.most_common():
                print("%4d  %s" % (count, message))

    grouped("Refused, by message:", refused, lambda r: r[2][:1])
    grouped("Warnings (drawings that got each):", results, lambda r: r[3])

    def row(r):
        return "  %6.2f s (CPU %5.2f s) %7.1f MB  %s" % (r[4], r[6], r[5], r[0])

    print("\nSlowest (CPU):")
    for r in sorted(results, key=lambda r: -r[6])[:5]:
        print(row(r))
    print("Most memory:")
    for r in sorted(results, key=lambda r: -r[5])[:5]:
        print(row(r))
    largest = max(results, key=lambda r: os.path.getsize(r[0]))
    print("Largest file (%.0f KB, %s):" % (os.path.getsize(largest[0]) / 1024.0,
                                            "cut" if largest[1] == 0 else "refused"))
    print(row(largest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
