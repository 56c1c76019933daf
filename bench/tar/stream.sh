#!/usr/bin/env bash
# Compressed tars read as a stream: for each archive, the temporary space a
# command used at its peak (sampled in a $TMPDIR of its own), its wall time
# and its peak resident size, arctool against the peer in turn (arctool
# list against bsdtar tvf, arctool extract against tar xzf), medians of
# RUNS rounds and the ratio of the medians.
#
#   bench/tar/stream.sh [BUILD_DIR] [RUNS] [BASELINE_ARCTOOL]
#
# Archives: 30,000 tiny files (10 to 600 bytes) as tar.gz, and a source
# tree as tar.gz and tar.bz2: Go's src from Debian's golang-1.19-src (fetched
# with apt-get download), or the folder SOURCE_TREE names. BASELINE_ARCTOOL,
# another build's arctool, is measured too (an older one shows the space its
# temporary copy took). Needs bsdtar (libarchive-tools), tar, gzip, bzip2,
# python3 and /usr/bin/time.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
arctool=$(realpath "$build/bench/arctool")
baseline=${3:+$(realpath "$3")}
here=$(dirname "$(realpath "$0")")
for tool in bsdtar tar gzip bzip2 python3 /usr/bin/time "$arctool" ${baseline:+"$baseline"}; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tar-stream.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "building the archives in $work" >&2
python3 "$here/../smallfiles/make-corpus.py" "$work/tiny" 30000 100 10 600
(cd "$work/tiny" && tar --sort=name -czf "$work/tiny.tar.gz" .)
rm -rf "$work/tiny"
tree=${SOURCE_TREE:-}
if [ -z "$tree" ]; then
    (cd "$work" && apt-get download golang-1.19-src >/dev/null)
    dpkg-deb -x "$work"/golang-1.19-src_*.deb "$work/deb"
    tree=$(echo "$work"/deb/usr/share/go-1.19/src)
fi
tar -C "$(dirname "$tree")" -czf "$work/source.tar.gz" "$(basename "$tree")"
tar -C "$(dirname "$tree")" -cjf "$work/source.tar.bz2" "$(basename "$tree")"
rm -rf "$work/deb"
ls -l "$work"/*.tar.* >&2

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run KEY KIND OUT ARCHIVE: the command named by the key, its $TMPDIR its own;
# appends "wall kilobytes temporary-bytes" to $work/KEY.
run() {
    local key=$1 kind=$2 out=$3 archive=$4 command
    case $key-$kind in
    peer-list) command=(bsdtar tvf "$archive") ;;
    peer-extract) command=(tar xf "$archive" -C "$out") ;;
    ours-*) command=("$arctool" "$kind" "$archive") ;;
    base-*) command=("$baseline" "$kind" "$archive") ;;
    esac
    [ "$kind" = extract ] && [ "$key" != peer ] && command+=("$out")
    local temporary="$work/tmp-$key"
    mkdir -p "$temporary" "$out"
    local largest="$work/largest"
    echo 0 > "$largest"
    # The space in the command's $TMPDIR, sampled while it runs.
    touch "$work/running"
    (
        most=0
        while [ -e "$work/running" ]; do
            # du fails when a file goes while it counts: that sample is lost.
            now=$(du -sb "$temporary" 2>/dev/null | cut -f1) || continue
            [ "${now:-0}" -gt "$most" ] && most=$now && echo "$most" > "$largest"
            sleep 0.005
        done
    ) &
    local sampler=$!
    sync
    TMPDIR=$temporary /usr/bin/time -f "%e %M" -o "$work/time.txt" "${command[@]}" >/dev/null
    rm -f "$work/running"
    wait "$sampler" || true
    read -r seconds kilobytes < "$work/time.txt"
    echo "$seconds $kilobytes $(( $(cat "$largest") - 4096 < 0 ? 0 : $(cat "$largest") - 4096 ))" >> "$work/$key"
    rm -rf "$temporary"
}

keys=(ours peer ${baseline:+base})
declare -A peer_name=([list]="bsdtar tvf" [extract]="tar xf")
printf '%-22s %-8s %-18s %9s %10s %14s %9s\n' archive command who "wall s" "peak KB" "temporary B" "wall/peer"
for archive in tiny.tar.gz source.tar.gz source.tar.bz2; do
    for kind in list extract; do
        rm -f "$work/ours" "$work/peer" "$work/base"
        for ((round = 0; round < runs; round++)); do
            # Each command follows each as often, starting with the next each round.
            for ((turn = 0; turn < ${#keys[@]}; turn++)); do
                key=${keys[(round + turn) % ${#keys[@]}]}
                run "$key" "$kind" "$work/out/$round-$key" "$work/$archive"
            done
            rm -rf "$work/out"
        done
        peer_wall=$(cut -d' ' -f1 "$work/peer" | median)
        for key in "${keys[@]}"; do
            case $key in peer) who=${peer_name[$kind]} ;; ours) who=arctool ;; base) who="baseline arctool" ;; esac
            wall=$(cut -d' ' -f1 "$work/$key" | median)
            printf '%-22s %-8s %-18s %9.3f %10d %14d %9.2f\n' "$archive" "$kind" "$who" "$wall" \
                "$(cut -d' ' -f2 "$work/$key" | median)" "$(cut -d' ' -f3 "$work/$key" | median)" \
                "$(awk -v a="$wall" -v b="$peer_wall" 'BEGIN { print a / b }')"
        done
    done
done
