#!/usr/bin/env python3
"""tools/check-locale-free on small files: each case is one source and the lines the check must name."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check-locale-free")

# (name, source text, the line numbers the check must report)
CASES = [
    ("the standard and the C calls, lower and upper",
     "a = std::tolower(c);\nb = toupper(c);\nc = ::tolower(c);\nd = std::towupper(w);\n",
     [1, 2, 3, 4]),
    ("inside a transform's lambda",
     "std::transform(s.begin(), s.end(), s.begin(),\n"
     "               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });\n",
     [2]),
    ("GLib's ASCII calls, the project's helpers and members of the same name",
     "a = g_ascii_tolower(c);\nb = lowerAscii(s);\nc = upperAscii(s);\nd = t.tolower(c);\n"
     "e = p->toupper(c);\n",
     []),
    ("a call named in a comment", "// std::tolower follows the locale\nx = 1;  // toupper(c)\n", []),
    ("capitals in the process locale or in a language written into the call",
     "a = g_utf8_strup(s, -1);\nb = upperCase(tr(\"select\"), \"en\");\n"
     "c = toUpperCase(code, \"tr\");\n",
     [1, 2, 3]),
    ("capitals in the interface language and codes",
     "a = upperCase(tr(\"select\"), Translations::language());\nb = upperCase(s, lang);\n"
     "c = upperCaseCode(code);\nd = g_ascii_strup(s, -1);\n",
     []),
    ("numbers read and written in the locale's way",
     "a = std::strtod(s, &e);\nb = strtof(s, nullptr);\nc = std::stod(s);\nd = atof(s);\n"
     "std::snprintf(buf, sizeof buf, \"%.2f\", v);\ng = g_strdup_printf(\"$%5.1lf MB\", v);\n"
     "sscanf(s, \"%lf\", &v);\n",
     [1, 2, 3, 4, 5, 6, 7]),
    ("GLib's ASCII forms, integers and pointers in a format",
     "a = g_ascii_strtod(s, &e);\nb = std::strtol(s, &e, 10);\n"
     "std::snprintf(buf, sizeof buf, \"%d of %zu at %p\", n, m, p);\nc = fixedPoint(v, 2);\n",
     []),
]


def run(text):
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "case.cpp")
        with open(path, "w") as f:
            f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
        lines = [int(l.split(":")[1]) for l in done.stdout.splitlines()]
        return done.returncode, lines


class CheckLocaleFree(unittest.TestCase):
    def test_cases(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                code, lines = run(text)
                self.assertEqual(lines, expected)
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
