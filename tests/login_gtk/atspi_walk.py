#!/usr/bin/python3
"""Reads the accessible tree of the process with the given pid over AT-SPI, as a screen reader
walks it: one line per object with its role, name, description, "checked", "unchecked" or "-" (not
checkable), the name of the group or list item it sits in and the names its labelled-by relation points at,
tab-separated.

Usage: atspi_walk.py PID
"""
import sys

import pyatspi

from atspi_type import find_app


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def labelled_by(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(clean(relation.getTarget(i).name))
    return ",".join(names)


def walk(obj, group, out, depth=0):
    if obj is None or depth > 64:
        return
    states = obj.getState()
    checked = "-"
    if states.contains(pyatspi.STATE_CHECKABLE):
        checked = "checked" if states.contains(pyatspi.STATE_CHECKED) else "unchecked"
    out.append("\t".join([obj.getRoleName(), clean(obj.name), clean(obj.description), checked,
                          clean(group), labelled_by(obj)]))
    if obj.getRoleName() in ("grouping", "list item"):
        group = obj.name
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), group, out, depth + 1)


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    out = []
    walk(app, "", out)
    print("\n".join(out))
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
