"""GNOME on Wayland (gnome-shell 43 headless, the settings daemon's media keys running the chord's
`varno --capture`): the table of stall_table, keys sent through the compositor's remote-desktop
interface at the keyboard's own pace, never waiting for the compositor's answer, into a native
Wayland terminal in front."""
import time

import dbus

from active_time import Varno, seed
from gnome_burst import CUSTOM, MEDIA_KEYS, SLOW, gsettings, shown_windows
from gnome_session import GnomeSession, log, run, varno_exe, wait_for
from stall_table import CODES, ESCAPE, HOLD_MS, RETURN, Terminal, run_table

SHIFT, ALT, SPACE = 42, 56, 57


def sender(s):
    rd = s.input()

    def notify(code, pressed):
        # As a keyboard: the next key does not wait for the compositor to take this one.
        rd.NotifyKeyboardKeycode(dbus.UInt32(code), pressed, ignore_reply=True)

    def send(events):
        keys = []
        for when, token in events:
            if token == "chord":
                # Up again before the next key (at 30 ms at the soonest), as a quick hand's.
                for i, code in enumerate((SHIFT, ALT, SPACE)):
                    keys.append((when + 2 * i, code, True))
                    keys.append((when + 18 - 2 * i, code, False))
            else:
                code = RETURN if token == "return" else CODES[token]
                keys.append((when, code, True))
                keys.append((when + HOLD_MS, code, False))
        keys.sort(key=lambda k: k[0])
        t0 = time.monotonic() - keys[0][0] / 1000 + 0.05
        for when, code, pressed in keys:
            delay = t0 + when / 1000 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            notify(code, pressed)
        return t0

    return send


def known(cell):
    # Measured on gnome-shell 43: as it moves the keyboard from the terminal to the panel, keys
    # sent meanwhile reach no window: not the terminal, nor the panel's X window or any other of
    # the app's (its trace). Stopped right after the app asks to map the panel, it takes every key
    # sent while it was stopped at that moment. The keys before and after all land, in order.
    if cell.handover and cell.active_ms is not None and cell.handover[1] <= cell.active_ms + 300:
        return "sent from %d to %d ms after the chord, as gnome-shell moved the keyboard to the panel (active " \
            "at %d ms%s): it gave them to no window" % (cell.handover + (
                cell.active_ms, ", %d sent while it was stopped" % cell.in_stall if cell.stall else ""))
    return None


def journey():
    with GnomeSession("stall", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        gsettings(s, "set", CUSTOM + SLOW, "name", "'capture'")
        gsettings(s, "set", CUSTOM + SLOW, "command", "\"'%s' --capture\"" % varno_exe())
        gsettings(s, "set", CUSTOM + SLOW, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % SLOW)
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = Varno(s, "varno")
        wait_for("the main window", lambda: shown_windows(s, "^varno$"), 60)
        time.sleep(4)  # the window settles (it takes the focus as it comes up)
        send = sender(s)
        term = Terminal(s)
        time.sleep(2)
        pid = dict(s.procs)["gnome-shell"].pid
        failures = run_table(s, send, data, "varno", pid, term, lambda: s.key(ESCAPE), known)
        app.quit()
        assert not failures, "cells that failed:\n  " + "\n  ".join(failures)
        log("every cell held")


if __name__ == "__main__":
    run(journey)
