#!/usr/bin/env python3
"""The capture chord on GNOME (gnome-shell 43 headless, the settings daemon's media keys, a native
Wayland program in front): from the chord to the capture panel being the active window, through
`varno --capture` and the running copy, against a plain command bound to another chord in the same
session (`touch`), in turns. The same loop watches for both, so both are seen equally late.

Usage: capture_key_gnome.py VARNO_EXE [ROUNDS]    (needs the tools of tests/wayland)
With CAPTURE_KEY_JSON=path it also writes every round's figures there (bench/capture_key_turns.py).
Prints each path's median in ms (from the chord's first key; its three keys go down 50 ms apart)
and the ratio of the panel's to the plain command's, then where the capture's time went: the
median of each step that the running copy and the launch it answers trace (VARNO_TRACE_CAPTURE).
"""
import json
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wayland"))
from active_time import Varno, seed  # noqa: E402
from gnome_session import GnomeSession, log, wait_for  # noqa: E402

sys.path.insert(0, HERE)
from capture_key import split, trace_steps  # noqa: E402

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
BASE = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
SPACE, SHIFT, ALT, CTRL, K, ESCAPE = 57, 42, 56, 29, 37, 1


def gsettings(s, *args):
    out = subprocess.run(["gsettings", *args], env=s.env, capture_output=True, text=True, timeout=20)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()


def bind(s, name, command, chord):
    gsettings(s, "set", CUSTOM + BASE + name + "/", "name", "'%s'" % name)
    gsettings(s, "set", CUSTOM + BASE + name + "/", "command", "\"%s\"" % command)
    gsettings(s, "set", CUSTOM + BASE + name + "/", "binding", "'%s'" % chord)


def active_name(s):
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=s.client_env(),
                          capture_output=True, text=True, timeout=10).stdout.strip()


def timed(s, keys, done, spans=None):
    # Watched from the first key on: the chord's keys go down and up on a thread of their own.
    fingers = threading.Thread(target=s.chord, args=keys)
    start = time.monotonic()
    fingers.start()
    end = start + 20
    while time.monotonic() < end:
        panel = active_name(s) == "담아두기"  # looked at in both paths, so both wait alike
        if done(panel):
            took = (time.monotonic() - start) * 1000
            if spans is not None:
                spans.append((start * 1000, start * 1000 + took))
            fingers.join()
            return took
        time.sleep(0.005)
    fingers.join()
    return None


def main():
    exe = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    os.environ["VARNO_EXE"] = exe
    # The app and the launches the settings daemon starts (which write to its log) trace their steps.
    os.environ["VARNO_TRACE_CAPTURE"] = "1"
    with GnomeSession("capkey", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        mark = os.path.join(s.dir, "plain-ran")
        bind(s, "plain", "touch " + mark, "<Control><Alt>k")
        bind(s, "capture", "'%s' --capture" % exe, "<Shift><Alt>space")
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%splain/', '%scapture/']" % (BASE, BASE))
        app = Varno(s, "varno")
        wait_for("the app's window", lambda: "varno" in subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^varno$"], env=s.client_env(),
            capture_output=True, text=True).stdout or True, 60)
        time.sleep(6)
        s.input()
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(3)
        assert term.poll() is None, "weston-terminal did not start"
        times = {"plain": [], "capture": []}
        spans = []
        for _ in range(rounds):
            if os.path.exists(mark):
                os.remove(mark)
            plain = timed(s, (CTRL, ALT, K), lambda panel: os.path.exists(mark))
            time.sleep(0.5)
            capture = timed(s, (SHIFT, ALT, SPACE), lambda panel: panel, spans)
            if plain is None or capture is None:
                # A round that timed out (a loaded machine): the rounds so far count.
                log("a round found no panel; stopping after %d rounds" % len(times["capture"]))
                break
            times["plain"].append(plain)
            times["capture"].append(capture)
            s.key(ESCAPE)
            wait_for("the panel to close", lambda: active_name(s) != "담아두기", 10)
            time.sleep(1)
        app.quit()
        steps = trace_steps(os.path.join(s.dir, "varno.log"))
        forwards = os.path.join(s.dir, "gsd-media-keys.log")
        # Each launch's trace starts with its own clock line.
        with open(forwards, encoding="utf-8", errors="replace") as f:
            runs = f.read().split("  clock ")
        for k, run in enumerate(runs[1:]):
            part = os.path.join(s.dir, "forward-%d.trace" % k)
            with open(part, "w", encoding="utf-8") as f:
                f.write("[capture]      0.0 ms  clock " + run)
            steps += trace_steps(part)
        if os.environ.get("CAPTURE_KEY_JSON"):
            with open(os.environ["CAPTURE_KEY_JSON"], "w", encoding="utf-8") as f:
                json.dump(times, f)
        base = statistics.median(times["plain"])
        for name in ("plain", "capture"):
            m = statistics.median(times[name])
            log("%-8s median %7.1f ms  ratio %.2f   (%s)" % (name, m, m / base,
                                                           " ".join("%.0f" % t for t in times[name])))
        log("capture: steps from the chord's first key (median ms, rounds seen)")
        for what, took, n in split(spans, steps):
            log("  %7.1f  %-44s %d" % (took, what, n))


if __name__ == "__main__":
    main()
