#!/usr/bin/env python3
"""The app's glyphs have one table: app/widgets/app_icons.h names each code point once, no code
point there is one the toolkit's `Icons` already name, no other file of app/ writes a code
point of its own, and none gives a glyph of the table a second name (a page names
`app_icons::...` where it draws it)."""
import os
import re
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
TABLE = os.path.join("app", "widgets", "app_icons.h")
NAMED = re.compile(r"(\w+)\s*\{\s*(0x[0-9a-fA-F]+)\s*\}")


def read(rel):
    with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
        return re.sub(r"//[^\n]*", "", f.read())


def app_sources():
    """Every header and source of app/ but the table, by path."""
    for folder, dirs, files in os.walk(os.path.join(ROOT, "app")):
        dirs.sort()
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(folder, name), ROOT)
            if name.endswith((".h", ".cpp")) and rel != TABLE:
                yield rel


class IconTable(unittest.TestCase):
    def test_each_code_point_is_named_once(self):
        table = NAMED.findall(read(TABLE))
        self.assertTrue(table)
        points = [int(cp, 16) for _, cp in table]
        repeated = sorted({hex(p) for p in points if points.count(p) > 1})
        self.assertEqual(repeated, [], "named twice in the table")
        toolkit = read(os.path.join("toolkit", "widgets", "text.h"))
        icons = re.search(r"namespace Icons \{(.*?)\n\}", toolkit, re.S).group(1)
        common = {int(cp, 16) for _, cp in NAMED.findall(icons)}
        self.assertEqual(sorted(hex(p) for p in set(points) & common), [],
                         "named by the toolkit's Icons already")

    def test_no_other_file_writes_a_code_point(self):
        found = []
        for rel in app_sources():
            text = read(rel)
            for m in re.finditer(r"\bIconData\b[^;]*?\{\s*0x[0-9a-fA-F]+\s*\}", text):
                found.append(f"{rel}:{text.count(chr(10), 0, m.start()) + 1}")
        self.assertEqual(found, [])


    def test_no_file_names_a_glyph_of_the_table_again(self):
        found = []
        for rel in app_sources():
            text = read(rel)
            for statement in re.finditer(r"\b(?:constexpr|const)\s+IconData\b[^;]*;", text):
                for m in re.finditer(r"(\w+)\s*=\s*app_icons::\w+\s*[,;]", statement.group(0)):
                    line = text.count(chr(10), 0, statement.start() + m.start()) + 1
                    found.append(f"{rel}:{line}: {m.group(1)}")
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
