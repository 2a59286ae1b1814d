"""The capture key on a Wayland desktop, a quick hand typing a line as the panel comes: one row per
moment the typing starts against the panel's activation (300 ms before it, 150 ms and 400 ms after
it), each from a native Wayland program (weston-terminal) in front. In every row: no card holds a
piece of a line, and the panel is never up without the keyboard; a line begun after the activation
is filed whole. The desktop's own module gives the keys (`Desk`). The rows run in a script: Latin
letters as typed, or Hangul composed by the desktop's input method from its jamo keys."""
import json
import os
import subprocess
import threading
import time

from gnome_session import log, wait_for

# When the first key of the line goes down, from the panel's activation (ms).
ROWS = (-300, 150, 400)
KEY_GAP = 0.06
# A hand's paces (ms a key) for the line the chord comes in the middle of, on a keyboard that
# keeps the pace itself: from a quick typist's to a slow one's, whose next key in the middle of a
# word may reach the panel well after its activation.
PACES = (30, 70, 150, 250)


class Script:
    """One line per row: the keys pressed (named by the letters of a US keyboard) and the text it
    files; `returns` end a line meant for the panel. With Hangul the first Return only finishes the
    syllable being composed, and the second, once the person sees it finished, files the line."""

    def __init__(self, name, lines, returns):
        self.name = name
        self.lines = lines
        self.returns = returns


LATIN = Script("latin", [("row %s note" % n,) * 2 for n in "abc"], 1)
# 메모 가나다, 메모 라마바, 메모 사아자 on the two-set layout.
HANGUL = Script("hangul", [("apah rkskek", "메모 가나다"), ("apah fkakqk", "메모 라마바"),
                           ("apah tkdkwk", "메모 사아자")], 2)


def xdotool(s, *args):
    return subprocess.run(["xdotool", *args], env=s.client_env(), capture_output=True, text=True,
                          timeout=10).stdout.split()


def panel(s):
    return xdotool(s, "search", "--onlyvisible", "--name", "^담아두기$")


