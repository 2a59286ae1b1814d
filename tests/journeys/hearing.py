"""What a screen reader hears of a message that comes up by itself (a toast): the AT-SPI event
`object:state-changed:showing` with detail 1, from an object whose role it speaks on showing,
its name read as the event arrives.

A screen reader speaks such a message only by its role: Orca's script for a Qt window (its
default one) reads a "notification" as it shows and passes over an "alert" that shows (an
alert is spoken only by the scripts of other toolkits, or as a dialog that takes the focus).
Qt's bridge turns a widget coming into view (QAccessible::ObjectShow) into that event and
sends nothing over AT-SPI for QAccessible::Alert.

    d.listen()                       # before the step that raises the message
    ...
    app.wait_toast("로그인했어요 · ") # what the screen reader said, from this app

Events wait on the accessibility bus until this process turns its GLib loop: `pump` does, and
the harness's `wait_for` calls it on every poll, so a message is read while it is still up.
"""

import time

SPOKEN_ON_SHOWING = ("notification",)
# Shown by themselves too, but not spoken so in a Qt window: reported when nothing was heard.
SHOWN_UNSPOKEN = ("alert",)


class Heard:
    def __init__(self, pid, role, name):
        self.at = time.monotonic()
        self.pid = pid
        self.role = role
        self.name = name

    def __repr__(self):
        return "%s %r" % (self.role, self.name)


_heard = []  # every showing message since listen(), oldest first; taken ones are removed
_listener = None


def listening():
    return _listener is not None


def listen():
    """Starts hearing showing events on the desktop's accessibility bus (once per process)."""
    global _listener
    if _listener is not None:
        return
    import pyatspi

    def on_showing(event):
        if not event.detail1:
            return
        try:
            source = event.source
            role = source.getRoleName()
            if role not in SPOKEN_ON_SHOWING + SHOWN_UNSPOKEN:
                return
            _heard.append(Heard(source.get_process_id(), role, source.name or ""))
        except Exception:  # gone already: nothing was there to read
            pass

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    _listener = on_showing


def pump():
    """Hands the events waiting on the bus to the listener (a no-op before `listen`)."""
    if _listener is None:
        return
    from gi.repository import GLib
    context = GLib.MainContext.default()
    for _ in range(10000):
        if not context.pending():
            break
        context.iteration(False)


def take(pid, rx):
    """The first message spoken from `pid` whose name matches `rx`, removed so that a later
    wait hears a later one; None if there is none yet."""
    pump()
    for i, h in enumerate(_heard):
        if h.pid == pid and h.role in SPOKEN_ON_SHOWING and rx.search(h.name):
            del _heard[i]
            return h
    return None


def shown(pid):
    """What came up by itself from `pid` (spoken or not), for a failure's message."""
    return [h for h in _heard if h.pid == pid]
