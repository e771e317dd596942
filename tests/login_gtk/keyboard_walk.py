#!/usr/bin/python3
"""Drives the process with the given pid by keys alone, as a keyboard user would: the keys go
through XTest to the window with the input focus (no pointer event at all), and AT-SPI tells where
the focus went (the focused-state events and the focused states in the tree).

Usage:
  keyboard_walk.py PID cycle
      Prints "expect<TAB>role<TAB>name<TAB>x<TAB>y<TAB>w<TAB>h" for every enabled control the
      window shows (inside the top dialog, if one is open), then presses Tab until the focus comes back to its first stop
      (80 at most), one line a press: "stop<TAB>role<TAB>name<TAB>x<TAB>y<TAB>w<TAB>h<TAB>focused
      nodes<TAB>event" (event 1 when a focus event named the node).
  keyboard_walk.py PID to NAME [shift]
      Presses Tab (Shift+Tab) until the control named NAME holds the focus; prints "focused".
  keyboard_walk.py PID keys KEY...
      Sends the keys (X keysym names; "shift+Tab" holds Shift), each once; prints "sent".
  keyboard_walk.py PID type TEXT
      Types the text (ASCII) key by key into whatever holds the focus; prints "sent".
"""
import ctypes
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_type import find_app

CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "entry",
                 "password text", "link", "page tab", "list item", "menu item"}

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)

events = []


def on_focus(event):
    if event.detail1 == 1:
        events.append(event.source)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def send(key):
    names = key.split("+")
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(
        {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L"}.get(n, n).encode()))
        for n in names]
    for c in codes:
        xtst.XTestFakeKeyEvent(display, c, 1, 0)
    for c in reversed(codes):
        xtst.XTestFakeKeyEvent(display, c, 0, 0)
    x11.XFlush(display)


def type_text(text):
    for c in text:
        # X keysyms of Latin-1 characters are their code points.
        keysym = ord(c)
        code = x11.XKeysymToKeycode(display, keysym)
        shifted = x11.XKeycodeToKeysym(display, code, 0) != keysym
        shift = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 0, 0)
        x11.XFlush(display)
        time.sleep(0.02)


def walk(obj, out, depth=0):
    if obj is None or depth > 64:
        return
    try:
        states = obj.getState()
        role = obj.getRoleName()
    except Exception:
        return
    out.append((obj, role, obj.name or "", states))
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), out, depth + 1)


def focused(app):
    nodes = []
    walk(app, nodes)
    return [n for n in nodes if n[3].contains(pyatspi.STATE_FOCUSED)
            and n[1] not in ("frame", "filler", "panel", "application")]


def same(a, b):
    if a is None or b is None:
        return False
    try:
        return a.path == b.path
    except AttributeError:
        return a == b


def press_tab(app, before, shift):
    """Tab once; the node that then holds the focus (after its event, or once the tree says so)."""
    del events[:]
    send("shift+Tab" if shift else "Tab")
    deadline = time.time() + 10
    while time.time() < deadline:
        pump()
        for source in events:
            if not same(source, before):
                return source, True
        time.sleep(0.05)
    now = focused(app)
    return (now[0][0] if now else None), False


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def expected(app):
    nodes = []
    walk(app, nodes)
    scope = [n for n in nodes if n[1] == "dialog"]
    if scope:
        nodes = []
        walk(scope[-1][0], nodes)
    out = []
    for obj, role, name, states in nodes:
        if (role in CONTROL_ROLES and states.contains(pyatspi.STATE_FOCUSABLE)
                and states.contains(pyatspi.STATE_SENSITIVE)
                and states.contains(pyatspi.STATE_SHOWING)):
            out.append((role, name, obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)))
    return out


def cycle(app):
    for role, name, (x, y, w, h) in expected(app):
        print("expect\t%s\t%s\t%d\t%d\t%d\t%d" % (role, clean(name), x, y, w, h))
    first = None
    current = None
    for _ in range(80):
        node, event = press_tab(app, current, False)
        if node is None:
            print("stop\t-\t-\t0\t0\t0\t0\t0\t0")
            break
        x, y, w, h = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        seen = (node.getRoleName(), node.name, x, y, w, h)
        # Back at the first stop (a row a lazy list built again is a new object in its place).
        if first is not None and (same(node, first[0]) or seen == first[1]):
            break
        if first is None:
            first = (node, seen)
        current = node
        count = len(focused(app))
        print("stop\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d" % (node.getRoleName(), clean(node.name), x, y,
                                                      w, h, count, 1 if event else 0))
    return 0


def tab_to(app, name, shift):
    current = None
    for _ in range(80):
        now = focused(app)
        if len(now) == 1 and now[0][2] == name:
            print("focused")
            return 0
        current, _ = press_tab(app, now[0][0] if now else current, shift)
    return 3


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no application", file=sys.stderr)
        return 2
    listener = pyatspi.Registry
    listener.registerEventListener(on_focus, "object:state-changed:focused")
    what = sys.argv[2]
    if what == "cycle":
        status = cycle(app)
    elif what == "to":
        status = tab_to(app, sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "shift")
    elif what == "type":
        type_text(sys.argv[3])
        print("sent")
        status = 0
    else:
        for key in sys.argv[3:]:
            send(key)
        print("sent")
        status = 0
    sys.stdout.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
