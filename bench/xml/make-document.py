#!/usr/bin/env python3
"""Writes an XML document of about SIZE megabytes (default 50) to OUT:
nested sections of items with attributes, two namespaces, text and CDATA."""
import sys

out = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 50
target = size * 1024 * 1024
with open(out, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    f.write('<catalog xmlns="urn:coffer:catalog" xmlns:m="urn:coffer:meta">\n')
    written = 0
    section = 0
    while written < target:
        chunk = [f'<section id="s{section}"><m:title>Section {section}</m:title><group>']
        for i in range(100):
            n = section * 100 + i
            chunk.append(
                f'<item id="i{n}" m:rank="{n % 7}" kind="{"even" if n % 2 == 0 else "odd"}">'
                f'<name>Item {n} &amp; friends</name>'
                f'<m:note><![CDATA[raw <text> {n} & more]]></m:note>'
                f'<value unit="g">{n * 3.5}</value></item>\n')
        chunk.append('</group></section>\n')
        text = "".join(chunk)
        f.write(text)
        written += len(text)
        section += 1
    f.write('</catalog>\n')
