#!/usr/bin/env python3
"""scripts/check-path-calls over small trees made here: what it counts as a
path-taking call, and how the allow-list decides the exit status."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-path-calls")

# A line of source and the calls it must be found to make ([] for none).
CASES = [
    ('int fd = ::open(path, O_RDONLY);', ["open"]),
    ('if (stat(p.c_str(), &st) != 0) return;', ["stat"]),
    ('return ::access(p, F_OK) == 0;', ["access"]),
    ('FILE* f = std::fopen(p, "r");', ["fopen"]),
    ('::utimensat(AT_FDCWD, p, times, 0);', ["utimensat(AT_FDCWD)"]),
    ('::utimensat(folderFd, name, times, AT_SYMLINK_NOFOLLOW);', []),
    ('::renameat2(fd, a, AT_FDCWD, b, 0);', ["renameat2(AT_FDCWD)"]),
    ('fs::remove_all(folder, error);', ["std::filesystem::remove_all"]),
    ('for (auto& e : std::filesystem::directory_iterator(d)) {}', ["std::filesystem::directory_iterator"]),
    ('fs::path p = fs::path(a) / "b";', []),
    ('std::ifstream in(path, std::ios::binary);', ["std::ifstream"]),
    ('QFile file(path);', ["QFile"]),
    ('if (QFile::exists(path)) {}', ["QFile::exists"]),
    ('QString name = QFile::decodeName(bytes);', []),
    ('auto* server = new QLocalServer(this);', []),
    ('QLocalServer::removeServer(path);', ["QLocalServer::removeServer"]),
    # Members, declarations, algorithms, comments and strings are not calls.
    ('file.open(path); reader->open(path);', []),
    ('bool open(const std::string& path);', []),
    ('bool Reader::open(const std::string& path) { return true; }', []),
    ('items.erase(std::remove(a.begin(), a.end(), x), a.end());', []),
    ('// ::open(path) once held', []),
    ('log("stat(path) failed");', []),
    ('const char* s = R"(unlink(p))";', []),
    ('if (!open()) return;', []),
    ('} bool Tree::remove(Node* n) { return n; } void g() { remove(child);', []),
    ('} bool Tree::remove(Node* n) { return n; } void g() { ::remove(path);', ["remove"]),
]


def run(root, *arguments):
    result = subprocess.run([sys.executable, SCRIPT, *arguments, root], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def tree(root, files, allow):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    os.makedirs(os.path.join(root, "scripts"), exist_ok=True)
    with open(os.path.join(root, "scripts", "path-calls.allow"), "w", encoding="utf-8") as out:
        out.write(allow)


def main():
    failures = []
    for line, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            tree(root, {"src/a/x.cpp": "void f()\n{\n    " + line + "\n}\n"}, "")
            _, out, _ = run(root, "--list")
            found = [row.split(": ", 1)[1].split("  [")[0] for row in out.splitlines() if row.startswith("src/")]
            if sorted(found) != sorted(expected):
                failures.append(f"{line!r}: found {found}, expected {expected}")

    calls = {
        "src/a/x.cpp": "void f() { ::open(p, 0); ::unlink(p); }\n",
        # The platform layer and what is outside src/ are not looked at.
        "src/platform/FileSystem.cpp": "void g() { ::open(p, 0); }\n",
        "tests/t.cpp": "void h() { ::open(p, 0); }\n",
    }
    allow_cases = [
        ("every call allowed",
         "# A section\nsrc/a/x.cpp  open  the user's own file\nsrc/a/x.cpp\tunlink\tpending: being moved\n", 0, []),
        ("a call not listed", "src/a/x.cpp  open  the user's own file\n", 1, ["src/a/x.cpp:1: unlink: not in"]),
        ("an entry that allows nothing",
         "src/a/x.cpp  open  a\nsrc/a/x.cpp  unlink  b\nsrc/a/y.cpp  stat  c\n", 1, ["src/a/y.cpp stat allows nothing"]),
        ("an entry without a reason", "src/a/x.cpp  open\nsrc/a/x.cpp  unlink  b\n", 1, ["want FILE  CALL  REASON"]),
    ]
    for what, allow, status, said in allow_cases:
        with tempfile.TemporaryDirectory() as root:
            tree(root, calls, allow)
            code, out, err = run(root)
            if code != status:
                failures.append(f"{what}: exit {code}, expected {status}\n{out}{err}")
            for text in said:
                if text not in err:
                    failures.append(f"{what}: {text!r} not said in\n{err}")
            if status == 0 and "2 path-taking calls" not in out:
                failures.append(f"{what}: summary is\n{out}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
