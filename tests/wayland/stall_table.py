"""The capture key on a Wayland desktop with a hand typing a line at once around it, as a keyboard
sends keys (at its own steady pace, never waiting for the compositor), and the compositor slow to
map the panel: one cell per {pace} x {when the line begins against the chord} x {no stall, the
compositor stopped for 0.8 s right after the app asks to map the panel}. In every cell each typed
key ends up in the terminal, the panel's field or a card (typed = terminal + field + cards); no
card holds a piece of a line; the panel is never up without the keyboard or unpainted; Escape
closes it. The desktop's module gives the keyboard (`send(schedule)`) and says which cells it
cannot keep whole (`KNOWN`), with the figures measured there."""
import collections
import os
import signal
import threading
import time
import urllib.parse

from burst_rows import Activation, cards, panel
from gnome_session import log, wait_for

PACES = (30, 70, 150, 250)  # ms a key
STARTS = (-300, 0, 150)  # the line's first key against the chord (ms); 0: the beat after it
STALL_S = 0.8
TAIL_MS = 2200  # the typing goes on this long after the chord, through the panel's coming
TEXT = "quick note about the meeting with design "
HOLD_MS = 15  # a key is down this long

CODES = dict(zip("qwertyuiopasdfghjklzxcvbnm", [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36,
                                                37, 38, 44, 45, 46, 47, 48, 49, 50]), **{" ": 57})
RETURN, ESCAPE = 28, 1


def schedule(gap, start):
    """The keys of one cell: (ms from the chord, token) with token a character, "chord" or
    "return", and the text typed."""
    out = []
    t = 0
    if start < 0:
        lead = max(1, round(-start / gap))
        t = -lead * gap
        for i in range(lead):
            out.append((t, None))
            t += gap
    out.append((0, "chord"))
    t = max(start, 30) if start >= 0 else gap
    while t <= TAIL_MS or sum(1 for _, k in out if k is None and _ > 0) < 6:
        out.append((t, None))
        t += gap
    out.append((t, "return"))
    typed = []
    events = []
    for when, token in out:
        if token is None:
            token = TEXT[len(typed) % len(TEXT)]
            typed.append(token)
        events.append((when, token))
    return events, "".join(typed)


