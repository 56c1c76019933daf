#!/usr/bin/env bash
# Extraction of many small files: two corpora of 30,000 text files in 100
# folders, one of 100 to 4,000 bytes a file ("small"), one of 10 to 600
# ("tiny"), each archived as rar, tar.gz, zip and 7z, extracted by arctool and
# by the formats' own tools (unrar x, GNU tar, unzip, 7zz), in turn.
#
#   bench/smallfiles/run.sh [BUILD_DIR] [RUNS] [BASELINE_ARCTOOL]
#
# Prints, per archive and command, the median wall time, the median CPU time
# (user + system) and the median peak resident size over RUNS runs (default
# 5), and the ratio of the medians to the peer's. Each run writes into a new
# folder, removed only after the round, so no deletion is timed. With
# SYSCALLS=1 it also counts the system calls per entry of each command once
# (strace -c -f). BASELINE_ARCTOOL, another build's arctool, is timed too.
# CORPORA="small" (or "tiny") measures one corpus only, KINDS="rar" (or any of
# rar, tar.gz, zip, 7z) one kind only. Run by hand; needs
# rar, unrar, zip, 7zz, unzip, python3 and /usr/bin/time (and strace for
# SYSCALLS=1).
set -euo pipefail

build=${1:-build}
runs=${2:-5}
arctool=$(realpath "$build/bench/arctool")
baseline=${3:+$(realpath "$3")}
here=$(dirname "$(realpath "$0")")
for tool in rar unrar zip 7zz unzip tar python3 /usr/bin/time "$arctool" ${baseline:+"$baseline"}; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
if [ "${SYSCALLS:-0}" = 1 ]; then
    command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/smallfiles.XXXXXX")
trap 'rm -rf "$work"' EXIT
entries=30000

corpora=(${CORPORA:-small tiny})
# The sizes of each corpus's files, smallest and largest.
declare -A sizes=([small]="100 4000" [tiny]="10 600")
for corpus in "${corpora[@]}"; do
    [ -n "${sizes[$corpus]:-}" ] || { echo "bench: no corpus $corpus" >&2; exit 1; }
    echo "building the $corpus corpus in $work"
    # shellcheck disable=SC2086
    python3 "$here/make-corpus.py" "$work/$corpus" "$entries" 100 ${sizes[$corpus]}
    (cd "$work/$corpus" && rar a -idq -r "$work/$corpus.rar" . && tar --sort=name -czf "$work/$corpus.tar.gz" . &&
        zip -qr "$work/$corpus.zip" . && 7zz a -bd -bso0 "$work/$corpus.7z" .)
    rm -rf "${work:?}/$corpus"
    ls -l "$work/$corpus".*
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The command named by a key, writing into the folder given.
command_for() {
    local key=$1 kind=$2 out=$3 archive="$work/$corpus.$2"
    case $key in
    peer)
        case $kind in
        rar) echo unrar x -idq -y "$archive" "$out/" ;;
        tar.gz) echo tar xzf "$archive" -C "$out" ;;
        zip) echo unzip -q "$archive" -d "$out" ;;
        7z) echo 7zz x -bd -bso0 "$archive" "-o$out" ;;
        esac ;;
    ours) echo "$arctool" extract "$archive" "$out" ;;
    base) echo "$baseline" extract "$archive" "$out" ;;
    esac
}

declare -A peer_name=([rar]="unrar x" [tar.gz]="tar xzf" [zip]="unzip" [7z]="7zz x")
keys=(ours peer ${baseline:+base})
for corpus in "${corpora[@]}"; do
    for kind in ${KINDS:-rar tar.gz zip 7z}; do
        declare -A wall=() cpu=() peak=()
        for ((round = 0; round < runs; round++)); do
            # Each command follows each as often, starting with the next each round.
            for ((turn = 0; turn < ${#keys[@]}; turn++)); do
                key=${keys[(round + turn) % ${#keys[@]}]}
                out="$work/out/$round-$key"
                mkdir -p "$out"
                sync
                # shellcheck disable=SC2046
                /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" $(command_for "$key" "$kind" "$out") >/dev/null
                read -r seconds user system kilobytes < "$work/time.txt"
                wall[$key]+="$seconds "
                cpu[$key]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
                peak[$key]+="$kilobytes "
            done
            rm -rf "$work/out"
        done
        echo "== $corpus $kind, $entries entries ($runs runs each: median wall, median cpu, median peak)"
        peer_wall=$(printf '%s\n' ${wall[peer]} | median)
        peer_cpu=$(printf '%s\n' ${cpu[peer]} | median)
        for key in "${keys[@]}"; do
            w=$(printf '%s\n' ${wall[$key]} | median)
            c=$(printf '%s\n' ${cpu[$key]} | median)
            case $key in peer) label=${peer_name[$kind]} ;; ours) label="arctool" ;; base) label="baseline arctool" ;; esac
            printf '%-18s %6.2f s wall %6.2f s cpu %8d KB   wall/peer %5.2f  cpu/peer %5.2f\n' "$label" "$w" "$c" \
                "$(printf '%s\n' ${peak[$key]} | median)" "$(awk -v a="$w" -v b="$peer_wall" 'BEGIN { print a / b }')" "$(awk -v a="$c" -v b="$peer_cpu" 'BEGIN { print a / b }')"
        done
        if [ "${SYSCALLS:-0}" = 1 ]; then
            for key in "${keys[@]}"; do
                out="$work/out/strace-$key"
                mkdir -p "$out"
                # shellcheck disable=SC2046
                strace -c -f -o "$work/strace.txt" $(command_for "$key" "$kind" "$out") >/dev/null
                awk -v n="$entries" -v key="$key" '$NF == "total" { printf "%-18s %6.1f system calls per entry\n", key, $(NF - 2) / n }' \
                    "$work/strace.txt"
            done
            rm -rf "$work/out"
        fi
        # The check that both wrote the same tree, once.
        mkdir -p "$work/out/a" "$work/out/b"
        # shellcheck disable=SC2046
        $(command_for peer "$kind" "$work/out/a") >/dev/null && $(command_for ours "$kind" "$work/out/b") >/dev/null
        diff -r "$work/out/a" "$work/out/b" >/dev/null && echo "same output" || echo "OUTPUTS DIFFER"
        rm -rf "$work/out"
    done
done
