"""GNOME on Wayland (gnome-shell 43 headless, the settings daemon's media keys): the capture chord runs
`varno --capture`, which the running copy answers a moment later. A quick hand presses the chord
over a native Wayland program and types a line and Return at once, as if the panel were already
there: the panel comes up in the middle of that line. Whatever part of the line reaches the panel,
no fragment of it is ever saved as a card. Then, the key bound to the plain command, the rows of
burst_rows: typing under way at the panel's activation files nothing, a line begun 150 ms or more
after it is filed whole, and the panel is never up without the keyboard. The rows run in Latin
letters, then in Hangul through the desktop's own input method (ibus, which the shell starts, with
the Hangul engine as the second input source)."""
import json
import os
import subprocess
import threading
import time

from active_time import Varno, seed
from burst_rows import HANGUL, LATIN, run_rows
from gnome_session import GnomeSession, log, run, varno_exe, wait_for

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
SLOW = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"
# evdev codes
SPACE, RETURN, SHIFT, ALT, ESCAPE, SUPER = 57, 28, 42, 56, 1, 125
LETTERS = dict(zip("qwertyuiopasdfghjklzxcvbnm", [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34,
                                                   35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50]), **{" ": SPACE})
# Long enough, at a quick typist's pace, that the panel comes up somewhere in it.
LINE = "quick note about the meeting with the design team tomorrow morning"
KEY_GAP = 0.06


def gsettings(s, *args):
    out = subprocess.run(["gsettings", *args], env=s.env, capture_output=True, text=True, timeout=20)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


def shown_windows(s, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=s.client_env(),
                         capture_output=True, text=True, timeout=10).stdout.split()
    return set(out)


def cards(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        state = json.load(f)
    out = [c.get("text") for c in state.get("inbox") or []]
    folders = state.get("folders") or {}
    for folder in folders.values() if isinstance(folders, dict) else []:
        out += [c.get("text") for c in folder if isinstance(c, dict)]
    return out


def ibus_engine(s):
    out = subprocess.run(["ibus", "engine"], env=s.client_env(), capture_output=True, text=True, timeout=20)
    return out.stdout.strip()


def bring_up(s, name):
    """The app, then a terminal in front of its main window."""
    app = Varno(s, name)
    wait_for("the main window", lambda: shown_windows(s, "^varno$"), 60)
    time.sleep(4)  # the window settles (it takes the focus as it comes up)
    s.input()
    term = s.spawn("weston-terminal-" + name, ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
    time.sleep(3)
    assert term.poll() is None, "weston-terminal did not start"
    return app


def journey():
    with GnomeSession("burst", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        # A Korean desktop: the Hangul engine is the second input source, and it starts in Hangul
        # mode and keeps it through Escape (which by default turns it to Latin letters, and Escape
        # closes the panel between rows).
        gsettings(s, "set", "org.gnome.desktop.input-sources", "sources", "[('xkb', 'us'), ('ibus', 'hangul')]")
        gsettings(s, "set", "org.freedesktop.ibus.engine.hangul", "initial-input-mode", "'hangul'")
        gsettings(s, "set", "org.freedesktop.ibus.engine.hangul", "off-keys", "''")
        # The chord runs the desktop action a second and a half late, as a loaded machine starts a
        # command: a person bound it themselves, so the app leaves the entry alone.
        gsettings(s, "set", CUSTOM + SLOW, "name", "'capture'")
        gsettings(s, "set", CUSTOM + SLOW, "command",
                  "\"sh -c 'sleep 1.5; exec \\\"$0\\\" --capture' '%s'\"" % varno_exe())
        gsettings(s, "set", CUSTOM + SLOW, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % SLOW)
        log("the chord runs:", gsettings(s, "get", CUSTOM + SLOW, "command"))

        app = bring_up(s, "varno")
        assert not shown_windows(s, "담아두기"), "the capture panel was up before the chord"

        seen = {}
        start = time.monotonic()

        def watch():
            while "at" not in seen and time.monotonic() - start < 20:
                if shown_windows(s, "담아두기"):
                    seen["at"] = time.monotonic() - start
                time.sleep(0.05)

        watcher = threading.Thread(target=watch)
        s.chord(SHIFT, ALT, SPACE)
        watcher.start()
        first = time.monotonic() - start
        for ch in LINE:
            s.key(LETTERS[ch])
            time.sleep(KEY_GAP)
        last = time.monotonic() - start
        s.key(RETURN)
        wait_for("the capture panel after the chord", lambda: shown_windows(s, "담아두기"), 20)
        watcher.join()
        log("the panel came up %.2f s after the chord, in a line typed from %.2f s to %.2f s" %
            (seen.get("at", -1), first, last))
        # Seen up before the line's last key: the panel really came in the middle of the line.
        assert first < seen["at"] < last, "the panel did not come up in the middle of the line"
        time.sleep(2)
        s.key(ESCAPE)
        wait_for("the panel to close", lambda: not shown_windows(s, "담아두기"), 10)
        time.sleep(1)

        # The key runs the command at once, as an idle desktop does.
        gsettings(s, "set", CUSTOM + SLOW, "command", "\"'%s' --capture\"" % varno_exe())

        class Desk:
            capture = staticmethod(lambda: s.chord(SHIFT, ALT, SPACE))
            press = staticmethod(lambda ch: s.key(LETTERS[ch]))
            enter = staticmethod(lambda: s.key(RETURN))
            escape = staticmethod(lambda: s.key(ESCAPE))

        whole = run_rows(s, Desk, data, LATIN)
        app.quit()
        # Again with Qt talking to ibus (as im-config sets it for a Korean desktop), the person
        # switched to Hangul with the shell's key for the next input source.
        s.env["QT_IM_MODULE"] = "ibus"
        app = bring_up(s, "varno-ibus")
        s.chord(SUPER, SPACE)
        wait_for("the Hangul engine", lambda: ibus_engine(s) == "hangul", 20)
        whole += run_rows(s, Desk, data, HANGUL)
        app.quit()
        # Lines a row left unfiled go at each quit to their own inbox card.
        new = [t for t in cards(data) if t not in ("write the report", "담기 창에 남아 있던 글")]
        log("cards saved: %r" % new)
        fragments = [t for t in new if t not in whole]
        assert not fragments, "a fragment of a line typed for the terminal was saved: %r" % fragments


if __name__ == "__main__":
    run(journey)
