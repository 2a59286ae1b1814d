"""KDE Plasma on Wayland (kwin_wayland, the app through Xwayland, Alt+Space through the portal): the
table of stall_table, keys sent through KWin's fake-input protocol by a keyboard that keeps its own
pace, into a native Wayland terminal in front. Then the key again with typing on: the line typed
at once after the key that closes the panel reaches the terminal whole, first letters included."""
import os
import time

from active_time import Varno, seed
from burst_rows import Activation, cards, panel
from gnome_session import log, run, wait_for
from kde_capture_key import ALT_SPACE, our_binding
from kde_session import KdeSession
from stall_table import CODES, HOLD_MS, RETURN, Terminal, field_traces, letters, run_table

ALT, SPACE = 56, 57


def sender(s):
    def send(events):
        # One line for the test keyboard, which keeps the pace itself: each token held HOLD_MS,
        # then a pause to the next one's time.
        tokens = []
        for i, (when, token) in enumerate(events):
            if i:
                tokens.append("p%d" % max(0, when - events[i - 1][0] - HOLD_MS))
            tokens.append("%d+%d" % (ALT, SPACE) if token == "chord" else
                          str(RETURN if token == "return" else CODES[token]))
        start = time.monotonic()
        s._send("line %d %s" % (HOLD_MS, " ".join(tokens)))
        return start - events[0][0] / 1000

    return send


def known(cell):
    # Measured on kwin_wayland 5.27: between its global shortcut and the panel's activation KWin
    # may give a few of the keys to no window (the terminal has lost the keyboard, the panel's X
    # window has not got it: none reaches it or any other of the app's, by its trace), more of
    # them when it was stopped meanwhile. Keys before the chord and after the activation all land.
    if cell.handover and cell.active_ms is not None and cell.handover[1] <= cell.active_ms + 300:
        return "sent between KWin's shortcut and the panel's activation (%d to %d ms after the chord, active " \
            "at %d ms): it gave them to no window" % (cell.handover + (cell.active_ms,))
    return None


def key_again(s, send, data, term, rounds=3):
    """The panel up with the keyboard, the key again and a line at 30 ms a key at once: every
    letter reaches the terminal, or the field that the closing keeps as a draft for the next
    showing (the keys KWin gives the panel before the app hears the key again); none is lost and
    nothing is filed."""
    failures = []
    text = "back to the shell now "
    log_path = os.path.join(s.dir, "varno.log")
    for n in range(rounds):
        before = len(term.read())
        log_before = os.path.getsize(log_path)
        cards_before = cards(data)
        watch = Activation(s)
        try:
            s.tap("alt", "space")
            wait_for("the panel to hold the keyboard", lambda: watch.at is not None, 20)
            time.sleep(0.7)
            events = [(0, "chord")] + [(30 * (i + 1), ch) for i, ch in enumerate(text)]
            events.append((30 * (len(text) + 1), "return"))
            send(events)
            wait_for("the panel to close", lambda: not panel(s), 10)
            time.sleep(1)
        finally:
            watch.stop()
        got = term.read()[before:]
        with open(log_path, encoding="utf-8", errors="replace") as f:
            f.seek(log_before)
            kept = "".join(field_traces(f.read()))
        new = [t for t in cards(data) if t not in cards_before]
        log("the key again, round %d: the terminal got %r, the draft kept %r, cards %r" % (n + 1, got, kept, new))
        if letters(got) + letters(kept) != letters(text) or new:
            failures.append("the key again, round %d: terminal %r, draft %r, cards %r" % (n + 1, got, kept, new))
    return failures


def journey():
    with KdeSession("stall", portal=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = Varno(s, "varno")
        keys = wait_for("the app's binding in the global shortcut daemon", lambda: our_binding(s), 30)
        assert keys == [ALT_SPACE], "the daemon gave the capture action %r, not Alt+Space" % keys
        time.sleep(2)
        term = Terminal(s)
        time.sleep(2)
        send = sender(s)
        pid = dict(s.procs)["kwin"].pid
        failures = run_table(s, send, data, "varno", pid, term, lambda: s.key("escape"), known)
        failures += key_again(s, send, data, term)
        app.quit()
        assert not failures, "cells that failed:\n  " + "\n  ".join(failures)
        log("every cell held")


if __name__ == "__main__":
    run(journey)
