#!/usr/bin/env bash
# findtool replace against `sed -i` on one file with many hits, each
# replaced by a longer text: the time must grow with the hits, not with
# their square.
#
#   bench/base/run-replace-hits.sh [BUILD_DIR] [RUNS] [HITS...]
#
# HITS default to 100000 200000 400000. Each file has one hit per line; the
# two outputs must be byte-identical. Prints the median wall times, their
# ratio and findtool's peak memory.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 200000 400000)
tool=$(realpath "$build/bench/findtool")
export LC_ALL=C.UTF-8
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package: time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/coffer-replace-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

for hits in "${counts[@]}"; do
    awk -v n="$hits" 'BEGIN { for (i = 0; i < n; i++) printf "line %d has lorem in it, é\n", i }' >"$work/source"
    : >"$work/a"; : >"$work/b"; : >"$work/m"
    for _ in $(seq "$runs"); do
        mkdir -p "$work/ours" "$work/theirs"
        cp "$work/source" "$work/ours/f.txt"; cp "$work/source" "$work/theirs/f.txt"
        /usr/bin/time -f '%e %M' -o "$work/time" "$tool" replace "$work/ours" lorem Lorem-Ipsum >"$work/out" 2>/dev/null
        read -r seconds kb <"$work/time"
        echo "$seconds" >>"$work/a"; echo "$kb" >>"$work/m"
        grep -qx "$hits replaced in 1 files" "$work/out" \
            || { echo "findtool said: $(cat "$work/out")" >&2; exit 1; }
        /usr/bin/time -f %e -o "$work/time" sed -i "s/lorem/Lorem-Ipsum/g" "$work/theirs/f.txt"
        cat "$work/time" >>"$work/b"
        cmp -s "$work/ours/f.txt" "$work/theirs/f.txt" || { echo "$hits: findtool and sed outputs differ" >&2; exit 1; }
    done
    a=$(median <"$work/a"); b=$(median <"$work/b"); m=$(median <"$work/m")
    printf '%7s hits  findtool %6ss (%s KB peak)  sed -i %6ss  ratio %s\n' "$hits" "$a" "$m" "$b" "$(ratio "$a" "$b")"
done
