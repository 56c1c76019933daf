#!/usr/bin/env python3
"""Writes the copy benchmark's source tree: 50,000 files in 500 folders
(0 to 256 KiB each, five of them 64 MiB) and 200 symbolic links.

    make-tree.py DEST     (DEST must not exist)
"""
import os
import random
import sys

FOLDERS = 500
FILES = 50_000
BIG_FILES = 5
BIG = 64 << 20
LINKS = 200


def main():
    if len(sys.argv) != 2 or os.path.exists(sys.argv[1]):
        sys.exit(__doc__)
    root = sys.argv[1]
    rng = random.Random(2026)
    pool = os.urandom(BIG + (256 << 10))
    # 20 top folders of 24 sub-folders each, plus the 20 themselves: 500.
    folders = []
    for top in range(20):
        folders.append(os.path.join(root, f"top{top:02}"))
        folders += [os.path.join(root, f"top{top:02}", f"sub{sub:02}") for sub in range(24)]
    for folder in folders:
        os.makedirs(folder)
    big = set(rng.sample(range(FILES), BIG_FILES))
    files = []
    for n in range(FILES):
        path = os.path.join(folders[n % FOLDERS], f"file{n:05}.dat")
        size = BIG if n in big else rng.randrange(0, (256 << 10) + 1)
        start = rng.randrange(0, len(pool) - size + 1)
        with open(path, "wb") as out:
            out.write(pool[start:start + size])
        files.append(path)
    for n in range(LINKS):
        at = os.path.join(folders[rng.randrange(FOLDERS)], f"link{n:03}")
        target = files[rng.randrange(FILES)] if n % 4 else folders[rng.randrange(FOLDERS)]
        os.symlink(os.path.relpath(target, os.path.dirname(at)), at)


if __name__ == "__main__":
    main()
