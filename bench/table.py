#!/usr/bin/env python3
"""Runs every benchmark given and prints one table of the figures they report (bench/README.md).

    bench/table.py [-v] BENCHMARK...

-v passes each benchmark's own words through as it runs. A figure's name begins with its group;
a group no benchmark reported gets a row that says so. Exits non-zero when a benchmark failed
(its exit status) or a figure could not be measured; a missed goal is shown, not an error.
"""
import subprocess
import sys

# The groups the table must show, in the order of the figures' names.
GROUPS = ["routing", "check value", "terminal receive", "CAN table", "HEX read", "chip map",
          "programming", "stream display", "power monitor", "start-up"]


def run(path, verbose):
    figures = []
    process = subprocess.Popen([path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
    for line in process.stdout:
        if line.startswith("FIGURE\t"):
            fields = line.rstrip("\n").split("\t")[1:]
            if len(fields) == 5:
                figures.append(fields)
        elif verbose:
            sys.stdout.write("  " + line)
    return process.wait(), figures


def verdict(value, goal, ratio):
    if value == "FAILED":
        return "FAILED"
    if goal == "-":
        return ""
    r = float(ratio)
    return "met" if (r <= 1 if goal.startswith("<=") else r >= 1) else "MISSED"


def main(argv):
    verbose = "-v" in argv
    paths = [a for a in argv if a != "-v"]
    rows, bad = [], False
    for path in paths:
        name = path.rsplit("/", 1)[-1]
        if verbose:
            print("== " + name, flush=True)
        status, figures = run(path, verbose)
        if not figures:
            rows.append([name, "(no figure)", "", "", "", "", "FAILED" if status else ""])
        for fig, value, unit, goal, ratio in figures:
            v = verdict(value, goal, ratio)
            rows.append([name, fig, value, unit, goal, ratio, v])
            bad = bad or v == "FAILED"
        bad = bad or status != 0
        if status != 0:
            rows.append([name, "(exit status %d)" % status, "", "", "", "", "FAILED"])
    for group in GROUPS:
        if not any(r[1].startswith(group) for r in rows):
            rows.append(["(none)", group + ": no benchmark reports it", "", "", "", "", "NOT MEASURED"])
    header = ["benchmark", "figure", "value", "unit", "goal", "ratio", ""]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(c.rjust(w) if i in (2, 5) else c.ljust(w) for i, (c, w) in enumerate(zip(r, widths)))
    print(line(header).rstrip())
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r).rstrip())
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
