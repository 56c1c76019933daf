#!/usr/bin/env python3
"""Writes a small-files corpus: by default 30,000 text files of 100 to 4,000
bytes in 100 folders (300 each), the same bytes on every run.

    make-corpus.py FOLDER [FILES] [FOLDERS] [SMALLEST] [LARGEST]
"""
import os
import random
import sys

root = sys.argv[1]
files = int(sys.argv[2]) if len(sys.argv) > 2 else 30000
folders = int(sys.argv[3]) if len(sys.argv) > 3 else 100
smallest = int(sys.argv[4]) if len(sys.argv) > 4 else 100
largest = int(sys.argv[5]) if len(sys.argv) > 5 else 4000
rng = random.Random(34)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 10)))
         for _ in range(3000)]
for d in range(folders):
    os.makedirs(os.path.join(root, 'd%03d' % d), exist_ok=True)
for i in range(files):
    size = rng.randint(smallest, largest)
    text, length = [], 0
    while length < size:
        line = ' '.join(rng.choice(words) for _ in range(10)) + '\n'
        text.append(line)
        length += len(line)
    path = os.path.join(root, 'd%03d' % (i % folders), 'f%05d.txt' % i)
    with open(path, 'w') as out:
        out.write(''.join(text)[:size])
