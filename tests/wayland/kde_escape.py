"""KDE Plasma on Wayland (kwin_wayland, the app through Xwayland, its key through the portal): the
person works in a native Wayland program (weston-terminal), with the app's main window open behind
it, then closed. The capture key opens the floating panel holding the keyboard; Escape, the key
again or a click beside the card closes it and the keyboard goes back to the terminal, never to the app's main window: a line
typed then reaches the terminal, no card appears, and the next key opens the panel again."""
import os
import subprocess
import time

from active_time import Varno, seed
from burst_rows import cards, panel, xdotool
from gnome_session import log, run, wait_for
from kde_capture_key import ALT_SPACE, our_binding
from kde_session import KdeSession


BESIDE = (200, 800)  # the screen is 1440 x 900, the card near its top


def dim_under(s, x, y, main):
    """Whether a shown window of the app other than the panel and the main window (the dim) lies
    over (x, y)."""
    others = panel(s) + [main]
    for w in xdotool(s, "search", "--onlyvisible", "--class", "varno"):
        if w in others:
            continue
        g = dict(line.split("=", 1) for line in xdotool(s, "getwindowgeometry", "--shell", w) if "=" in line)
        try:
            left, top, width, height = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            continue
        if left <= x < left + width and top <= y < top + height:
            return True
    return False


def journey():
    with KdeSession("escape", portal=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        app = Varno(s, "varno")
        keys = wait_for("the app's binding in the global shortcut daemon", lambda: our_binding(s), 30)
        assert keys == [ALT_SPACE], "the daemon gave the capture action %r, not Alt+Space" % keys
        main = wait_for("the main window", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^varno$"), 60)[0]
        time.sleep(2)  # the window settles (it takes the focus as it comes up)

        # The terminal runs a shell of one command: each line typed into it lands in a file.
        typed = os.path.join(s.dir, "typed")
        shell = os.path.join(s.dir, "lines.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nexec cat > '%s'\n" % typed)
        os.chmod(shell, 0o755)
        term = s.spawn("weston-terminal", ["weston-terminal", "--shell=" + shell], env=dict(s.client_env(), DISPLAY=""))

        def terminal_got(line):
            try:
                with open(typed, encoding="utf-8", errors="replace") as f:
                    return line in f.read().split("\n")
            except OSError:
                return False

        def type_line(text):
            s.type_text(text)
            s.key("return")

        time.sleep(2)
        assert term.poll() is None, "weston-terminal did not start"
        type_line("first")
        wait_for("the first line in the terminal", lambda: terminal_got("first"), 10)

        def open_panel(why):
            s.chord("alt", "space")
            shown = wait_for("the floating panel " + why, lambda: panel(s), 20)[0]
            wait_for("the panel to hold the keyboard", lambda: xdotool(s, "getactivewindow") == [shown], 10)
            time.sleep(0.5)

        turn = 0
        for main_open in (True, False):
            if not main_open:
                # The person closes the main window (its own key), then goes back to the terminal,
                # which KWin gives the keyboard as the window closes.
                subprocess.run(["xdotool", "windowactivate", "--sync", main], env=s.client_env(), timeout=10)
                wait_for("the main window to hold the keyboard", lambda: xdotool(s, "getactivewindow") == [main], 10)
                s.chord("ctrl", "w")
                wait_for("the main window to close",
                         lambda: not xdotool(s, "search", "--onlyvisible", "--name", "^varno$"), 10)
                time.sleep(1)
                type_line("closed")
                wait_for("a line typed after the main window closed in the terminal", lambda: terminal_got("closed"), 10)
            for way in ("escape", "the key again", "a click beside the card"):
                turn += 1
                log("main window %s, closing by %s" % ("open" if main_open else "closed", way))
                open_panel("after the key (turn %d)" % turn)
                if way == "escape":
                    s.key("escape")
                elif way == "the key again":
                    s.chord("alt", "space")
                else:
                    # The click lands on the dim behind the card, which comes once the panel has
                    # the keyboard; before it, the spot is the bare desktop, which no program hears.
                    wait_for("the dim under the spot beside the card", lambda: dim_under(s, *BESIDE, main), 10)
                    s.click(*BESIDE)
                wait_for("the panel to close", lambda: not panel(s), 10)
                time.sleep(1)
                active = xdotool(s, "getactivewindow")
                assert active != [main], "after %s the keyboard went to the app's main window" % way
                line = "back to the terminal " + "x" * turn
                type_line(line)
                wait_for("the line typed after %s in the terminal" % way, lambda: terminal_got(line), 10)
        # The key after the last closing opens the panel again.
        open_panel("after the last closing")
        s.key("escape")
        wait_for("the panel to close", lambda: not panel(s), 10)

        app.quit()
        texts = cards(data)
        assert texts == ["write the report"], "a line typed for the terminal became a card: %r" % texts


if __name__ == "__main__":
    run(journey)
