#!/usr/bin/env bash
# What the archive document adds to a whole extraction: docextract (the
# document with recording ports: job, staging folder, move out, progress on
# its way to the sheet) against arctool extract (the engine alone), in turn,
# on the same archives, each into a fresh folder.
#
#   bench/document/run.sh [BUILD_DIR] [RUNS] ARCHIVE...
#
# Prints each command's median wall time and the ratio of the medians.
set -euo pipefail

build=${1:-build}
runs=${2:-7}
shift 2 || true
[ $# -gt 0 ] || { echo "usage: bench/document/run.sh BUILD_DIR RUNS ARCHIVE..." >&2; exit 2; }
bench=$(realpath "$build/bench")
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package: time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/coffer-document-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One timed run into an empty folder; prints its wall seconds.
timed() {
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f %e -o "$work/time" "$@" "$work/out" >/dev/null
    cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for archive in "$@"; do
    archive=$(realpath "$archive")
    : >"$work/doc"; : >"$work/eng"
    timed "$bench/docextract" "$archive" >/dev/null # warm-up
    for _ in $(seq "$runs"); do
        timed "$bench/docextract" "$archive" >>"$work/doc"
        timed "$bench/arctool" extract "$archive" >>"$work/eng"
    done
    doc=$(median <"$work/doc"); eng=$(median <"$work/eng")
    printf '%s: document %ss, engine %ss, ratio %s\n' "$(basename "$archive")" "$doc" "$eng" \
        "$(awk -v a="$doc" -v b="$eng" 'BEGIN { printf "%.3f", a / b }')"
done
