#!/usr/bin/env python3
"""Zip extraction benchmark, run by hand (never a test): median wall time and
peak memory of `arctool extract` (a worker per core, and COFFER_THREADS=1)
against `unzip -q`, and of COFFER_THREADS=1 against a baseline arctool, so a
single worker is seen not to have become slower.

    bench/zip/extract.py [--build BUILD_DIR] [--baseline ARCTOOL] [--runs N]
                         [--zip ARCHIVE] [--cache DIR] [--scratch DIR]

Without --zip it extracts a corpus zip made by `zip -r -6` from generated
files (many small texts in folders, mid-sized libraries, a few large
files), kept in --cache (default ~/.cache/coffer-bench) for later runs.
Every command runs --runs times (default 5), the commands alternating, into
a fresh folder each time; the trees arctool and unzip leave are compared
once at the end.
"""
import argparse
import filecmp
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Bump when the corpus changes, so a cached zip is not taken for the new one.
CORPUS_VERSION = 1


def make_corpus(folder):
    rng = random.Random(1905)
    words = ("archive coffer folder entry deflate window browser extract password encoding listing "
             "preview column size date permission stream buffer header worker core inflate").split()
    for d in range(40):
        sub = os.path.join(folder, "texts", f"d{d:02}")
        os.makedirs(sub)
        for f in range(100):
            with open(os.path.join(sub, f"f{f:03}.txt"), "w") as out:
                for _ in range(rng.randint(10, 300)):
                    out.write(" ".join(rng.choice(words) for _ in range(10)) + "\n")
    libraries = os.path.join(folder, "libraries")
    os.makedirs(libraries)
    lib = "/usr/lib/x86_64-linux-gnu"
    candidates = sorted(p for p in (os.path.join(lib, n) for n in os.listdir(lib))
                        if os.path.isfile(p) and not os.path.islink(p) and 100_000 <= os.path.getsize(p) <= 3_000_000)
    budget = 80 << 20
    for path in rng.sample(candidates, len(candidates)):
        if budget <= 0:
            break
        shutil.copy(path, libraries)
        budget -= os.path.getsize(path)
    large = os.path.join(folder, "large")
    os.makedirs(large)
    with open(os.path.join(large, "log.txt"), "w") as out:
        for i in range(600_000):
            out.write(f"{i:08} {rng.choice(words)} {rng.choice(words)} {rng.randint(0, 1 << 30)}\n")
    with open(os.path.join(large, "random.bin"), "wb") as out:
        out.write(rng.randbytes(30 << 20))


def corpus_zip(cache):
    archive = os.path.join(cache, f"extract-corpus-{CORPUS_VERSION}.zip")
    if os.path.exists(archive):
        return archive
    os.makedirs(cache, exist_ok=True)
    work = tempfile.mkdtemp(prefix="corpus-", dir=cache)
    try:
        make_corpus(os.path.join(work, "corpus"))
        subprocess.run(["zip", "-r", "-6", "-q", os.path.join(work, "corpus.zip"), "corpus"], cwd=work, check=True)
        os.replace(os.path.join(work, "corpus.zip"), archive)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return archive


def run_once(command, environment, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    result = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed ({result.returncode}): {result.stderr.strip()[-300:]}")
    wall, rss = result.stderr.strip().splitlines()[-1].split()
    return float(wall), int(rss) / 1024


def trees_match(left, right):
    """The same names, and the same bytes in every file."""
    comparison = filecmp.dircmp(left, right)
    if comparison.left_only or comparison.right_only or comparison.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(left, right, comparison.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(trees_match(os.path.join(left, d), os.path.join(right, d)) for d in comparison.common_dirs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--baseline", help="an earlier arctool to hold a single worker against")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--zip", help="an archive to extract instead of the corpus")
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/coffer-bench"))
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()

    archive = args.zip or corpus_zip(args.cache)
    arctool = os.path.join(args.build, "bench", "arctool")
    cores = os.cpu_count() or 1
    many = dict(os.environ)
    many.pop("COFFER_THREADS", None)
    one = dict(os.environ, COFFER_THREADS="1")
    scratch = tempfile.mkdtemp(prefix="coffer-bench-extract-", dir=args.scratch)
    commands = {
        f"arctool extract ({cores} workers)": ([arctool, "extract", archive], many),
        "arctool extract (COFFER_THREADS=1)": ([arctool, "extract", archive], one),
        "unzip -q": (["unzip", "-q", archive, "-d"], many),
    }
    if args.baseline:
        commands["baseline arctool extract (COFFER_THREADS=1)"] = ([args.baseline, "extract", archive], one)

    listing = subprocess.run(["unzip", "-Z", "-t", archive], capture_output=True, text=True).stdout.strip()
    print(f"archive: {archive} ({os.path.getsize(archive) >> 20} MiB; {listing})")
    print(f"{args.runs} runs of each, alternating; {cores} cores\n")
    times = {label: [] for label in commands}
    peaks = {label: [] for label in commands}
    try:
        for _ in range(args.runs):
            for label, (command, environment) in commands.items():
                out = os.path.join(scratch, "out")
                wall, peak = run_once(command + [out], environment, out)
                times[label].append(wall)
                peaks[label].append(peak)

        print("| extract | median wall | peak memory |\n|---|---|---|")
        for label in commands:
            print(f"| {label} | {statistics.median(times[label]):.3f} s | {max(peaks[label]):.1f} MiB |")

        unzip = statistics.median(times["unzip -q"])
        parallel = f"arctool extract ({cores} workers)"
        ratio = statistics.median(times[parallel]) / unzip
        print(f"\n{parallel} / unzip: {ratio:.2f} (target at most 0.5)")
        budget = 64 + 8 * cores
        print(f"peak memory with {cores} workers: {max(peaks[parallel]):.1f} MiB (target under {budget} MiB)")
        if args.baseline:
            single = statistics.median(times["arctool extract (COFFER_THREADS=1)"])
            before = statistics.median(times["baseline arctool extract (COFFER_THREADS=1)"])
            print(f"one worker / baseline: {single / before:.2f}")

        ours, theirs = os.path.join(scratch, "ours"), os.path.join(scratch, "theirs")
        run_once([arctool, "extract", archive, ours], many, ours)
        run_once(["unzip", "-q", archive, "-d", theirs], many, theirs)
        print(f"arctool and unzip leave the same files: {trees_match(ours, theirs)}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
