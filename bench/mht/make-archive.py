#!/usr/bin/env python3
"""Writes a web archive for bench/mht/run. "many" (the default, ~50 MB):
one page with ~1,500 "cid:" and location references, 20 frame pages, 20
style sheets with url(...) links, and 1,500 base64 images. "single": one
page and one base64 picture of 40 MB encoded.

    make-archive.py OUT.mht [many|single]
"""
import base64
import random
import sys

IMAGES, FRAMES, SHEETS, IMAGE_SIZE = 1500, 20, 20, 24 * 1024
rng = random.Random(23)


def image_location(i):
    return f"https://img.example.com/assets/{i // 100}/image{i}.png"


def part(out, headers, body):
    out.write(b"------=_Part_Bench\r\n")
    for h in headers:
        out.write(h.encode() + b"\r\n")
    out.write(b"\r\n" + body + b"\r\n")


def page_body(links):
    return ("<html><head><base href=\"https://example.com/\"></head><body>\r\n"
            + "\r\n".join(links) + "\r\n</body></html>").encode()


def single(path):
    with open(path, "wb") as out:
        out.write(b"MIME-Version: 1.0\r\nContent-Type: multipart/related; type=\"text/html\";\r\n"
                  b"\tboundary=\"----=_Part_Bench\"\r\n\r\n")
        part(out, ["Content-Type: text/html; charset=utf-8", "Content-Location: https://example.com/index.html"],
             page_body([f'<img src="{image_location(0)}">']))
        data = b"\x89PNG\r\n\x1a\n" + rng.randbytes(40 * 1000 * 1000 * 3 // 4)
        body = base64.encodebytes(data).replace(b"\n", b"\r\n").rstrip(b"\r\n")
        part(out, ["Content-Type: image/png", "Content-Transfer-Encoding: base64",
                   f"Content-Location: {image_location(0)}"], body)
        out.write(b"------=_Part_Bench--\r\n")


def main():
    if len(sys.argv) > 2 and sys.argv[2] == "single":
        single(sys.argv[1])
        return
    with open(sys.argv[1], "wb") as out:
        out.write(b"MIME-Version: 1.0\r\nContent-Type: multipart/related; type=\"text/html\";\r\n"
                  b"\tboundary=\"----=_Part_Bench\"\r\n\r\n")
        links = [f'<img src="cid:image{i}@bench">' if i % 2 else f'<img src="{image_location(i)}">'
                 for i in range(IMAGES)]
        links += [f'<iframe src="https://example.com/frames/frame{f}.html"></iframe>' for f in range(FRAMES)]
        links += [f'<link rel="stylesheet" href="https://cdn.example.com/css/s{s}.css">' for s in range(SHEETS)]
        part(out, ["Content-Type: text/html; charset=utf-8", "Content-Location: https://example.com/index.html"],
             page_body(links))
        for f in range(FRAMES):
            frame = [f'<a href="https://example.com/index.html">home</a>']
            frame += [f'<img src="{image_location(i)}">' for i in range(f, IMAGES, 40)]
            part(out, ["Content-Type: text/html; charset=utf-8",
                       f"Content-Location: https://example.com/frames/frame{f}.html"], page_body(frame))
        for s in range(SHEETS):
            rules = "\r\n".join(f".c{i} {{ background: url({image_location(i)}) }}" for i in range(s, IMAGES, 20))
            part(out, ["Content-Type: text/css", f"Content-Location: https://cdn.example.com/css/s{s}.css"],
                 rules.encode())
        for i in range(IMAGES):
            data = b"\x89PNG\r\n\x1a\n" + rng.randbytes(IMAGE_SIZE)
            body = base64.encodebytes(data).replace(b"\n", b"\r\n").rstrip(b"\r\n")
            headers = ["Content-Type: image/png", "Content-Transfer-Encoding: base64",
                       f"Content-Location: {image_location(i)}"]
            if i % 2:
                headers.append(f"Content-ID: <image{i}@bench>")
            part(out, headers, body)
        out.write(b"------=_Part_Bench--\r\n")


main()
