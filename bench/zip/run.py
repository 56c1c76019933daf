#!/usr/bin/env python3
"""Zip benchmarks, run by hand (never a test): builds a corpus of a few
hundred MB in a scratch folder and compares median wall time and peak memory
of arctool with unzip, zip and 7zz.

Writing is measured in alternated rounds (each tool once per round, each
round starting with the next tool, so a busy moment of the machine hits
them all alike): arctool on every core, on one (COFFER_THREADS=1), an
optional baseline arctool (another build, on its default), and zip -r -6,
with the size of each result.

    bench/zip/run.py [--build BUILD_DIR] [--runs N] [--scratch DIR]
                     [--baseline ARCTOOL] [--write-only]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def make_corpus(folder):
    """Many small text files, some large binaries, one incompressible file."""
    rng = random.Random(42)
    words = "archive coffer folder entry deflate window browser extract password encoding " \
            "listing preview column size date permission stream buffer header".split()
    texts = os.path.join(folder, "texts")
    for d in range(20):
        os.makedirs(os.path.join(texts, f"d{d:02}"), exist_ok=True)
        for f in range(150):
            line_count = rng.randint(20, 400)
            with open(os.path.join(texts, f"d{d:02}", f"f{f:03}.txt"), "w") as out:
                for _ in range(line_count):
                    out.write(" ".join(rng.choice(words) for _ in range(12)) + "\n")
    binaries = os.path.join(folder, "binaries")
    os.makedirs(binaries)
    budget = 150 << 20
    libs = sorted((os.path.getsize(p), p) for p in
                  (os.path.join("/usr/lib/x86_64-linux-gnu", n) for n in os.listdir("/usr/lib/x86_64-linux-gnu"))
                  if os.path.isfile(p) and not os.path.islink(p))
    for size, path in reversed(libs):
        if size > budget:
            continue
        shutil.copy(path, binaries)
        budget -= size
        if budget < (1 << 20):
            break
    with open(os.path.join(folder, "random.bin"), "wb") as out:
        out.write(os.urandom(100 << 20))


def make_many_entries(folder, count):
    for i in range(count):
        sub = os.path.join(folder, f"d{i // 1000:03}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"e{i:06}.txt"), "w") as out:
            out.write(str(i))


def measure(label, command, runs, cwd, before=None):
    """Median wall seconds and peak RSS (MiB) over runs."""
    times, peaks = [], []
    for _ in range(runs):
        if before:
            before()
        result = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            print(f"{label}: failed ({result.returncode}): {result.stderr.strip()[-300:]}")
            return None
        wall, rss = result.stderr.strip().splitlines()[-1].split()
        times.append(float(wall))
        peaks.append(int(rss) / 1024)
    row = (label, statistics.median(times), max(peaks))
    print(f"| {label} | {row[1]:.2f} s | {row[2]:.0f} MiB |", flush=True)
    return row


def measure_alternated(rows, runs, cwd):
    """rows: (label, command, extra environment, output file). Each round runs
    every row once; prints the median wall time, the peak RSS and the
    result's size, and both against the last row's."""
    walls = {row[0]: [] for row in rows}
    peaks = {row[0]: [] for row in rows}
    sizes = {}
    for round_ in range(runs):
        # Each round starts with another row: none always follows the
        # busiest one.
        for label, command, extra, output in rows[round_ % len(rows):] + rows[:round_ % len(rows)]:
            if os.path.exists(output):
                os.remove(output)
            start = time.perf_counter()
            result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd,
                                    env={**os.environ, **extra}, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            walls[label].append(time.perf_counter() - start)
            if result.returncode != 0:
                print(f"{label}: failed ({result.returncode}): {result.stderr.strip()[-300:]}")
                return
            peaks[label].append(int(result.stderr.strip().splitlines()[-1]) / 1024)
            sizes[label] = os.path.getsize(output)
    reference = rows[-1][0]
    ref_wall = statistics.median(walls[reference])
    print(f"| write a zip ({runs} alternated runs) | median | × {reference} | size | × {reference} | peak memory |")
    print("|---|---|---|---|---|---|")
    for label, *_ in rows:
        wall = statistics.median(walls[label])
        print(f"| {label} | {wall:.2f} s | {wall / ref_wall:.2f} | {sizes[label] / (1 << 20):.1f} MiB | "
              f"{sizes[label] / sizes[reference]:.4f} | {max(peaks[label]):.0f} MiB |", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--baseline", default=None, help="another arctool to write with, e.g. the main branch's")
    parser.add_argument("--write-only", action="store_true")
    args = parser.parse_args()
    arctool = os.path.join(args.build, "bench", "arctool")
    scratch = tempfile.mkdtemp(prefix="coffer-bench-zip-", dir=args.scratch)
    try:
        corpus = os.path.join(scratch, "corpus")
        make_corpus(corpus)
        print(f"corpus: {subprocess.run(['du', '-sh', corpus], capture_output=True, text=True).stdout.split()[0]}")
        out = os.path.join(scratch, "out")

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)

        print(f"cores: {os.cpu_count()}\n")
        rows = [("arctool zip", [arctool, "zip", "a.zip", "corpus"], {}, os.path.join(scratch, "a.zip")),
                ("arctool zip, COFFER_THREADS=1", [arctool, "zip", "a1.zip", "corpus"], {"COFFER_THREADS": "1"},
                 os.path.join(scratch, "a1.zip"))]
        if args.baseline:
            rows.append(("baseline arctool zip", [args.baseline, "zip", "b.zip", "corpus"], {},
                         os.path.join(scratch, "b.zip")))
        rows.append(("zip -r -6 -q", ["zip", "-r", "-6", "-q", "z.zip", "corpus"], {}, os.path.join(scratch, "z.zip")))
        measure_alternated(rows, args.runs, scratch)
        if args.write_only:
            return 0

        print("\n| extract a deflate zip | median | peak memory |\n|---|---|---|")
        zipped = os.path.join(scratch, "z.zip")
        measure("arctool extract", [arctool, "extract", zipped, out], args.runs, scratch, clean)
        measure("unzip -q", ["unzip", "-q", zipped, "-d", out], args.runs, scratch, clean)
        measure("7zz x -mmt1", ["7zz", "x", "-mmt1", "-y", f"-o{out}", zipped], args.runs, scratch, clean)

        print("\n| extract an AES-256 zip | median | peak memory |\n|---|---|---|")
        aes = os.path.join(scratch, "aes.zip")
        subprocess.run(["7zz", "a", "-tzip", "-mem=AES256", "-psecret", "-mmt1", aes, "corpus"], cwd=scratch,
                       stdout=subprocess.DEVNULL, check=True)
        measure("arctool extract --password", [arctool, "extract", aes, out, "--password", "secret"], args.runs,
                scratch, clean)
        measure("7zz x -mmt1 -p", ["7zz", "x", "-mmt1", "-y", "-psecret", f"-o{out}", aes], args.runs, scratch, clean)

        print("\n| list a zip of 100,000 entries | median | peak memory |\n|---|---|---|")
        many = os.path.join(scratch, "many")
        make_many_entries(many, 100000)
        many_zip = os.path.join(scratch, "many.zip")
        subprocess.run(["zip", "-r", "-q", "-0", many_zip, "many"], cwd=scratch, check=True)
        measure("arctool list", [arctool, "list", many_zip], args.runs, scratch)
        measure("unzip -l", ["unzip", "-l", many_zip], args.runs, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
