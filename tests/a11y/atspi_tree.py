#!/usr/bin/env python3
"""Reads the running varno through AT-SPI, as a screen reader does, and presses controls.

Steps, run in order:
  dump          print the tree of the app's windows (role, name, actions, "(not showing)")
  press=NAME    press the showing control named NAME (waits for it)
  shown=NAME    wait until a showing node is named NAME
  gone=NAME     wait until no showing node is named NAME
  dismiss=NAME  press NAME if it shows within 2 s (a notice some desktops give)
  selected=NAME wait until the showing node named NAME is selected
  check         every showing control with an action has a name, and no name is an id
The app is found by its name "varno"; each wait gives up after 30 s with exit status 1.
"""
import re
import sys
import time

import pyatspi

DEADLINE = 30.0


def app():
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "varno" and a.childCount > 0:
                return a
        time.sleep(0.2)
    sys.exit("varno not on the accessibility bus")


def actions(node):
    try:
        act = node.queryAction()
    except NotImplementedError:
        return []
    return [act.getName(i) for i in range(act.nActions)]


def walk(node, depth=0, out=None):
    if out is None:
        out = []
    try:
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        out.append((depth, node, showing))
        for i in range(node.childCount):
            c = node.getChildAtIndex(i)
            if c is not None:
                walk(c, depth + 1, out)
    except Exception:  # a node can go while it is read
        pass
    return out


def find(name):
    for _, node, showing in walk(app()):
        if showing and node.name == name and actions(node):
            return node
    return None


STATES = {pyatspi.STATE_CHECKED: "checked", pyatspi.STATE_SELECTED: "selected",
          pyatspi.STATE_EXPANDED: "expanded", pyatspi.STATE_FOCUSED: "focused"}


def dump():
    for depth, node, shown in walk(app()):
        try:
            acts = actions(node)
            states = [w for s, w in STATES.items() if node.getState().contains(s)]
            role = node.getRoleName()
        except Exception:  # gone while it was read
            continue
        print("%s%s %r%s%s%s" % ("  " * depth, role, node.name,
                                 " [" + ",".join(acts) + "]" if acts else "",
                                 " {" + ",".join(states) + "}" if states else "",
                                 "" if shown else " (not showing)"))


def wait(pred, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        if pred():
            return
        time.sleep(0.2)
    dump()
    sys.exit(what)


def showing(name):
    return any(shown and n.name == name for _, n, shown in walk(app()))


def press(name):
    found = []
    wait(lambda: found.append(find(name)) or found[-1] is not None,
         "no showing control named %r with an action" % name)
    act = found[-1].queryAction()
    names = [act.getName(i) for i in range(act.nActions)]
    act.doAction(names.index("Press") if "Press" in names else 0)


ID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|^[pft]:|^, $")


def check():
    bad = []
    for _, node, shown in walk(app()):
        if not shown:
            continue
        role = node.getRoleName()
        if actions(node) and not node.name and role not in ("text", "scroll bar", "filler", "list", "page tab list"):
            bad.append("%s with an action has no name" % role)
        if ID.search(node.name or ""):
            bad.append("%s reads an id: %r" % (role, node.name))
    if bad:
        dump()
        sys.exit("\n".join(bad))


def selected(name):
    return any(shown and n.name == name and n.getState().contains(pyatspi.STATE_SELECTED)
               for _, n, shown in walk(app()))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for step in sys.argv[1:]:
        verb, _, arg = step.partition("=")
        if verb == "dump":
            dump()
        elif verb == "press":
            press(arg)
        elif verb == "shown":
            wait(lambda: showing(arg), "%r never shown" % arg)
        elif verb == "dismiss":
            end = time.monotonic() + 2
            while time.monotonic() < end and find(arg) is None:
                time.sleep(0.2)
            if find(arg) is not None:
                press(arg)
                wait(lambda: find(arg) is None, "%r still shown" % arg)
        elif verb == "selected":
            wait(lambda: selected(arg), "%r never selected" % arg)
        elif verb == "check":
            check()
        elif verb == "gone":
            wait(lambda: not showing(arg), "%r still shown" % arg)
        else:
            sys.exit(__doc__)