class Terminal:
    """weston-terminal whose shell writes every key it gets to a file as it comes (no line
    editing, no echo): what reached the terminal can be read."""

    def __init__(self, s, name="weston-terminal"):
        self.path = os.path.join(s.dir, name + ".typed")
        shell = os.path.join(s.dir, name + ".sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nstty -icanon -echo\nexec cat > '%s'\n" % self.path)
        os.chmod(shell, 0o755)
        self.proc = s.spawn(name, ["weston-terminal", "--shell=" + shell], env=dict(s.client_env(), DISPLAY=""))
        wait_for("the terminal's shell", lambda: os.path.exists(self.path), 20)
        assert self.proc.poll() is None, "weston-terminal did not start"

    def read(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return f.read()


class Stall:
    """Follows the app's trace; while armed, stops the compositor (SIGSTOP) for STALL_S right after
    the app asks to map the panel, and says when."""

    def __init__(self, s, app_name, pid):
        self.path = os.path.join(s.dir, app_name + ".log")
        self.pid = pid
        self.armed = False
        self.stopped_at = None
        self.done = False
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        with open(self.path, "rb") as f:
            f.seek(0, os.SEEK_END)
            rest = b""
            while not self.done:
                chunk = f.read()
                if not chunk:
                    time.sleep(0.002)
                    continue
                rest += chunk
                lines = rest.split(b"\n")
                rest = lines.pop()
                if self.armed and any(b"panel mapping asked" in line for line in lines):
                    self.armed = False
                    os.kill(self.pid, signal.SIGSTOP)
                    try:
                        self.stopped_at = time.monotonic()
                        time.sleep(STALL_S)
                    finally:
                        os.kill(self.pid, signal.SIGCONT)

    def stop(self):
        self.done = True
        self.thread.join()


def field_traces(text):
    """What the panel's field held at each closing, in the app's trace."""
    out = []
    for line in text.splitlines():
        for what in ("panel closed, field kept: ", "panel dismissed, field dropped: "):
            at = line.find(what)
            if at >= 0:
                out.append(urllib.parse.unquote(line[at + len(what):].strip().strip('"')))
    return out


Cell = collections.namedtuple("Cell", "gap start stall typed terminal field cards lost active_ms stopped_ms in_stall "
                                      "in_flight handover problems")


def letters(text):
    return collections.Counter(ch for ch in text if not ch.isspace())


def run_cell(s, send, data, app_name, stall, term, gap, start, stalled, escape):
    """One cell; returns what went where."""
    events, typed = schedule(gap, start)
    problems = []
    assert not panel(s), "the capture panel was up before the cell"
    term_before = len(term.read())
    log_path = os.path.join(s.dir, app_name + ".log")
    log_before = os.path.getsize(log_path)
    cards_before = cards(data)
    watch = Activation(s)
    stall.stopped_at = None
    stall.armed = stalled
    try:
        chord_at = send(events)
        time.sleep(STALL_S + 1.8 if stalled else 2.0)  # a bare panel closed; a late map withdrawn
        stall.armed = False
    finally:
        watch.stop()
    try:
        up = bool(panel(s))
        if up:
            escape()
            try:
                wait_for("the panel to close on Escape", lambda: not panel(s), 5)
            except AssertionError:
                problems.append("Escape did not close the panel")
                escape()
                wait_for("the panel to close on a second Escape", lambda: not panel(s), 10)
    finally:
        time.sleep(0.6)
    if watch.bare:
        problems.append("the panel was up without the keyboard")
    got_term = term.read()[term_before:]
    with open(log_path, encoding="utf-8", errors="replace") as f:
        f.seek(log_before)
        trace = f.read()
    fields = field_traces(trace)
    new = [t for t in cards(data) if t not in cards_before]
    if "panel mapped" in trace and "panel painted" not in trace:
        problems.append("the panel showed unpainted")
    first_key = chord_at + events[0][0] / 1000 if events[0][1] != "chord" else chord_at + events[1][0] / 1000
    whole = typed.strip()
    for card in new:
        # A card only for a line typed whole into the panel after it showed.
        if card != whole or watch.at is None or first_key < watch.at:
            problems.append("a fragment card %r" % card)
    have = letters(got_term) + letters("".join(fields)) + letters("".join(new))
    want = letters(typed)
    lost = sum((want - have).values())
    extra = sum((have - want).values())
    if extra:
        problems.append("%d keys more than typed" % extra)
    # The keys sent while the compositor was stopped.
    in_stall = 0
    if stall.stopped_at is not None:
        since = (stall.stopped_at - chord_at) * 1000
        in_stall = sum(1 for when, token in events if len(token) == 1 and token != " "
                       and since <= when <= since + STALL_S * 1000)
    # The keys sent between the chord and the panel's activation (as the test saw it, polling).
    in_flight = 0
    if watch.at is not None:
        until = (watch.at - chord_at) * 1000 + 100
        in_flight = sum(1 for when, token in events if len(token) == 1 and token != " " and 0 < when <= until)
    # Whether the lost keys are one run, between the last the terminal got and the first the
    # panel got (the keyboard's way from one to the other), and when they were sent.
    handover = None
    head = "".join(ch for ch in got_term if not ch.isspace())
    tail = "".join(ch for ch in "".join(fields) + "".join(new) if not ch.isspace())
    flat = [(when, token) for when, token in events if len(token) == 1 and token != " "]
    if lost and not extra and len(head) + len(tail) + lost == len(flat) and \
            "".join(t for _, t in flat).startswith(head) and "".join(t for _, t in flat).endswith(tail):
        handover = (flat[len(head)][0], flat[len(head) + lost - 1][0])
    cell = Cell(gap, start, stalled, sum(want.values()), sum(letters(got_term).values()),
                sum(letters("".join(fields)).values()), sum(letters("".join(new)).values()), lost,
                None if watch.at is None else round((watch.at - chord_at) * 1000),
                None if stall.stopped_at is None else round((stall.stopped_at - chord_at) * 1000), in_stall, in_flight,
                handover, problems)
    log("%4d ms a key, begun %+4d ms, %s: typed %d = terminal %d + field %d + cards %d, lost %d; active at %s ms%s%s"
        % (gap, start, "stalled" if stalled else "no stall", cell.typed, cell.terminal, cell.field, cell.cards,
           lost, cell.active_ms, "" if cell.stopped_ms is None else ", stopped at %d ms (%d keys sent while stopped)" % (
               cell.stopped_ms, in_stall),
           "".join("; " + p for p in problems)))
    if handover:
        log("    the lost keys: one run, sent from %d to %d ms after the chord" % handover)
    if not up and not watch.shown_at:
        log("    (the panel never showed)")
    return cell


def run_table(s, send, data, app_name, compositor_pid, term, escape, known, cells=None):
    """Every cell of the table (or `cells`: (gap, start, stalled) triples). `known(cell)` gives the
    reason a desktop loses keys in a cell, measured there, or None: such a cell's lost keys are
    reported, not failed, and everything else of it still holds. Returns the failures."""
    stall = Stall(s, app_name, compositor_pid)
    failures = []
    # One showing first, nothing typed: the session's first one pays for what the compositor and
    # the app load on first use, which would stretch the first cell's times alone (the guard's
    # table holds what KWin's first showing hands on).
    watch = Activation(s)
    try:
        send([(0, "chord")])
        wait_for("the first panel to hold the keyboard", lambda: watch.at is not None, 20)
    finally:
        watch.stop()
    time.sleep(0.5)
    escape()
    wait_for("the first panel to close on Escape", lambda: not panel(s), 10)
    time.sleep(1)
    try:
        for stalled in (False, True):
            for gap in PACES:
                for start in STARTS:
                    if cells is not None and (gap, start, stalled) not in cells:
                        continue
                    c = run_cell(s, send, data, app_name, stall, term, gap, start, stalled, escape)
                    why = []
                    if c.lost:
                        reason = known(c)
                        if reason:
                            log("    %d keys lost: %s" % (c.lost, reason))
                        else:
                            why.append("%d keys vanished" % c.lost)
                    why += c.problems
                    if why:
                        failures.append("%d ms a key, begun %+d ms, %s: %s" % (
                            c.gap, c.start, "stalled" if c.stall else "no stall", "; ".join(why)))
                    time.sleep(0.5)
    finally:
        stall.stop()
    return failures
