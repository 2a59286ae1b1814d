"""GNOME on Wayland (gnome-shell 43 headless, the settings daemon's media keys): the person works in a
native Wayland program (weston-terminal) with the app's main window open behind it. The capture
chord opens the floating panel holding the keyboard; Escape closes it and the keyboard goes back to
the terminal, not to the app's window: a line typed then reaches the terminal, and the next chord
opens the floating panel again (not the capture inside the window).

Then the key again in the middle of a line typed into the panel: the panel closes keeping the
line's start as a draft, the terminal gets the rest, and no key goes missing between them. The
key again at a pause, its command 1 and 2 s late, and "tail" typed at +0.7 s for the terminal:
the draft is the line, never glued to the tail. Then, with the main window in front, the chord's
command run 0.2, 1 and 2 s late (a loaded desktop's pace, made by a wrapper around the command),
and a line typed at once from 150 ms after the chord at 70 ms a key or by a 150 ms typist: the
keys typed before the command came reach the main window first, and the capture it opens there
files the whole line, never a piece; so too a line the chord came in the middle of. The same with
the picker's search holding the keyboard (1 and 2 s late): the search keeps none of the line. The
key again, with the capture left open after filing, closes it, and the line typed on at once is
kept whole as its draft."""
import collections
import json
import os
import subprocess
import time
import urllib.parse

from active_time import Varno, seed
from gnome_session import GnomeSession, log, run, varno_exe, wait_for
from gnome_stall import sender

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
CAPTURE = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/"
# evdev codes
SPACE, RETURN, SHIFT, ALT, ESCAPE, CTRL, K = 57, 28, 42, 56, 1, 29, 37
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


# What the app's trace says a closing kept or dropped, and the draft a line typed on grew into.
FIELD_SAYS = ("panel closed, field kept: ", "capture in the window closed, field kept: ",
              "typed on after the key: kept as a draft: ")


def kept(s, at):
    out = []
    with open(os.path.join(s.dir, "varno.log"), encoding="utf-8", errors="replace") as f:
        f.seek(at)
        for line in f.read().splitlines():
            for what in FIELD_SAYS:
                i = line.find(what)
                if i >= 0:
                    out.append(urllib.parse.unquote(line[i + len(what):].strip().strip('"')))
    return out


def log_text(s, at):
    with open(os.path.join(s.dir, "varno.log"), encoding="utf-8", errors="replace") as f:
        f.seek(at)
        return f.read()


def log_size(s):
    return os.path.getsize(os.path.join(s.dir, "varno.log"))


def timed(text, start, gap, head=0):
    """A line from `start` ms after the chord at `gap` ms a key, then Return; its first `head`
    keys typed before the chord, the last of them `gap` ms before it."""
    events = [(0, "chord")] + [(-(head - i) * gap, ch) for i, ch in enumerate(text[:head])]
    text = text[head:]
    t = start
    for ch in text:
        events.append((t, ch))
        t += gap
    events.append((t, "return"))
    return events


def letters(text):
    return collections.Counter(ch for ch in text if not ch.isspace())


