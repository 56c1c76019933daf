#!/usr/bin/env python3
"""Writes the HTML benchmark's inputs into a folder: html-5mb.html and
html-10mb.html, generated pages with inline scripts and styles, comments,
attributes quoted and unquoted."""
import io
import itertools
import random
import sys
from pathlib import Path

TAGS = "div p span a ul li table tr td h2 em strong".split()


def style(rng):
    rules = [f".c{rng.randint(0, 999)} {{ margin: {rng.randint(0, 20)}px; color: #{rng.randint(0, 0xffffff):06x}; }}"
             for _ in range(rng.randint(2, 6))]
    return "<style type=\"text/css\">\n" + "\n".join(rules) + "\n</style>\n"


def script(rng, n):
    body = [f"function handler_{n}(event) {{",
            f"  var total = {rng.randint(0, 999)}; // running total",
            "  for (var i = 0; i < event.items.length; i++) { if (event.items[i] < total) total -= 1; }",
            "  /* a note */ document.getElementById('out').innerHTML = '<b>' + total + '</b>';",
            "  return total;", "}"]
    return "<script type=\"text/javascript\">\n" + "\n".join(body) + "\n</script>\n"


def body(rng, n):
    lines = [f"<!-- section {n} -->", f"<div class=\"section s{n}\" id=section{n}>"]
    for i in range(rng.randint(4, 12)):
        tag = rng.choice(TAGS)
        lines.append(f"  <{tag} title='item {i}' data-n={i} hidden>Text &amp; more text {i} "
                     f"<a href=\"page{i}.html\">link</a><br/></{tag}>")
    lines.append("  <img src=\"images/photo.png\" alt=\"a photo\" width=\"20\">")
    lines.append("</div>")
    return "\n".join(lines) + "\n"


def blocks(rng):
    for n in itertools.count():
        yield (style(rng) if n % 3 == 0 else "") + (script(rng, n) if n % 2 == 0 else "") + body(rng, n)


def page(size, seed):
    out = io.StringIO()
    out.write("<!DOCTYPE html>\n<html>\n<head><title>Bench</title>\n")
    for block in blocks(random.Random(seed)):
        if out.tell() >= size:
            break
        out.write(block)
    return out.getvalue()[:size]


MB = 5 * 1000 * 1000
folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for name, factor in (("html-5mb.html", 1), ("html-10mb.html", 2)):
    (folder / name).write_text(page(factor * MB, 1))
