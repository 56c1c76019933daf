#!/usr/bin/env python3
"""Writes a 7z archive of one file whose LZMA2 stream is made of one-byte
stored chunks, each restarting the dictionary: the most chunk headers a
stream of its size can hold. Its dictionary is small, so the stream is long
enough for its chunk headers to be read and the stream cut. No encoder makes
such a stream, so the archive is put together here, byte by byte.

    make-tiny-chunks.py ARCHIVE [CHUNKS]
"""
import sys
import zlib

archive = sys.argv[1]
chunks = int(sys.argv[2]) if len(sys.argv) > 2 else 4000000


def number(value):
    """A 7z number: the first byte's high bits count the bytes that follow."""
    for extra in range(8):
        if value < 1 << (7 * (extra + 1)):
            first = ((0xFF << (8 - extra)) & 0xFF) | (value >> (8 * extra))
            return bytes([first]) + (value & ((1 << 8 * extra) - 1)).to_bytes(extra, 'little')
    return b'\xff' + value.to_bytes(8, 'little')


data = bytes((i * 7 + (i >> 9)) & 0xFF for i in range(chunks))
# 0x01: a stored chunk that resets the dictionary; its size less one, big-endian.
stream = b''.join(b'\x01\x00\x00' + data[i:i + 1] for i in range(chunks)) + b'\x00'

name = 'chunks.bin'.encode('utf-16-le') + b'\x00\x00'
header = (b'\x01'                                        # header
          + b'\x04'                                      # main streams
          + b'\x06' + number(0) + number(1)              # pack info: at 0, one stream
          + b'\x09' + number(len(stream)) + b'\x00'
          + b'\x07' + b'\x0b' + number(1) + b'\x00'      # one folder, inline
          + number(1) + b'\x21\x21' + number(1) + b'\x08'  # one coder: LZMA2, 64 KiB dictionary
          + b'\x0c' + number(len(data)) + b'\x00'
          + b'\x08' + b'\x0a' + b'\x01' + zlib.crc32(data).to_bytes(4, 'little') + b'\x00'
          + b'\x00'
          + b'\x05' + number(1)                          # files: one
          + b'\x11' + number(len(name) + 1) + b'\x00' + name
          + b'\x00'
          + b'\x00')
start = (len(stream).to_bytes(8, 'little') + len(header).to_bytes(8, 'little')
         + zlib.crc32(header).to_bytes(4, 'little'))
with open(archive, 'wb') as out:
    out.write(b'7z\xbc\xaf\x27\x1c\x00\x04' + zlib.crc32(start).to_bytes(4, 'little') + start)
    out.write(stream)
    out.write(header)
