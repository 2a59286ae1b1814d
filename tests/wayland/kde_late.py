"""KDE Plasma on Wayland (kwin_wayland, the app through Xwayland, Alt+Space through the portal),
the key's word late as on a loaded desktop: the portal front end is stopped as the chord goes
down and goes on 0.2, 1.0 or 2.0 s later, while a hand types a line at 70 ms a key from the chord
on, then Return, in a native Wayland terminal in front. No card holds a piece of the line, every
key typed is found once (terminal, the panel's field or its kept draft, a card), and the panel is
never up without the keyboard."""
import os
import signal
import threading
import time

from active_time import seed
from burst_rows import Activation, cards, panel
from gnome_session import log, run, wait_for
from kde_burst import bring_up, kept_drafts, trace_since
from kde_session import KdeSession
from stall_table import Terminal

DELAYS = (0.2, 1.0, 2.0)
LINES = ("quick note about the plan", "another note for later", "one more line of words")


def journey():
    with KdeSession("late", portal=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = bring_up(s, "varno")
        term = Terminal(s, "late-terminal")
        time.sleep(2)
        portal = dict(s.procs)["portal"].pid
        failures, table = [], []
        for delay, line in zip(DELAYS, LINES):
            row = "the key's word %.1f s late" % delay
            assert not panel(s), "the capture panel was up before the row: " + row
            before = cards(data)
            typed_before = len(term.read())
            log_at = os.path.getsize(os.path.join(s.dir, "varno.log"))
            watch = Activation(s)
            resume = threading.Timer(delay, lambda: os.kill(portal, signal.SIGCONT))
            try:
                os.kill(portal, signal.SIGSTOP)
                resume.start()
                keys = ["space" if c == " " else c for c in line]
                s.line(70, ("alt", "space"), *keys, "return")
                time.sleep(max(0.0, delay + 2.5 - 70 * (len(keys) + 2) / 1000))
            finally:
                resume.join()
                os.kill(portal, signal.SIGCONT)
                watch.stop()
            new = [t for t in cards(data) if t not in before]
            shown = bool(panel(s))
            if shown:
                s.key("escape")
                wait_for(row + ": the panel to close on Escape", lambda: not panel(s), 10)
                time.sleep(0.5)
            drafts = kept_drafts(trace_since(s, "varno", log_at))
            terminal = term.read()[typed_before:].replace("\n", "")
            found = terminal + "".join(new) + "".join(drafts)
            outcome = "terminal %r, cards %r, drafts %r" % (terminal, new, drafts)
            log("%s: %s" % (row, outcome))
            table.append((delay, outcome))
            why = []
            if any(t != line for t in new):
                why.append("a card holds a piece of the line")
            if sorted(found.replace(" ", "")) != sorted(line.replace(" ", "")):
                why.append("the keys typed are not each found once")
            if watch.bare:
                why.append("the panel was up without the keyboard")
            if why:
                failures.append("%s: %s (%s)" % (row, "; ".join(why), outcome))
            time.sleep(1)
        app.quit()
        assert not failures, "rows that failed:\n  " + "\n  ".join(failures)
        log("no line in pieces at any delay")


if __name__ == "__main__":
    run(journey)
