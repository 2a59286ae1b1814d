"""KDE Plasma on Wayland (kwin_wayland, the app through Xwayland, Alt+Space through the portal): a
quick hand types a line as the capture panel comes, from a native Wayland program in front. The
rows (burst_rows): typing under way at the panel's activation files no piece of the line; a line
begun 150 ms or more after it is filed whole; the panel is never up without the keyboard. Then the
chord in the middle of a line at 30, 70, 150 and 250 ms a key: no card. Then a line typed for the
panel whose first two keys reach KWin 0 to 31 ms apart, 150 to 225 ms after the panel's activation
(KWin hands such keys on together): Return files it, or the panel says why it waits and a second
Return files it, and Escape keeps it as a draft. The rows run in Latin
letters, then in Hangul composed by ibus with its Hangul engine, which the app
reaches over the session bus (this ibus has no Wayland input method for KWin to start)."""
import os
import subprocess
import time
import urllib.parse

from active_time import Varno, seed
from burst_rows import HANGUL, KEY_GAP, LATIN, Activation, cards, panel, run_paces, run_rows
from gnome_session import log, run, wait_for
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


# The first two keys' gap (ms) and when the first goes down after the activation (ms).
TOGETHER = (0, 14, 28, 31)
AFTER = (150, 190, 225)


def trace_since(s, name, at):
    with open(os.path.join(s.dir, name + ".log"), encoding="utf-8", errors="replace") as f:
        f.seek(at)
        return f.read()


def kept_drafts(trace):
    out = []
    for line in trace.splitlines():
        at = line.find("guarded line kept: ")
        if at >= 0:
            out.append(urllib.parse.unquote(line[at + len("guarded line kept: "):].strip().strip('"')))
    return out


def run_together(s, data, name):
    """A line typed for the panel at 70 ms a key, its first two keys 0 to 31 ms apart, 150 to 225
    ms after the activation: filed by its Return, or held with the panel saying why, then filed
    by a second Return or kept as a draft by Escape. Returns the lines filed and the table."""
    filed, table = [], []
    n = 0
    for gap in TOGETHER:
        for after in AFTER:
            n += 1
            escape = n % 2 == 0
            line = "quick note " + "abcdefghijklmnopqrstuvwxyz"[n]
            row = "first two keys %d ms apart, %d ms after the activation" % (gap, after)
            assert not panel(s), "the capture panel was up before the row: " + row
            log_at = os.path.getsize(os.path.join(s.dir, name + ".log"))
            before = cards(data)
            watch = Activation(s)
            try:
                s.tap("alt", "space")
                wait_for(row + ": the panel to hold the keyboard", lambda: watch.at is not None, 20)
                time.sleep(max(0.0, after / 1000 - (time.monotonic() - watch.at)))
                keys = ["space" if c == " " else c for c in line]
                first = [keys[0], gap, keys[1]] if gap else [(keys[0], keys[1])]
                s.line(70, *first, *keys[2:], "return")
                # Filed, or held with the panel saying why (a loaded app acts on it late).
                said = "Return held back, the panel says why"
                wait_for(row + ": the line filed or held",
                         lambda: line in cards(data) or said in trace_since(s, name, log_at), 10)
                time.sleep(0.5)
            finally:
                watch.stop()
            new = [t for t in cards(data) if t not in before]
            trace = trace_since(s, name, log_at)
            held = said in trace
            if new:
                outcome = "filed by its Return"
                assert new == [line], "%s: filed %r" % (row, new)
                filed.append(line)
            else:
                assert held, "%s: Return filed nothing and the panel said nothing" % row
                assert panel(s), row + ": the panel closed on a line it held"
                if escape:
                    s.key("escape")
                    wait_for(row + ": the panel to close on Escape", lambda: not panel(s), 10)
                    time.sleep(0.5)
                    kept = kept_drafts(trace_since(s, name, log_at))
                    assert kept == [line], "%s: Escape kept %r as the draft" % (row, kept)
                    outcome = "held, said why; Escape kept it as the draft"
                else:
                    s.key("return")
                    wait_for(row + ": the line filed by the second Return", lambda: line in cards(data), 10)
                    filed.append(line)
                    outcome = "held, said why; the second Return filed it"
            log("%s: %s" % (row, outcome))
            table.append((gap, after, outcome))
            new = [t for t in cards(data) if t not in before]
            assert new in ([], [line]), "%s: filed %r" % (row, new)
            if panel(s):
                s.key("escape")
                wait_for("the panel to close", lambda: not panel(s), 10)
            time.sleep(1)
    return filed, table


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
        s.env["VARNO_TRACE_CAPTURE"] = "1"
        app = bring_up(s, "varno")
        whole = run_rows(s, Desk(s), data, LATIN)
        run_paces(s, Desk(s), data, LATIN)
        filed, _ = run_together(s, data, "varno")
        whole += filed
        app.quit()
        del s.env["VARNO_TRACE_CAPTURE"]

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
        # Lines a row left unfiled go at each quit to their own inbox card; the rows check their
        # drafts themselves.
        new = [t for t in cards(data) if t not in ("write the report", "담기 창에 남아 있던 글")]
        assert sorted(new) == sorted(whole), "the inbox after the rows: %r" % new


if __name__ == "__main__":
    run(journey)
