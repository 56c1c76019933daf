#!/usr/bin/env python3
"""The reference for bench/mht/run: python3's email module splits a web
archive and writes each part's decoded bytes into OUT_DIR (no link
rewriting, so it does less than mhttool).

    split.py FILE.mht OUT_DIR
"""
import email
import email.policy
import os
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    os.makedirs(sys.argv[2], exist_ok=True)
    for n, part in enumerate(message.walk()):
        if part.is_multipart():
            continue
        data = part.get_payload(decode=True) or b""
        name = os.path.basename(part.get("Content-Location", "") or "") or "part"
        with open(os.path.join(sys.argv[2], f"{n}-{name}"), "wb") as out:
            out.write(data)


main()
