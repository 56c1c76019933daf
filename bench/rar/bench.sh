#!/usr/bin/env bash
# Extraction speed of the rar reader against the rar tool's own extraction,
# on a corpus of about 300 MB: many small text files, some large binaries and
# one incompressible file. Archived three times: as rar makes it by default,
# solid, and without quick-open data (-qo-). A solid archive is decoded by one
# reader, the others by several at once; on an archive with quick-open data
# the library re-reads its copy of the headers after every decoded entry,
# which the third archive sets apart.
#
#   bench/rar/bench.sh [BUILD_DIR] [RUNS] [BASELINE_ARCTOOL]
#
# Prints, per archive and command, the median wall time and the median peak
# resident size over RUNS runs (default 5). BASELINE_ARCTOOL, another build's
# arctool (of the main branch, say), is timed on the same archives for a
# before-and-after comparison. Run by hand; needs rar, python3 and
# /usr/bin/time.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
arctool=$(realpath "$build/bench/arctool")
baseline=${3:+$(realpath "$3")}
for tool in rar python3 /usr/bin/time "$arctool" ${baseline:+"$baseline"}; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rarbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus"
mkdir -p "$corpus"

echo "building the corpus in $work"
python3 - "$corpus" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10))) for _ in range(5000)]
# Many small text files: 24,000 files of 1 to 7 KB in 240 folders.
for i in range(24000):
    folder = os.path.join(root, 'text', f'd{i % 240:03}')
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(1000, 7000)
    text, length = [], 0
    while length < size:
        line = ' '.join(rng.choice(words) for _ in range(12)) + '\n'
        text.append(line)
        length += len(line)
    with open(os.path.join(folder, f'f{i}.txt'), 'w') as out:
        out.write(''.join(text))
EOF
# Large binaries: the system's own programs and libraries, 40 MB each.
mkdir -p "$corpus/bin"
for i in 1 2 3 4; do
    find /usr/bin /usr/lib -type f -size +100k 2>/dev/null | sort | sed -n "$((i * 7)),\$p" |
        xargs cat 2>/dev/null | head -c 40000000 > "$corpus/bin/blob$i.bin" || true
done
head -c 50000000 /dev/urandom > "$corpus/random.bin"
du -sh "$corpus"

echo "archiving (normal, solid, without quick-open data)"
(cd "$corpus" && rar a -idq -r "$work/normal.rar" . && rar a -idq -r -s "$work/solid.rar" . &&
    rar a -idq -r -qo- "$work/noquickopen.rar" .)
ls -l "$work"/*.rar

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times the commands held in the named arrays RUNS times each, taking turns
# and starting each round with the next one: the deletion of one command's
# output still goes on in the background when the next starts, and this way
# each follows each as often.
measure() {
    local -A times=() sizes=()
    local names=("$@") name seconds kilobytes round turn
    for ((round = 0; round < runs; round++)); do
        for ((turn = 0; turn < $#; turn++)); do
            name=${names[(round + turn) % $#]}
            local command="${name}[@]"
            rm -rf "$work/out"
            mkdir -p "$work/out"
            sync
            /usr/bin/time -f "%e %M" -o "$work/time.txt" "${!command}" >/dev/null
            read -r seconds kilobytes < "$work/time.txt"
            times[$name]+="$seconds "
            sizes[$name]+="$kilobytes "
        done
    done
    for name in "$@"; do
        printf '%-28s %8.2f s %10d KB   (runs: %s s)\n' "${label[$name]}" \
            "$(printf '%s\n' ${times[$name]} | median)" "$(printf '%s\n' ${sizes[$name]} | median)" "${times[$name]% }"
    done
}

declare -A label=([rar_x]="rar x" [ours]="arctool extract" [base]="baseline arctool extract")
for kind in normal solid noquickopen; do
    archive="$work/$kind.rar"
    echo "== $kind ($runs runs each; median wall time, median peak RSS)"
    rar_x=(rar x -idq -y "$archive" "$work/out/")
    ours=("$arctool" extract "$archive" "$work/out")
    base=("${baseline:-}" extract "$archive" "$work/out")
    measure rar_x ours ${baseline:+base}
    # The check that both wrote the same tree, once.
    rm -rf "$work/out" "$work/ref" && mkdir -p "$work/out" "$work/ref"
    rar x -idq -y "$archive" "$work/ref/" && "$arctool" extract "$archive" "$work/out"
    diff -r "$work/ref" "$work/out" >/dev/null && echo "same output" || echo "OUTPUTS DIFFER"
done
