#!/usr/bin/env bash
# The XML model against xmllint on a generated 50 MB document: parse time
# (best of 5), an XPath count, and a walk of every name and value.
# Usage: bench/xml/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool=$build/bench/basetool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc=$work/catalog.xml
python3 "$(dirname "$0")/make-document.py" "$doc" 50
echo "document: $(du -m "$doc" | cut -f1) MB"

best() { # best wall time in ms of 5 runs of the command
  local best=
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N); "$@" > /dev/null; end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
ours=$(best "$tool" xml "$doc")
theirs=$(best xmllint --noout "$doc")
echo "parse: basetool ${ours} ms, xmllint --noout ${theirs} ms, ratio $(python3 -c "print(f'{$ours/$theirs:.2f}')")"
echo "xpath count(//item): basetool $("$tool" xpath "$doc" '//_def_ns:item')"
start=$(date +%s%N)
count=$(xmllint --xpath "count(//*[local-name()='item'])" "$doc")
echo "xpath count(//item): xmllint $count in $(( ($(date +%s%N) - start) / 1000000 )) ms"
echo "walk: $("$tool" walk "$doc")"
