#!/usr/bin/python3
"""Sets the whole text of a field of the process with the given pid over AT-SPI's editable-text
interface, as a screen reader or an automation tool does: no focus, no key events. Then reads the
field's text back until it holds WANT (TEXT when not given) or a few seconds pass, and prints what
it holds: the field's formatters may have changed what was set.

Usage: atspi_set_text.py PID FIELD TEXT [WANT]
"""
import sys
import time

import pyatspi

from atspi_type import find_app, find_field


def main():
    pid, field, text = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    want = sys.argv[4] if len(sys.argv) > 4 else text
    app = find_app(pid)
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    entry = find_field(app, field)
    if entry is None:
        print("no field", file=sys.stderr)
        return 3
    if not entry.queryEditableText().setTextContents(text):
        print("the field refused the text", file=sys.stderr)
        return 4
    shown = None
    for _ in range(30):
        try:
            t = entry.queryText()
            shown = t.getText(0, t.characterCount)
        except Exception:
            shown = None
        if shown == want:
            break
        time.sleep(0.1)
    sys.stdout.write(shown if shown is not None else "")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
