#!/usr/bin/python3
"""Reads the accessible tree of the process with the given pid over AT-SPI.

Prints one line per object: role, name, action names (comma-separated) and "enabled" or
"disabled", tab-separated. With --press NAME it then runs the first action of the first object
named NAME and prints "pressed".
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


def walk(obj, out, depth=0):
    if obj is None or depth > 64:
        return
    try:
        action = obj.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    enabled = obj.getState().contains(pyatspi.STATE_ENABLED)
    out.append((obj, obj.getRoleName(), obj.name or "", actions, enabled))
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), out, depth + 1)


def main():
    pid = int(sys.argv[1])
    press = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--press" else None
    app = find_app(pid)
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    nodes = []
    walk(app, nodes)
    for _, role, name, actions, enabled in nodes:
        print("\t".join([role, name.replace("\t", " "), ",".join(actions),
                         "enabled" if enabled else "disabled"]))
    if press:
        for obj, _, name, actions, _ in nodes:
            if name == press and actions:
                obj.queryAction().doAction(0)
                print("pressed")
                break
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
