#!/usr/bin/env python3
"""Writes the syntax benchmark's inputs into a folder:
c-like.stx, c-5mb.c and c-10mb.c (generated C), unclosed-5mb.c ("/* x\\n"
repeated, no comment ever closed) and one-line-5mb.c (C on one line, without line comments);
js-5mb.js and js-10mb.js (JavaScript with regular-expression literals, divisions, strings and
comments), js-minified-5mb.js (the same on one line, block comments only) and py-5mb.py,
py-10mb.py (Python with documentation strings, assigned triple-quoted strings and comments)."""
import random
import sys
from pathlib import Path

KEYWORDS = ("auto break case char const continue default do double else enum extern float for goto if "
            "inline int long register restrict return short signed sizeof static struct switch typedef "
            "union unsigned void volatile while").split()
FUNCTIONS = "printf malloc free memcpy strlen fopen fclose".split()

STX = ("#QUOTATION1=\"\n#QUOTATION2='\n#ESCAPE=\\\n#LINECOMMENT=//\n#COMMENTON=/*\n#COMMENTOFF=*/\n"
       "#DELIMITER=~!@%^&*()-+=|\\/{}[]:;\"'<> ,\t.?\n#CASE=y\n"
       "#KEYWORD=Reserved Words\n" + "\n".join(KEYWORDS) + "\n"
       "#KEYWORD=Functions\n" + "\n".join(FUNCTIONS) + "\n")


def function(rng, n):
    name = f"function_{n}"
    lines = [f"/* {name}: computes something\n * over several lines */",
             f"static int {name}(const char *text, unsigned long size)", "{"]
    for i in range(rng.randint(4, 14)):
        kind = rng.randrange(6)
        if kind == 0:
            lines.append(f"    int value_{i} = (int)size * {rng.randint(0, 999)}; // running total")
        elif kind == 1:
            lines.append(f"    printf(\"value %d: \\\"%s\\\"\\n\", value_{i - 1 if i else 0}, text);")
        elif kind == 2:
            lines.append(f"    if (size > {rng.randint(1, 99)} && text[{i}] != '\\0')")
            lines.append("        return -1;")
        elif kind == 3:
            lines.append(f"    for (unsigned long k = 0; k < size; ++k) total += text[k] ^ {i};")
        elif kind == 4:
            lines.append("    /* a short note */ while (size--) { continue; }")
        else:
            lines.append(f"    char *copy = malloc(size + {i}); memcpy(copy, text, size); free(copy);")
    lines += ["    return 0;", "}", ""]
    return "\n".join(lines) + "\n"


def generated(make, header, size, seed):
    rng = random.Random(seed)
    parts, total, n = [header], 0, 0
    while total < size:
        block = make(rng, n)
        parts.append(block)
        total += len(block)
        n += 1
    return "".join(parts)[:size]


def generated_c(size, seed):
    return generated(function, "#include <stdio.h>\n#include <stdlib.h>\n\n", size, seed)


def js_function(rng, n):
    lines = [f"/* handler_{n}: checks and formats\n * its input */",
             f"function handler_{n}(text, size) {{", f"  var total = size / {rng.randint(2, 9)};"]
    for i in range(rng.randint(4, 12)):
        kind = rng.randrange(6)
        if kind == 0:
            lines.append(f"  if (/^[a-z]+{i}$/i.test(text)) {{ total += {i}; }} // matches")
        elif kind == 1:
            lines.append(f"  const label_{i} = \"value \\\"{i}\\\"\" + 'x' + text.replace(/\\s+/g, ' ');")
        elif kind == 2:
            lines.append(f"  let ratio_{i} = (total / size) / {rng.randint(1, 99)};")
        elif kind == 3:
            lines.append(f"  for (let k = 0; k < size; ++k) {{ total = total * {i} % 7; }}")
        elif kind == 4:
            lines.append("  const parts = text.split(/,\\s*/).map((p) => p.trim());")
        else:
            lines.append(f"  return typeof text === 'string' ? text.slice({i}) : null;")
    lines += ["  return total;", "}", ""]
    return "\n".join(lines) + "\n"


def py_function(rng, n):
    lines = [f"def handler_{n}(text, size):", f'    """Checks and formats the input of handler {n}."""',
             f"    total = size / {rng.randint(2, 9)}"]
    for i in range(rng.randint(4, 12)):
        kind = rng.randrange(5)
        if kind == 0:
            lines.append(f"    if text.startswith('x{i}'):  # prefix")
            lines.append(f"        total += {i}")
        elif kind == 1:
            lines.append(f'    label_{i} = "value \\"{i}\\"" + str(total)')
        elif kind == 2:
            lines.append(f'    template_{i} = """line one\n    line {i}"""')
        elif kind == 3:
            lines.append(f"    for k in range(size):\n        total = total * {i} % 7")
        else:
            lines.append(f"    return [p.strip() for p in text.split(',') if p] or None")
    lines += ["    return total", "", ""]
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    mb = 5 * 1000 * 1000
    (out / "c-like.stx").write_text(STX)
    five = generated_c(mb, 1)
    (out / "c-5mb.c").write_text(five)
    (out / "c-10mb.c").write_text(generated_c(2 * mb, 1))
    (out / "unclosed-5mb.c").write_text("/* x\n" * (mb // 5))
    # Line comments would swallow the rest of a single line: block comments instead.
    # Without the leading #include lines, which would make one preprocessor line of it all.
    one_line = generated_c(mb + 100, 2).split("\n\n", 1)[1]
    one_line = one_line.replace("// running total", "/* running total */").replace("\n", " ")
    (out / "one-line-5mb.c").write_text(one_line[:mb])
    js_header = "'use strict';\n\n"
    py_header = "import os\nimport sys\n\n\n"
    (out / "js-5mb.js").write_text(generated(js_function, js_header, mb, 1))
    (out / "js-10mb.js").write_text(generated(js_function, js_header, 2 * mb, 1))
    one_line = generated(js_function, js_header, mb + 100, 2).replace("// matches", "/* matches */")
    (out / "js-minified-5mb.js").write_text(one_line.replace("\n", " ")[:mb])
    (out / "py-5mb.py").write_text(generated(py_function, py_header, mb, 1))
    (out / "py-10mb.py").write_text(generated(py_function, py_header, 2 * mb, 1))


if __name__ == "__main__":
    main()