def key_again_mid_line(s, send, terminal_text):
    """The panel up; "mid l" typed into it, the key again, the line typed on: the draft the
    closing kept and what the terminal got make the line."""
    line = "mid line typed on across the key"
    s.chord(SHIFT, ALT, SPACE)
    panel = wait_for("the floating panel", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$"), 20)[0]
    wait_for("the panel to hold the keyboard", lambda: xdotool(s, "getactivewindow") == [panel], 10)
    time.sleep(0.5)
    at, term_at = log_size(s), len(terminal_text())
    events = [(i * 100, ch) for i, ch in enumerate("mid l")] + [(500, "chord")]
    events += [(600 + i * 100, ch) for i, ch in enumerate(line[5:])]
    events.append((600 + 100 * len(line[5:]), "return"))
    send(events)
    time.sleep(2.5)
    draft = (kept(s, at) or [""])[-1]
    term = terminal_text()[term_at:].rstrip("\n")
    log("key again mid-line: draft %r + terminal %r" % (draft, term))
    assert draft + term == line, "key again mid-line: draft %r + terminal %r is not %r" % (draft, term, line)


def command_late(s, delay):
    """The chord's command run `delay` s late, as a loaded desktop starts it."""
    if delay:
        gsettings(s, "set", CUSTOM + CAPTURE, "command",
                  "\"sh -c 'sleep %s; exec \\\"$0\\\" --capture' '%s'\"" % (delay, varno_exe()))
    else:
        gsettings(s, "set", CUSTOM + CAPTURE, "command", "\"'%s' --capture\"" % varno_exe())
    time.sleep(1)


def key_again_at_pause(s, send, terminal_text):
    """The panel up, a line typed into it, a pause, the key again with its command late, and
    "tail" typed at +0.7 s for the terminal: the closing keeps the line, and the tail lands in the
    terminal or, typed while the panel still had the keyboard, in a draft of its own."""
    table = []
    for delay in (1.0, 2.0):
        command_late(s, delay)
        s.chord(SHIFT, ALT, SPACE)
        panel = wait_for("the floating panel", lambda: xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$"), 20)[0]
        wait_for("the panel to hold the keyboard", lambda: xdotool(s, "getactivewindow") == [panel], 10)
        time.sleep(0.5)
        line = "pause line " + "vw"[len(table)]
        at, term_at = log_size(s), len(terminal_text())
        events = [(i * 70, ch) for i, ch in enumerate(line)]
        pause = 70 * len(line) + 1000
        events += [(pause, "chord")] + [(pause + 700 + i * 100, ch) for i, ch in enumerate("tail")]
        send(events)
        time.sleep(delay + 2.5)
        drafts = kept(s, at)
        term = terminal_text()[term_at:].rstrip("\n")
        row = "key again at a pause, command %.1f s late" % delay
        log("%s: drafts %r, terminal %r" % (row, drafts, term))
        assert drafts and drafts[0] == line, "%s: the line's draft is %r" % (row, drafts)
        # Every key of the tail once, in the terminal or in a draft apart from the line.
        rest = "".join(drafts[1:]) + term
        assert sorted(rest.replace(" ", "")) == sorted("tail"), "%s: the tail landed as %r + terminal %r" % (
            row, drafts[1:], term)
        table.append((row, drafts, term))
        if xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$"):
            s.key(ESCAPE)
        time.sleep(1)
    command_late(s, 0)
    return table


def main_window_rows(s, send, data, main):
    """Rows with the main window in front; returns the table. Not the full cross product: the
    picker's search only at 1 and 2 s, where the keys meet it before the command."""
    table = []
    n = 0
    rows = [(delay, typist, start, gap, 0, False) for delay in (0.2, 1.0, 2.0)
            for typist, start, gap in (("at once", 150, 70), ("150 ms a key", 150, 150))]
    rows += [(1.0, "at once", 150, 70, 0, True), (2.0, "150 ms a key", 150, 150, 0, True)]
    # Typing under way as the chord comes: mid-word at 150 ms a key, begun 0.3 s before at 70.
    rows += [(1.0, "150 ms a key, the chord mid-word", 150, 150, 4, False),
             (1.0, "at once, begun 0.3 s before", 70, 70, 4, False)]
    for delay, typist, start, gap, head, picker in rows:
        command_late(s, delay)
        n += 1
        line = "quick note " + "abcdefghijklmnopqrstuvwxyz"[n]
        row = "command %.1f s late, %s%s" % (delay, typist, ", the picker's search" if picker else "")
        assert xdotool(s, "getactivewindow") == [main], row + ": the main window is not in front"
        if picker:
            s.chord(CTRL, K)
            time.sleep(1)
        before, row_at = cards(data), log_size(s)
        send(timed(line, start, gap, head))
        time.sleep(delay + 2.5)
        new = [t for t in cards(data) if t not in before]
        assert all(t == line for t in new), "%s: a piece filed: %r" % (row, new)
        if picker:
            # The capture got the keys typed before its command; the search (whose Return would
            # file what it holds itself) none.
            took = log_text(s, row_at)
            assert "in-window capture: keys typed before the key came" in took, \
                "%s: the search took the keys typed after the chord" % row
        # The capture stays open in the window after filing: the key again closes it, and a
        # line typed on at once lands whole in its draft.
        next_line = "next line " + "abcdefghijklmnopqrstuvwxyz"[n]
        before, at = cards(data), log_size(s)
        send(timed(next_line, 150, 70))
        time.sleep(delay + 2.5)
        # Filed, or (its Return typed before the command came) whole in the field the key
        # closed.
        field = kept(s, row_at)[:1]
        whole = new == [line] or field == [line]
        again = [t for t in cards(data) if t not in before]
        drafts = kept(s, at)
        landed = next_line in again or (drafts and drafts[-1] == next_line)
        log("%s: %s; then the key again: %s" % (
            row, "filed whole" if new == [line] else "whole in the field" if whole else "not whole: field %r, cards %r" % (field, new),
            "kept whole as the draft" if landed else "drafts %r, cards %r" % (drafts, again)))
        table.append((row, whole, landed))
        assert whole, "%s: the line was not filed whole (field %r)" % (row, field)
        assert landed, "%s: the line typed on after the key again: drafts %r, cards %r" % (row, drafts, again)
        if picker:
            s.key(ESCAPE)  # the picker, its search empty, closes
            time.sleep(0.5)
        if xdotool(s, "getactivewindow") != [main]:
            xdotool(s, "windowactivate", main)
        time.sleep(1)
    command_late(s, 0)
    return table


def journey():
    with GnomeSession("escape", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        gsettings(s, "set", CUSTOM + CAPTURE, "name", "'capture'")
        gsettings(s, "set", CUSTOM + CAPTURE, "command", "\"'%s' --capture\"" % varno_exe())
        gsettings(s, "set", CUSTOM + CAPTURE, "binding", "'<Shift><Alt>space'")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % CAPTURE)

        s.env["VARNO_TRACE_CAPTURE"] = "1"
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

        texts = cards(data)
        assert texts == ["write the report"], "a line typed for the terminal became a card: %r" % texts

        def terminal_text():
            try:
                with open(typed, encoding="utf-8", errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        send = sender(s)
        key_again_mid_line(s, send, terminal_text)
        key_again_at_pause(s, send, terminal_text)
        # The terminal goes: the main window is in front.
        term.terminate()
        term.wait(timeout=10)
        time.sleep(1)
        if xdotool(s, "getactivewindow") != [main]:
            xdotool(s, "windowactivate", main)
        wait_for("the main window in front", lambda: xdotool(s, "getactivewindow") == [main], 10)
        time.sleep(0.5)
        main_window_rows(s, send, data, main)
        app.quit()


if __name__ == "__main__":
    run(journey)
