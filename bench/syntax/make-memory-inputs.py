#!/usr/bin/env python3
"""Writes the syntax memory benchmark's inputs into a folder: php-blocks.php
(a page of "<?php echo 1; ?>" blocks, about 12.8 MB) and one-line-44mb.c
(generated C on one line, 44 MB, block comments only). An optional second
argument scales both sizes (0.1 for a quick run)."""
import importlib.util
import sys
from pathlib import Path


def load_generators():
    spec = importlib.util.spec_from_file_location("inputs", Path(__file__).with_name("make-inputs.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    out = Path(sys.argv[1])
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    out.mkdir(parents=True, exist_ok=True)
    block = "<?php echo 1; ?>\n"
    (out / "php-blocks.php").write_text(block * int(12_800_000 * scale / len(block)))
    size = int(44_000_000 * scale)
    generators = load_generators()
    # As one-line-5mb.c: no #include lines, block comments for line comments.
    one_line = generators.generated_c(size + 100, 2).split("\n\n", 1)[1]
    one_line = one_line.replace("// running total", "/* running total */").replace("\n", " ")
    (out / "one-line-44mb.c").write_text(one_line[:size])


main()
