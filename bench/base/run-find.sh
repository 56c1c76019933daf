#!/usr/bin/env bash
# findtool's find and replace runs against grep and sed over the same tree.
#
#   bench/base/run-find.sh [BUILD_DIR] [RUNS] [TREE]
#
# TREE defaults to a fresh tree from make-text-tree.py (20,000 files, 100 MB).
# Find: hit totals must equal `grep -o … | wc -l`; prints the median wall
# times of findtool and of `grep -rc` and their ratio. Replace: findtool and
# `sed -i` each rewrite a copy of the tree; the copies must be
# byte-identical; prints both times and the ratio.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
tool=$(realpath "$build/bench/findtool")
here=$(dirname "$(realpath "$0")")
export LC_ALL=C.UTF-8
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package: time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/coffer-find-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=${3:-}
if [ -z "$tree" ]; then
    tree=$work/tree
    "$here/make-text-tree.py" "$tree"
fi

timed() {
    /usr/bin/time -f %e -o "$work/time" "$@" >"$work/out" 2>"$work/err"
    cat "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# find NAME FINDTOOL_ARGS... -- GREP_FLAGS PATTERN
find_case() {
    local name=$1; shift
    local args=()
    while [ "$1" != "--" ]; do args+=("$1"); shift; done
    shift
    local flags=$1 pattern=$2
    "$tool" find "$tree" "${args[@]}" >"$work/hits" 2>/dev/null
    grep -r "-o$flags" -- "$pattern" "$tree" | wc -l >"$work/grep-hits"
    local ours theirs
    ours=$(awk '{ print $1 }' "$work/hits"); theirs=$(cat "$work/grep-hits")
    [ "$ours" = "$theirs" ] || { echo "$name: findtool counted $ours, grep -o $theirs" >&2; exit 1; }
    : >"$work/a"; : >"$work/b"
    for _ in $(seq "$runs"); do
        timed "$tool" find "$tree" "${args[@]}" >>"$work/a"
        timed grep -r "-c$flags" -- "$pattern" "$tree" >>"$work/b" || true
    done
    local a b
    a=$(median <"$work/a"); b=$(median <"$work/b")
    printf '%-12s %8s hits  findtool %6ss  grep -rc%-2s %6ss  ratio %s\n' \
        "$name" "$ours" "$a" "$flags" "$b" "$(ratio "$a" "$b")"
}

find_case literal lorem -- F lorem
find_case ignore-case über --ignore-case -- Fi über
find_case regex '[A-Z][a-z]+ing' --regex -- P '[A-Z][a-z]+ing'

# replace NAME SED_SCRIPT SED_FLAGS FINDTOOL_ARGS...
replace_case() {
    local name=$1 script=$2 sedflags=$3; shift 3
    : >"$work/a"; : >"$work/b"
    for _ in $(seq "$runs"); do
        rm -rf "$work/ours" "$work/theirs"
        cp -a "$tree" "$work/ours"; cp -a "$tree" "$work/theirs"
        sync
        timed "$tool" replace "$work/ours" "$@" >>"$work/a"
        timed find "$work/theirs" -type f -exec sed $sedflags -i "$script" {} + >>"$work/b"
        diff -r "$work/ours" "$work/theirs" >/dev/null \
            || { echo "$name: findtool and sed outputs differ" >&2; exit 1; }
    done
    local a b
    a=$(median <"$work/a"); b=$(median <"$work/b")
    printf '%-12s identical    findtool %6ss  sed -i     %6ss  ratio %s\n' "$name" "$a" "$b" "$(ratio "$a" "$b")"
}

replace_case replace-lit 's/lorem/LOREM/g' '' lorem LOREM
replace_case replace-re 's/([0-9]+)-([0-9]+)/\2-\1/g' -E '([0-9]+)-([0-9]+)' '$2-$1' --regex
