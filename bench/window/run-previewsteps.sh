#!/usr/bin/env bash
# The last preview of a solid 7z of twelve 6 MB text entries, reached with
# the arrow keys and selected alone: run-previewsteps.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: run-previewsteps.sh BUILD_DIR [RUNS]}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/src" <<'PY'
import os, random, sys
out = sys.argv[1]
os.makedirs(out)
words = [("w%d" % n) for n in range(4000)]
rng = random.Random(7)
for n in range(12):
    with open(os.path.join(out, "e%02d.txt" % n), "w") as f:
        size = 0
        while size < 6 * 1024 * 1024:
            line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
            f.write(line)
            size += len(line)
PY
(cd "$work/src" && 7zz a -bd -ms=on "$work/steps.7z" . >/dev/null)
for mode in alone steps; do
  for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$build/bench/previewsteps" "$work/steps.7z" "$mode"
  done
done
