#!/usr/bin/env bash
# Extraction speed of the tar, gzip and bzip2 engines (through arctool)
# against GNU tar, over a corpus of about 300 MB built here: many small text
# files, a few large binaries and one incompressible file.
#
#   bench/tar/run.sh [BUILD_DIR] [RUNS] [BASELINE_BUILD_DIR]
#
# Prints the median wall time and the median peak RSS of each command. The
# engines read the tar inside as its stream is decoded; "arctool list" of a
# compressed archive is one decoding pass alone. With a baseline
# build folder (another branch's build, say), its arctool runs each command
# right after this one's, over the same corpus.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
arctool=$(realpath "$build/bench/arctool")
[ -x "$arctool" ] || { echo "no arctool in $build/bench" >&2; exit 2; }
baseline=
if [ -n "${3:-}" ]; then
    baseline=$(realpath "$3/bench/arctool")
    [ -x "$baseline" ] || { echo "no arctool in $3/bench" >&2; exit 2; }
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package: time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/coffer-tar-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"

echo "building the corpus in $work" >&2
python3 - "$corpus" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]
# Many small text files: about 120 MB in 24,000 files.
for d in range(120):
    folder = os.path.join(root, 'text', 'd%03d' % d)
    os.makedirs(folder)
    for f in range(200):
        size = rng.randint(1000, 9000)
        out = []
        total = 0
        while total < size:
            w = rng.choice(words)
            out.append(w)
            total += len(w) + 1
        with open(os.path.join(folder, 'f%03d.txt' % f), 'w') as fh:
            fh.write(' '.join(out))
PY
mkdir -p "$corpus/bin"
# Large binaries: the system's own libraries, joined into 40 MB pieces
# (head stops the pipe early, hence no pipefail here).
set +o pipefail
find /usr/lib /usr/bin -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null |
    head -c $((120 * 1024 * 1024)) | split -b $((40 * 1024 * 1024)) - "$corpus/bin/blob."
set -o pipefail
head -c $((60 * 1024 * 1024)) /dev/urandom > "$corpus/bin/random.bin"
du -sh "$corpus" >&2

echo "packing" >&2
tar -C "$work" -cf "$work/corpus.tar" corpus
gzip -c "$work/corpus.tar" > "$work/corpus.tar.gz"
bzip2 -c "$work/corpus.tar" > "$work/corpus.tar.bz2"
ls -l "$work"/corpus.tar* >&2

# measure LABEL COMMAND...: runs the command $runs times into an empty folder.
measure() {
    local label=$1
    shift
    local times=() rss=()
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/out"
        mkdir "$work/out"
        sync
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
        read -r t m < "$work/time.txt"
        times+=("$t")
        rss+=("$m")
    done
    local mt mr
    mt=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    mr=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    printf '%-34s %8.2f s %9.1f MB\n' "$label" "$mt" "$(awk "BEGIN { print $mr / 1024 }")"
}

# both LABEL ARGS...: this build's arctool, then the baseline's.
both() {
    local label=$1
    shift
    measure "$label" "$arctool" "$@"
    if [ -n "$baseline" ]; then
        measure "  baseline" "$baseline" "$@"
    fi
}

printf '%-34s %10s %12s\n' "command" "median" "peak RSS"
measure "tar -xf corpus.tar" tar -xf "$work/corpus.tar" -C "$work/out"
both "arctool extract corpus.tar" extract "$work/corpus.tar" "$work/out"
both "arctool list corpus.tar" list "$work/corpus.tar"
measure "tar -xzf corpus.tar.gz" tar -xzf "$work/corpus.tar.gz" -C "$work/out"
both "arctool extract corpus.tar.gz" extract "$work/corpus.tar.gz" "$work/out"
both "  of which: arctool list (gunzip)" list "$work/corpus.tar.gz"
measure "  gzip -dc > /dev/null" sh -c 'gzip -dc "$0" > /dev/null' "$work/corpus.tar.gz"
measure "tar -xjf corpus.tar.bz2" tar -xjf "$work/corpus.tar.bz2" -C "$work/out"
both "arctool extract corpus.tar.bz2" extract "$work/corpus.tar.bz2" "$work/out"
both "  of which: arctool list (bunzip2)" list "$work/corpus.tar.bz2"
measure "  bzip2 -dc > /dev/null" sh -c 'bzip2 -dc "$0" > /dev/null' "$work/corpus.tar.bz2"
