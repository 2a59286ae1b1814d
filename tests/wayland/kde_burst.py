"""KDE Plasma on Wayland (kwin_wayland, the app through Xwayland, Alt+Space through the portal): a
quick hand types a line as the capture panel comes, from a native Wayland program in front. The
rows (burst_rows): typing under way at the panel's activation files no piece of the line; a line
begun 150 ms or more after it is filed whole; the panel is never up without the keyboard. Then the
chord in the middle of a line at 30, 70, 150 and 250 ms a key: no card. The rows run in Latin
letters, then in Hangul composed by ibus with its Hangul engine, which the app
reaches over the session bus (this ibus has no Wayland input method for KWin to start)."""
import subprocess
import time

from active_time import Varno, seed
from burst_rows import HANGUL, KEY_GAP, LATIN, cards, run_paces, run_rows
from gnome_session import run, wait_for
from kde_capture_key import ALT_SPACE, our_binding
from kde_session import KdeSession


class Desk:
    def __init__(self, s):
        self.s = s

    def capture(self):
        # Pressed in the middle of a line by a hand that goes on typing.
        self.s.tap("alt", "space")

    def press(self, ch):
        self.s.tap("space" if ch == " " else ch)

    def burst(self, before, after, gap_ms=int(KEY_GAP * 1000)):
        """The line typed on through the key at one steady pace, then Return."""
        name = lambda ch: "space" if ch == " " else ch  # noqa: E731
        self.s.line(gap_ms, *[name(c) for c in before], ("alt", "space"), *[name(c) for c in after], "return")

    def enter(self):
        self.s.key("return")

    def escape(self):
        self.s.key("escape")


def bring_up(s, name):
    """The app with its key, then a terminal in front of it."""
    app = Varno(s, name)
    keys = wait_for("the app's binding in the global shortcut daemon", lambda: our_binding(s), 30)
    assert keys == [ALT_SPACE], "the daemon gave the capture action %r, not Alt+Space" % keys
    time.sleep(2)
    term = s.spawn("weston-terminal-" + name, ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
    time.sleep(2)
    assert term.poll() is None, "weston-terminal did not start"
    return app


def ibus(s, *args):
    return subprocess.run(["ibus", *args], env=s.client_env(), capture_output=True, text=True, timeout=20)


def journey():
    with KdeSession("burst", portal=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        app = bring_up(s, "varno")
        whole = run_rows(s, Desk(s), data, LATIN)
        run_paces(s, Desk(s), data, LATIN)
        app.quit()

        # The session's ibus (as im-config starts it) with the Hangul engine, which starts in
        # Hangul mode and keeps it through Escape (by default Escape turns it to Latin letters, and
        # Escape closes the panel between rows); Qt programs talk to it.
        for key, value in (("initial-input-mode", "'hangul'"), ("off-keys", "''")):
            out = subprocess.run(["gsettings", "set", "org.freedesktop.ibus.engine.hangul", key, value],
                                 env=s.client_env(), capture_output=True, text=True, timeout=20)
            assert out.returncode == 0, out.stderr
        s.spawn("ibus-daemon", ["ibus-daemon", "--panel", "disable", "--xim"], env=s.client_env())
        wait_for("the Hangul engine", lambda: ibus(s, "engine", "hangul").returncode == 0, 30, 0.2)
        assert ibus(s, "engine").stdout.strip() == "hangul", "ibus did not take the Hangul engine"
        s.env["QT_IM_MODULE"] = "ibus"
        app = bring_up(s, "varno-ibus")
        whole += run_rows(s, Desk(s), data, HANGUL)
        app.quit()
        new = [t for t in cards(data) if t != "write the report"]
        assert sorted(new) == sorted(whole), "the inbox after the rows: %r" % new


if __name__ == "__main__":
    run(journey)
