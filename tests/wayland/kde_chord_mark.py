"""KDE Plasma on Wayland (kwin_wayland, Alt+Space through the portal): varno's main window in
front, with the picker's search holding the keyboard or nothing that takes letters. All the window
sees of Alt+Space is a lone Alt (KWin keeps the space). After a lone Alt, Shift+Alt or Alt+Tab to a
terminal and back, the keys typed on reach the window's control as they come: none is held. After
the chord, the portal's word 0, 0.5, 1.0 or 2.0 s late (the portal front end stopped meanwhile), a
line typed at once goes to capture whole: filed on its first Return, or, that Return come before
the word, waiting with the banner and filed by a second; never a piece."""
import os
import signal
import threading
import time

from active_time import Varno, seed
from burst_rows import cards, xdotool
from gnome_session import log, run, wait_for
from kde_burst import trace_since
from kde_capture_key import ALT_SPACE, our_binding
from kde_session import KEY, KdeSession

KEY.setdefault("tab", 15)
HELD = ("held for capture", "chord seen: the keys after it are held")
WAITS = "Return held back, the panel says why"


def journey():
    with KdeSession("chordmark", portal=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = Varno(s, "varno")
        keys = wait_for("the app's binding in the global shortcut daemon", lambda: our_binding(s), 30)
        assert keys == [ALT_SPACE], "the daemon gave the capture action %r, not Alt+Space" % keys
        main = wait_for("the main window", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^varno$"), 60)[0]
        term = s.spawn("weston-terminal-marks", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(2)
        assert term.poll() is None, "weston-terminal did not start"
        portal = dict(s.procs)["portal"].pid
        log_path = os.path.join(s.dir, "varno.log")

        def front():
            if xdotool(s, "getactivewindow") != [main]:
                xdotool(s, "windowactivate", main)
            wait_for("the main window in front", lambda: xdotool(s, "getactivewindow") == [main], 10)
            time.sleep(0.5)

        failures, table = [], []
        for what in ("a lone Alt", "Shift+Alt", "Alt+Tab away and back"):
            for picker in (True, False):
                row = "%s, %s" % (what, "the picker's search" if picker else "nothing focused")
                front()
                if picker:
                    s.tap("ctrl", "k")
                    time.sleep(1)
                at = os.path.getsize(log_path)
                if what == "a lone Alt":
                    s.tap("alt")
                elif what == "Shift+Alt":
                    s.tap("shift", "alt")
                else:
                    for _ in range(2):
                        s.tap("alt", "tab")
                        time.sleep(0.8)
                if xdotool(s, "getactivewindow") != [main]:
                    failures.append(row + ": the main window did not come back")
                    continue
                s.line(70, "a", "b", "c")
                time.sleep(1.0)
                said = trace_since(s, "varno", at)
                got = said.count("main window: key down")
                held = [h for h in HELD if h in said]
                table.append((row, "held" if held else "at once"))
                log("%s: %s, the window got %d keys" % (row, "held: %s" % held if held else "none held", got))
                if held:
                    failures.append("%s: keys held for a command after no chord (%s)" % (row, ", ".join(held)))
                if got < 3:
                    failures.append("%s: the window got %d of the 3 keys" % (row, got))
                if picker:
                    for _ in range(3):
                        s.key("escape")
                        time.sleep(0.3)
                time.sleep(4.5)
        n = 0
        for delay in (0, 0.5, 1.0, 2.0):
            for picker in (True, False):
                n += 1
                line = "quick note " + "abcdefghijklmnop"[n]
                row = "the chord, the word %.1f s late, %s" % (delay, "the picker's search" if picker else "nothing focused")
                front()
                if picker:
                    s.tap("ctrl", "k")
                    time.sleep(1)
                before, at = cards(data), os.path.getsize(log_path)
                resume = threading.Timer(delay, lambda: os.kill(portal, signal.SIGCONT))
                try:
                    if delay:
                        os.kill(portal, signal.SIGSTOP)
                        resume.start()
                    s.line(70, ("alt", "space"), *["space" if c == " " else c for c in line], "return")
                    time.sleep(delay + 2.5)
                finally:
                    if delay:
                        resume.join()
                    os.kill(portal, signal.SIGCONT)
                said = trace_since(s, "varno", at)
                new = [t for t in cards(data) if t not in before]
                if not new:
                    s.key("return")
                    time.sleep(1)
                    new = [t for t in cards(data) if t not in before]
                waited = WAITS in said
                table.append((row, "waited" if waited else "first Return"))
                log("%s: %s, cards %r" % (row, "waited" if waited else "first Return", new))
                if new != [line]:
                    failures.append("%s: cards %r, not the line once" % (row, new))
                s.key("escape")
                time.sleep(0.5)
                if picker:
                    s.key("escape")
                    time.sleep(0.5)
        app.quit()
        term.terminate()
        log("table: " + "; ".join("%s: %s" % r for r in table))
        assert not failures, "rows that failed:\n  " + "\n  ".join(failures)


if __name__ == "__main__":
    run(journey)
