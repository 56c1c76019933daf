#!/usr/bin/env python3
"""Writes a zip of many small entries in a few hundred folders, the archive
the window's benchmark opens: make-entries.py OUT.zip [COUNT]."""
import sys
import zipfile

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
    for n in range(count):
        archive.writestr("d%03d/f%06d.txt" % (n % 500, n), ("line %d\n" % n) * 8)
