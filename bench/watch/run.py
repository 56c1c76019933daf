#!/usr/bin/env python3
"""10,000 files made at full speed in a watched folder, 20 runs: the
watcher's calls, entries seen at its last call and the delay from the last
creation to it, beside inotifywait -m -e create (lines and delay).
Usage: bench/watch/run.py [BUILD_DIR]"""
import os, statistics, subprocess, sys, tempfile, time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
tool = os.path.join(build, "bench", "basetool")
COUNT, RUNS = 10000, 20


def ours():
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([tool, "watch", folder, str(COUNT)], capture_output=True, text=True).stdout.split()
        return int(out[1]), int(out[3]), float(out[5])


def inotifywait():
    with tempfile.TemporaryDirectory() as folder:
        proc = subprocess.Popen(["inotifywait", "-m", "-q", "-e", "create", "--format", "%f", folder],
                                stdout=subprocess.PIPE, text=True)
        time.sleep(0.3)  # inotifywait gives no readiness signal with -q
        for i in range(COUNT):
            os.close(os.open(os.path.join(folder, f"f{i}"), os.O_CREAT | os.O_WRONLY, 0o600))
        made = time.monotonic()
        lines = 0
        while lines < COUNT:
            if not proc.stdout.readline():
                break
            lines += 1
        delay = (time.monotonic() - made) * 1000
        proc.kill()
        proc.wait()
        return lines, delay


results = [ours() for _ in range(RUNS)]
lost = sum(1 for _, seen, _ in results if seen != COUNT)
print(f"watcher: {RUNS - lost} of {RUNS} runs saw all {COUNT}; calls median {statistics.median(r[0] for r in results)}, "
      f"delay median {statistics.median(r[2] for r in results):.2f} ms, max {max(r[2] for r in results):.2f} ms")
theirs = [inotifywait() for _ in range(RUNS)]
print(f"inotifywait: lines median {statistics.median(t[0] for t in theirs)}, "
      f"delay median {statistics.median(t[1] for t in theirs):.2f} ms, max {max(t[1] for t in theirs):.2f} ms")
