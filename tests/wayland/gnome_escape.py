"""GNOME on Wayland (gnome-shell 43 headless, the settings daemon's media keys): the person works in a
native Wayland program (weston-terminal) with the app's main window open behind it. The capture
chord opens the floating panel holding the keyboard; Escape closes it and the keyboard goes back to
the terminal, not to the app's window: a line typed then reaches the terminal, and the next chord
opens the floating panel again (not the capture inside the window)."""
import json
import os
import subprocess
import time

from active_time import Varno, seed
from gnome_session import GnomeSession, log, run, varno_exe, wait_for

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
CAPTURE = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/"
# evdev codes
SPACE, RETURN, SHIFT, ALT, ESCAPE = 57, 28, 42, 56, 1
LETTERS = dict(zip("qwertyuiopasdfghjklzxcvbnm", [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34,
                                                   35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50]), **{" ": SPACE})


def gsettings(s, *args):
    out = subprocess.run(["gsettings", *args], env=s.env, capture_output=True, text=True, timeout=20)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


def xdotool(s, *args):
    return subprocess.run(["xdotool", *args], env=s.client_env(), capture_output=True, text=True,
                          timeout=10).stdout.split()


def type_line(s, text):
    for ch in text:
        s.key(LETTERS[ch])
        time.sleep(0.1)
    s.key(RETURN)


def cards(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        return [c.get("text") for c in json.load(f).get("inbox") or []]


def journey():
    with GnomeSession("escape", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        gsettings(s, "set", CUSTOM + CAPTURE, "name", "'capture'")
        gsettings(s, "set", CUSTOM + CAPTURE, "command", "\"'%s' --capture\"" % varno_exe())
        gsettings(s, "set", CUSTOM + CAPTURE, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % CAPTURE)

        app = Varno(s, "varno")
        main = wait_for("the main window", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^varno$"), 60)[0]
        time.sleep(4)  # the window settles (it takes the focus as it comes up)
        s.input()
        # The terminal runs a shell of one command: each line typed into it lands in a file.
        typed = os.path.join(s.dir, "typed")
        shell = os.path.join(s.dir, "lines.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nexec cat > '%s'\n" % typed)
        os.chmod(shell, 0o755)
        term = s.spawn("weston-terminal", ["weston-terminal", "--shell=" + shell],
                       env=dict(s.client_env(), DISPLAY=""))

        def terminal_got(line):
            try:
                with open(typed, encoding="utf-8", errors="replace") as f:
                    return line in f.read().split("\n")
            except OSError:
                return False

        time.sleep(3)
        assert term.poll() is None, "weston-terminal did not start"
        type_line(s, "first")
        wait_for("the first line in the terminal", lambda: terminal_got("first"), 10)

        for turn in (1, 2):
            s.chord(SHIFT, ALT, SPACE)
            panel = wait_for("the floating panel after chord %d" % turn,
                             lambda: xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$"), 20)[0]
            wait_for("the panel to hold the keyboard", lambda: xdotool(s, "getactivewindow") == [panel], 10)
            time.sleep(0.5)
            s.key(ESCAPE)
            wait_for("the panel to close", lambda: not xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$"), 10)
            time.sleep(1)
            active = xdotool(s, "getactivewindow")
            assert active != [main], "after Escape the keyboard went to the app's main window"
            line = "after escape " + "x" * turn
            type_line(s, line)
            wait_for("the line typed after Escape in the terminal", lambda: terminal_got(line), 10)

        app.quit()
        texts = cards(data)
        assert texts == ["write the report"], "a line typed for the terminal became a card: %r" % texts


if __name__ == "__main__":
    run(journey)
