"""GNOME on Wayland (gnome-shell 43 headless, the capture key a custom binding on Shift+Alt+Space
whose command the app hears late): varno's main window in front, with the picker's search holding
the keyboard or nothing that takes letters. After a lone Alt, Shift+Alt (a layout switch where the
keymap has one: here the binding's own modifiers, all the window sees of the chord) or Alt+Tab to
a terminal and back, the keys typed on reach the window's control as they come: none is held for
a command. After the chord, with its command 0, 0.5, 1.0 or 2.0 s late, a line typed at once goes
to capture whole: filed on its first Return when that came after the command, or waiting with the
banner and filed by a second Return when it came before; never a piece."""
import os
import time

from active_time import Varno, seed
from gnome_escape import (ALT, CAPTURE, CTRL, CUSTOM, ESCAPE, K, MEDIA_KEYS, SHIFT, cards, command_late,
                          gsettings, log_size, log_text, timed, xdotool)
from gnome_session import GnomeSession, log, run, varno_exe, wait_for
from gnome_stall import sender

TAB = 15
HELD = ("held for capture", "chord seen: the keys after it are held")


def mark(s, what):
    if what == "a lone Alt":
        s.chord(ALT)
    elif what == "Shift+Alt":
        s.chord(SHIFT, ALT)
    elif what == "Alt+Tab away and back":
        s.chord(ALT, TAB)
        time.sleep(0.6)
        s.chord(ALT, TAB)
        time.sleep(0.6)


def journey():
    with GnomeSession("chordmark", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        gsettings(s, "set", CUSTOM + CAPTURE, "name", "'capture'")
        gsettings(s, "set", CUSTOM + CAPTURE, "command", "\"'%s' --capture\"" % varno_exe())
        gsettings(s, "set", CUSTOM + CAPTURE, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % CAPTURE)
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = Varno(s, "varno")
        main = wait_for("the main window", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^varno$"), 60)[0]
        time.sleep(4)  # the window settles
        s.input()
        # A terminal to switch to and back from.
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(3)
        assert term.poll() is None, "weston-terminal did not start"
        send = sender(s)

        def front():
            if xdotool(s, "getactivewindow") != [main]:
                xdotool(s, "windowactivate", main)
            wait_for("the main window in front", lambda: xdotool(s, "getactivewindow") == [main], 10)
            time.sleep(0.5)

        failures, table = [], []
        # Not a mark: the keys reach the control as they come.
        for what in ("a lone Alt", "Shift+Alt", "Alt+Tab away and back"):
            for picker in (True, False):
                row = "%s, %s" % (what, "the picker's search" if picker else "nothing focused")
                command_late(s, 1.0)
                front()
                if picker:
                    s.chord(CTRL, K)
                    time.sleep(1)
                at = log_size(s)
                mark(s, what)
                if xdotool(s, "getactivewindow") != [main]:
                    failures.append(row + ": the main window did not come back")
                    continue
                send([(150 + 70 * i, ch) for i, ch in enumerate("abc")])
                time.sleep(1.0)
                said = log_text(s, at)
                got = said.count("main window: key down")
                held = [h for h in HELD if h in said]
                table.append((row, "held" if held else "at once", got))
                log("%s: %s, the window got %d keys" % (row, "held: %s" % held if held else "none held", got))
                if held:
                    failures.append("%s: keys held for a command after no chord (%s)" % (row, ", ".join(held)))
                if got < 3:
                    failures.append("%s: the window got %d of the 3 keys" % (row, got))
                if picker:
                    for _ in range(3):
                        s.key(ESCAPE)
                        time.sleep(0.3)
                time.sleep(4.5)  # any hold the old code made is over
        # The chord: the line typed at once goes to capture whole.
        n = 0
        for delay in (0, 0.5, 1.0, 2.0):
            for picker in (True, False):
                n += 1
                line = "quick note " + "abcdefghijklmnop"[n]
                row = "the chord, command %.1f s late, %s" % (delay, "the picker's search" if picker else "nothing focused")
                command_late(s, delay)
                front()
                if picker:
                    s.chord(CTRL, K)
                    time.sleep(1)
                before, at = cards(data), log_size(s)
                send(timed(line, 150, 70))
                time.sleep(delay + 2.5)
                said = log_text(s, at)
                waited = CAPTURE_WAITS in said
                new = [t for t in cards(data) if t not in before]
                if not new:
                    s.key(28)  # the banner said Enter once more files it
                    time.sleep(1)
                    new = [t for t in cards(data) if t not in before]
                table.append((row, "waited" if waited else "filed at once", new))
                log("%s: %s, cards %r" % (row, "waited" if waited else "first Return", new))
                if new != [line]:
                    failures.append("%s: cards %r, not the line once" % (row, new))
                s.key(ESCAPE)
                time.sleep(0.5)
                if picker:
                    s.key(ESCAPE)
                    time.sleep(0.5)
        command_late(s, 0)
        app.quit()
        term.terminate()
        log("table: " + "; ".join("%s: %s" % (r[0], r[1]) for r in table))
        assert not failures, "rows that failed:\n  " + "\n  ".join(failures)


CAPTURE_WAITS = "Return held back, the panel says why"

if __name__ == "__main__":
    run(journey)
