#!/usr/bin/python3
"""Presses, over AT-SPI, the first control named NAME of the group named GROUP (read after it,
before the next group) of the process with the given pid, as a screen reader user picks a row's
own button. Prints "pressed", or why nothing was pressed (the groups it read, or the walk's
error).

Usage: atspi_press_in.py PID GROUP NAME
"""
import sys

from atspi_type import find_app


def press(obj, state, want_group, want_name, depth=0):
    """Walks in reading order; the group is the last group read, so a row's own button that
    the toolkit puts beside its group, not inside it, still belongs to it."""
    if obj is None or depth > 64:
        return False
    if obj.getRoleName() == "grouping":
        state["group"] = obj.name
        state["seen"].append(obj.name)
    elif state["group"] == want_group and obj.name == want_name:
        try:
            action = obj.queryAction()
        except NotImplementedError:
            action = None
        if action is not None and action.nActions > 0:
            action.doAction(0)
            return True
    for i in range(obj.childCount):
        if press(obj.getChildAtIndex(i), state, want_group, want_name, depth + 1):
            return True
    return False


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    state = {"group": None, "seen": []}
    try:
        found = press(app, state, sys.argv[2], sys.argv[3])
    except Exception as e:
        print("failed: %r" % e)
        return 0
    if not found:
        print("not found %r in %r" % (sys.argv[2], state["seen"]))
        return 0
    print("pressed")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
