#!/usr/bin/env python3
"""Writes the find/replace benchmark's tree: FILES UTF-8 text files of about
TOTAL_MB megabytes in all, in folders of 100, mostly ASCII words with some
non-ASCII ones (accents, Greek, Cyrillic, CJK, an emoji) and number pairs.
The same seed gives the same tree.

    bench/base/make-tree.py DIR [FILES] [TOTAL_MB]
"""
import os
import random
import sys

ASCII = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua Running Walking reading Testing "
         "cat concat hotdog dog the of and to in is it for on with as at by").split()
OTHER = "café über Über ÜBER straße naïve Ωmega ωmega 日本語 привет Привет 😀 12-34 5-678".split()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    total = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    rng = random.Random(19)
    average = total * 1024 * 1024 // files
    words = ASCII * 6 + OTHER
    for i in range(files):
        folder = os.path.join(root, "d%03d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(average // 4, average * 7 // 4)
        lines, length = [], 0
        while length < size:
            line = " ".join(rng.choices(words, k=rng.randint(4, 16)))
            lines.append(line)
            length += len(line.encode()) + 1
        with open(os.path.join(folder, "f%05d.txt" % i), "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
