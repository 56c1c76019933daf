#!/bin/sh
# The tree copier against `cp -a` and the file list against `find | wc -l`,
# on one file system with a warm cache: medians of 5 alternated runs. The
# list walks links to folders too; the tree's links all lead inside it, so
# both count the same paths.
#
#   bench/base/run.sh BUILD_DIR WORK_DIR
#
# WORK_DIR (on the file system to measure) gets the generated tree once and
# a destination per run. Wall seconds and peak RSS come from /usr/bin/time.
set -eu
build=$1
work=$2
basetool=$build/bench/basetool
here=$(dirname "$0")
[ -d "$work/tree" ] || python3 "$here/make-tree.py" "$work/tree"
# Warm the cache: read every byte once.
tar cf - -C "$work" tree | cat >/dev/null

timed() { # label command...
    label=$1; shift
    rm -rf "$work/dest"; mkdir "$work/dest"; sync
    /usr/bin/time -f "$label %e %M" -a -o "$work/times" "$@" >/dev/null
}

rm -f "$work/times"
for run in 1 2 3 4 5; do
    timed basetool-copy "$basetool" copy "$work/tree" "$work/dest"
    timed cp-a cp -a "$work/tree" "$work/dest/"
done
diff -r --no-dereference "$work/tree" "$work/dest/tree" && echo "last copy identical"
rm -rf "$work/dest"
for run in 1 2 3 4 5; do
    /usr/bin/time -f "basetool-list %e %M" -a -o "$work/times" "$basetool" list "$work/tree" >"$work/list-count"
    /usr/bin/time -f "find-wc %e %M" -a -o "$work/times" sh -c "find '$work/tree' | wc -l" >"$work/find-count"
done
echo "paths: basetool $(cat "$work/list-count"), find $(cat "$work/find-count")"
python3 - "$work/times" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    label, seconds, rss = line.split()
    runs.setdefault(label, []).append((float(seconds), int(rss)))
for label, values in runs.items():
    print(f"{label:14} median {statistics.median(v[0] for v in values):7.3f} s"
          f"  peak RSS {max(v[1] for v in values) / 1024:7.1f} MiB  runs {[v[0] for v in values]}")
PY