def cards(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        return [c.get("text") for c in json.load(f).get("inbox") or []]


class Activation:
    """Watches for the panel to hold the keyboard; `at` is the monotonic time it was first seen
    active, `bare` whether it was ever seen up without the keyboard for longer than the app's own
    deadline to get it (then it must close)."""

    def __init__(self, s):
        self.s = s
        self.at = None
        self.shown_at = None
        self.bare = False
        self.done = False
        self.thread = threading.Thread(target=self.watch)
        self.thread.start()

    def watch(self):
        end = time.monotonic() + 20
        while not self.done and time.monotonic() < end:
            shown = panel(self.s)
            now = time.monotonic()
            if shown:
                if self.shown_at is None:
                    self.shown_at = now
                if xdotool(self.s, "getactivewindow") == shown[:1]:
                    if self.at is None:
                        self.at = now
                elif now - self.shown_at > 2.5:
                    self.bare = True
            else:
                self.shown_at = None
            time.sleep(0.05)

    def stop(self):
        self.done = True
        self.thread.join()


def run_rows(s, desk, data, script=LATIN):
    """`desk`: capture() presses the capture key, press(ch) types one character (letters and
    space), enter() and escape() their keys. Returns the lines that were to be filed whole: after
    the app quit (its last save), the inbox holds those and nothing else new."""
    before = cards(data)
    filed = []
    for start_ms, (keys, line) in zip(ROWS, script.lines):
        row = "%s row %+d ms" % (script.name, start_ms)
        assert not panel(s), "the capture panel was up before the " + row
        watch = Activation(s)
        try:
            if start_ms < 0:
                # The line starts in the terminal; the key comes in the middle of it and the
                # typing goes on through the panel's coming. It ends on a word and a space, so
                # that its Return, were it let through, would file the line (while a syllable is
                # being composed, a Return only finishes it).
                t0 = time.monotonic()
                lead = int(-start_ms / 1000 / KEY_GAP)
                stream = ((keys + " ") * 40)[:lead + int(1.5 / KEY_GAP)].rstrip() + " "
                if hasattr(desk, "burst"):  # a keyboard that keeps the pace itself
                    desk.burst(stream[:lead], stream[lead:])
                    ended = time.monotonic()
                else:
                    # Typed on until the panel has held the keyboard a second, so the line
                    # always runs into it however slowly it comes.
                    i = 0
                    while i < lead or (watch.at is None or time.monotonic() - watch.at < 1.0
                                       or stream[(i - 1) % len(stream)] != " "):
                        assert i < 20 / KEY_GAP, row + ": the panel never took the keyboard"
                        if i == lead:
                            desk.capture()
                        desk.press(stream[i % len(stream)])
                        i += 1
                        time.sleep(KEY_GAP)
                    ended = time.monotonic()
                    desk.enter()  # the one Return that ends a line in the terminal
                assert watch.at and t0 < watch.at < ended, row + ": the panel did not come in the middle of the line"
                offset = (t0 - watch.at) * 1000
            else:
                desk.capture()
                wait_for("the panel to hold the keyboard", lambda: watch.at is not None, 20)
                time.sleep(max(0.0, start_ms / 1000 - (time.monotonic() - watch.at)))
                t0 = time.monotonic()
                for ch in keys:
                    desk.press(ch)
                    time.sleep(KEY_GAP)
                enter(desk, script)
                offset = (t0 - watch.at) * 1000
            log("%s: the line began %.0f ms from the activation" % (row, offset))
            if start_ms >= 0:
                filed.append(line)
                try:
                    wait_for(row + ": the line in the inbox", lambda: line in cards(data), 4)
                except AssertionError:
                    # Taken for the end of a line begun elsewhere (a desktop slow to say the
                    # panel is active makes the line's first key look too soon): the line stays
                    # in the field, the panel says why, and a second Return files it.
                    log("%s: held; a second Return" % row)
                    desk.enter()
                    wait_for(row + ": the line in the inbox after a second Return", lambda: line in cards(data), 10)
            time.sleep(2)  # a piece of the line would be saved by now; a bare panel closed
        finally:
            watch.stop()
        assert not watch.bare, row + ": the panel was up without the keyboard"
        new = [t for t in cards(data) if t not in before]
        assert new == ([line] if start_ms >= 0 else []), "%s: filed %r" % (row, new)
        before += new
        if panel(s):
            desk.escape()
            wait_for("the panel to close", lambda: not panel(s), 10)
        time.sleep(1)
    return filed


def run_paces(s, desk, data, script=LATIN):
    """The chord in the middle of a line at each of PACES, typed by a keyboard that keeps the pace
    itself (`desk.burst(before, after, gap_ms)`): no card holds a piece of it, and the panel is
    never up without the keyboard."""
    before = cards(data)
    keys = script.lines[0][0]
    for gap in PACES:
        row = "%s at %d ms a key" % (script.name, gap)
        assert not panel(s), "the capture panel was up before the " + row
        watch = Activation(s)
        try:
            lead = max(2, int(0.3 / (gap / 1000)))  # the chord 300 ms into the line
            tail = max(6, int(1.5 / (gap / 1000)))
            stream = ((keys + " ") * 80)[:lead + tail].rstrip() + " "
            desk.burst(stream[:lead], stream[lead:], gap)
            log("%s: the chord %d keys into the line" % (row, lead))
            time.sleep(2)  # a piece of the line would be saved by now; a bare panel closed
        finally:
            watch.stop()
        assert not watch.bare, row + ": the panel was up without the keyboard"
        new = [t for t in cards(data) if t not in before]
        assert new == [], "%s: filed %r" % (row, new)
        if panel(s):
            desk.escape()
            wait_for(row + ": the panel to close on Escape", lambda: not panel(s), 10)
        time.sleep(1)


def enter(desk, script):
    for i in range(script.returns):
        if i:
            time.sleep(0.3)
        desk.enter()
