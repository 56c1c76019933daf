#!/usr/bin/env python3
"""Writes a zip of many small entries in 500 folders, the archive the
window's benchmark and `arctool list` open: make-entries.py OUT.zip [COUNT].
COUNT is 100000 by default; 1000000 gives the large case (2,000 files a
folder)."""
import sys
import zipfile

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
    for n in range(count):
        archive.writestr("d%03d/f%06d.txt" % (n % 500, n), ("line %d\n" % n) * 8)
