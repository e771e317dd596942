#!/usr/bin/python3
"""Where the first object named NAME of the process with the given pid lies in its window, over
AT-SPI: prints "x y width height window-width window-height showing|hidden", in window
coordinates, or nothing when no object has that name.

Usage: atspi_extents.py PID NAME
"""
import sys

import pyatspi

from atspi_type import find_app, find_named


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    target = find_named(app, sys.argv[2])
    if target is None:
        return 0
    frame = target
    while frame.parent is not None and frame.getRoleName() not in ("frame", "window"):
        frame = frame.parent
    box = target.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    window = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    showing = target.getState().contains(pyatspi.STATE_SHOWING)
    print(box.x, box.y, box.width, box.height, window.width, window.height,
          "showing" if showing else "hidden")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
