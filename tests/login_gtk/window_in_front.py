#!/usr/bin/python3
"""Another application comes to the front over the program of the given pid: a window of its own
is shown and takes the focus until the program's window, read over AT-SPI, is no longer the
active one; then that window closes again. Exits 0 once the program's window left the front, 1
when it stayed active.

Usage: window_in_front.py PID
"""
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

import pyatspi  # noqa: E402

from atspi_type import find_app  # noqa: E402


def program_active(app):
    for i in range(app.childCount):
        frame = app.getChildAtIndex(i)
        if frame is not None and frame.getState().contains(pyatspi.STATE_ACTIVE):
            return True
    return False


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    window = Gtk.Window(title="Another application")
    window.set_default_size(320, 200)
    window.show_all()
    outcome = {"left": False}
    deadline = time.monotonic() + 10

    def check():
        window.present()
        if not program_active(app):
            outcome["left"] = True
        if outcome["left"] or time.monotonic() > deadline:
            Gtk.main_quit()
            return False
        return True

    GLib.timeout_add(200, check)
    Gtk.main()
    window.destroy()
    while Gtk.events_pending():
        Gtk.main_iteration()
    return 0 if outcome["left"] else 1


if __name__ == "__main__":
    sys.exit(main())
