#!/usr/bin/python3
"""Types text into a field of the process with the given pid over AT-SPI: the first entry named
FIELD takes the focus and a click, then each character goes out as a key event. Keys are sent
only once the field reports the focus, and the field's text is read back: on a loaded machine a
key sent before the focus arrived would be lost without a word.

Usage: atspi_type.py PID FIELD TEXT   (prints "typed")
"""
import sys
import time

import pyatspi


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    return None


def find_named(obj, name, roles=None, depth=0):
    """The first object named name (of one of the roles, when given), depth first."""
    if obj is None or depth > 64:
        return None
    if obj.name == name and (roles is None or obj.getRoleName() in roles):
        return obj
    for i in range(obj.childCount):
        found = find_named(obj.getChildAtIndex(i), name, roles, depth + 1)
        if found is not None:
            return found
    return None


def find_field(obj, name):
    return find_named(obj, name, ("entry", "text", "password text"))


def main():
    pid, field, text = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    app = find_app(pid)
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    entry = find_field(app, field)
    if entry is None:
        print("no field", file=sys.stderr)
        return 3
    component = entry.queryComponent()
    if not focus(entry, component):
        print("the field never took the focus", file=sys.stderr)
        return 4
    for c in text:
        pyatspi.Registry.generateKeyboardEvent(ord(c), None, pyatspi.KEY_SYM)
        time.sleep(0.02)
    shown = read_back(entry, text)
    if shown != text:
        print("the field holds %r" % shown, file=sys.stderr)
        return 5
    print("typed")
    sys.stdout.flush()
    return 0


def focus(entry, component):
    for _ in range(10):
        component.grabFocus()
        x, y, w, h = component.getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, pyatspi.MOUSE_B1C)
        for _ in range(20):
            time.sleep(0.1)
            if entry.getState().contains(pyatspi.STATE_FOCUSED):
                return True
    return False


def read_back(entry, text):
    shown = None
    for _ in range(30):
        try:
            t = entry.queryText()
            shown = t.getText(0, t.characterCount)
        except Exception:
            shown = None
        if shown == text:
            break
        time.sleep(0.1)
    return shown


if __name__ == "__main__":
    sys.exit(main())
