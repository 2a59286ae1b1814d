#!/usr/bin/env python3
"""The capture key's path, measured on an X server of its own (Xvfb, openbox, xcompmgr) with the
large person state: from the key (or the desktop action's command, `varno --capture`, which a
desktop's key binding runs) until the capture panel is on screen and holds the keyboard, against
the window manager activating the existing main window in the same rounds: from minimized
(activate) and from behind another program (raise).

Usage: capture_key.py VARNO_EXE [ROUNDS]    (bench/capture_key_turns.py runs two builds in turns)
The watcher (bench_capture_watch, built with VARNO_BENCH=ON beside VARNO_EXE's build, or named by
CAPTURE_WATCH) presses the keys and asks for the activation itself and stamps, on one clock, the
Space of Alt+Space reaching the X server (a person's chord happens at that press; Alt is held
30 ms before it, as a hand does; the clock starts as the press is sent, as the activation's starts
as its request is sent) or the activation request, and each window's coming: mapped, on
the screen, with a shape and an opacity that show something (the first step of the panel's fade
counts), holding the keyboard focus with no grab keeping the keys from it (the chord's grab
ends once the panel has the focus), and named active by the window manager. A path's figure ends
when its window is both on screen and what is typed reaches it: the same rule for the main window
and the panel. Openbox's iconify animation is off, so that a restored window is on screen as mapped.
The command's path counts from its start.
Prints each path's median and ratio, the median of each step, the app's own steps
(VARNO_TRACE_CAPTURE) from the Space press, and the bench's former figures measured in the same
rounds: from before xdotool starts (its 12 ms between Alt and Space included) until `xdotool
getactivewindow`, run every 2 ms, names the window; and until the app saw the window manager name
it active.
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "journeys"))
import fixtures  # noqa: E402


def x(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=20).stdout.strip()


def active(env):
    return x(env, "xdotool", "getactivewindow")


TRACE = re.compile(r"^\[capture\]\s+([0-9.]+) ms\s+(.*?) (\d+)$")


def trace_steps(path):
    """(absolute monotonic ms, step) of each line a traced process wrote; its "clock" line gives
    the system clock at its zero."""
    steps, zero = [], None
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = TRACE.match(line.strip())
                if not m:
                    continue
                at, what, arg = float(m.group(1)), m.group(2), int(m.group(3))
                if what == "clock":
                    zero = arg - at
                    steps.append((arg, "process at main()"))
                elif zero is not None:
                    steps.append((zero + at, what))
    except FileNotFoundError:
        pass
    return steps


def split(rounds, steps):
    """Each step's median time from its round's start (the first time it shows in the round)."""
    seen = {}
    order = []
    for start, end in rounds:
        first = {}
        for at, what in steps:
            if start - 1 <= at <= end + 300 and what not in first:
                first[what] = at - start
        for what, took in first.items():
            if what not in seen:
                seen[what] = []
                order.append(what)
            seen[what].append(took)
    order.sort(key=lambda w: statistics.median(seen[w]))
    return [(w, statistics.median(seen[w]), len(seen[w])) for w in order]


def until(what, fn, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = fn()
        if v:
            return v
        time.sleep(0.002)
    raise SystemExit("capture_key: timed out waiting for " + what)


def find_watcher(exe):
    if os.environ.get("CAPTURE_WATCH"):
        return os.path.abspath(os.environ["CAPTURE_WATCH"])
    d = os.path.dirname(exe)
    for _ in range(3):
        for sub in ("bench", "."):
            path = os.path.join(d, sub, "bench_capture_watch")
            if os.access(path, os.X_OK):
                return path
        d = os.path.dirname(d)
    raise SystemExit("capture_key: no bench_capture_watch (configure with -DVARNO_BENCH=ON and build it, "
                     "or name it in CAPTURE_WATCH)")


class Watcher:
    """bench_capture_watch, one line a command and an answer."""

    def __init__(self, path, env):
        log = os.environ.get("CAPTURE_WATCH_LOG")
        self.p = subprocess.Popen([path], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
                                  stderr=open(log, "w") if log else None)
        if self.p.stdout.readline().strip() != "ready":
            raise SystemExit("capture_key: the watcher did not start")

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        answer = self.p.stdout.readline().strip()
        return json.loads(answer) if answer.startswith("{") else answer

    def close(self):
        try:
            self.p.stdin.write("quit\n")
            self.p.stdin.flush()
        except OSError:
            pass
        self.p.wait(5)


STEPS = ("space", "request", "focus", "keys", "active", "mapped", "placed", "shaped", "opaque", "full", "painted", "visible", "done")
STEP_WORDS = {
    "space": "the Space seen on the server (raw key)",
    "request": "activation request seen on the root",
    "focus": "holds the keyboard focus",
    "keys": "and no grab keeps the keys from it",
    "active": "named active by the window manager",
    "mapped": "mapped (and its frame)",
    "placed": "on the screen",
    "shaped": "its shape shows something",
    "opaque": "opacity above nothing",
    "full": "fully opaque",
    "painted": "first drawn since the start (rounds it drew)",
    "visible": "on screen: all four above",
    "done": "on screen and the keys reach it",
}


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    exe = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    watcher_path = find_watcher(exe)
    work = tempfile.mkdtemp(prefix="varno-capkey-")
    procs = []
    watcher = None
    bus_pid = None
    print("load before: %s" % load(), flush=True)
    try:
        display = ":%d" % (90 + os.getpid() % 100)
        procs.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
                                      stderr=subprocess.DEVNULL))
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=work, QT_ACCESSIBILITY="0", VARNO_TRACE_CAPTURE="1")
        env.pop("WAYLAND_DISPLAY", None)
        until("the X server", lambda: os.path.exists("/tmp/.X11-unix/X" + display[1:]))
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, env=env).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        bus_pid = int(bus[1])
        # openbox without its Alt+Space window menu, so that the key is ours, and without the
        # iconify animation, so that a restored window is on screen once mapped.
        rc = os.path.join(work, "rc.xml")
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'<keybind key="A-space">.*?</keybind>', "", text, flags=re.S)
        text = text.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(text)
        procs.append(subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=env,
                                      stderr=subprocess.DEVNULL))
        procs.append(subprocess.Popen(["xcompmgr"], env=env, stderr=subprocess.DEVNULL))
        until("the window manager", lambda: "_NET_CLIENT_LIST" in x(env, "xprop", "-root", "_NET_CLIENT_LIST"))
        os.makedirs(os.path.join(work, "varno"))
        state = fixtures.person()
        state.update({"version": 4, "onboarded": True, "tours": ["personal"]})
        with open(os.path.join(work, "varno", "state.json"), "w", encoding="utf-8") as f:
            json.dump(state, f, ensure_ascii=False)
        app_trace = os.path.join(work, "app.trace")
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=open(app_trace, "w"))
        procs.append(app)
        main_win = until("the main window", lambda: x(env, "xdotool", "search", "--onlyvisible", "--pid",
                                                        str(app.pid)).split("\n")[0])
        other = subprocess.Popen(["xmessage", "-geometry", "300x100+50+50", "other program"], env=env)
        procs.append(other)
        other_win = until("the other window", lambda: x(env, "xdotool", "search", "--onlyvisible", "--class",
                                                         "xmessage").split("\n")[0])
        time.sleep(5)  # the panel is built half a second after the start; a loaded machine takes longer
        watcher = Watcher(watcher_path, env)
        # Each round activates the main window from where it waits minimized.
        x(env, "xdotool", "windowminimize", main_win)
        ms = lambda: time.monotonic() * 1000

        def settle():
            # A person does not press the key within a moment of the last window's change.
            time.sleep(0.25)

        def from_other():
            got = watcher.ask("activate " + other_win)
            if "timeout" in got or watcher.ask("until-active %s 5000" % other_win) != "ok":
                raise SystemExit("capture_key: the other program did not come in front")
            settle()

        def close_panel(panel):
            watcher.ask("tap escape")
            if watcher.ask("until-not-active %d 5000" % panel) != "ok":
                raise SystemExit("capture_key: the panel did not close")

        watched = {"activate": [], "raise": [], "key": [], "command": []}
        spans = {name: [] for name in watched}  # (start, end) of each round, absolute ms
        old = {"activate": [], "key": []}
        old_spans = {"activate": [], "key": []}
        command_steps = []
        missed = []

        def record(name, got, start=None):
            if "timeout" in got:
                missed.append(name)
                return None
            if start is not None:  # counted from the caller's start, not the watcher's
                shift = got["start"] - start
                for step in STEPS:
                    if got[step] >= 0:
                        got[step] += shift
                got["start"] = start
            watched[name].append(got)
            spans[name].append((got["start"], got["start"] + got["done"]))
            return got

        # The bench's former look, kept for comparison.
        def active():
            return x(env, "xdotool", "getactivewindow")

        def panel_active():
            a = active()
            return a and a not in (other_win, main_win)

        key_delay = ["--delay", os.environ["CAPTURE_KEY_DELAY"]] if os.environ.get("CAPTURE_KEY_DELAY") else []
        for _ in range(rounds):
            from_other()
            record("activate", watcher.ask("activate " + main_win))
            # Again from behind the other program, not minimized: a raise and the keyboard.
            from_other()
            record("raise", watcher.ask("activate " + main_win))
            x(env, "xdotool", "windowminimize", main_win)

            from_other()
            got = record("key", watcher.ask("chord"))
            if got:
                settle()
                close_panel(got["window"])

            from_other()
            trace = os.path.join(work, "command-%d.trace" % len(spans["command"]))
            t = ms()
            forward = subprocess.Popen([exe, "--capture"], env=env, stdout=subprocess.DEVNULL, stderr=open(trace, "w"))
            got = record("command", watcher.ask("await"), t)
            forward.wait(10)
            command_steps += trace_steps(trace)
            if got:
                settle()
                close_panel(got["window"])

            from_other()
            t = time.monotonic()
            x(env, "xdotool", "windowactivate", main_win)
            until("the main window active", lambda: active() == main_win)
            old["activate"].append((time.monotonic() - t) * 1000)
            old_spans["activate"].append((t * 1000, ms()))
            x(env, "xdotool", "windowminimize", main_win)

            from_other()
            t = time.monotonic()
            x(env, "xdotool", "key", *key_delay, "alt+space")
            until("the panel from the key", panel_active)
            old["key"].append((time.monotonic() - t) * 1000)
            old_spans["key"].append((t * 1000, ms()))
            settle()
            x(env, "xdotool", "key", "Escape")
            until("the panel to close", lambda: not panel_active())

        print("load after: %s; %d rounds%s" % (load(), rounds,
                                             "; no window came in time: " + " ".join(missed) if missed else ""))
        done = {name: [r["done"] for r in watched[name]] for name in watched}
        base = statistics.median(done["activate"])
        rbase = statistics.median(done["raise"])
        print("From the Space press (key), the activation request (activate: the main window minimized; raise: "
              "behind the other program) or the command's start, until the window is on screen and the keys reach it "
              "(median ms, ratio to activate and to raise, each round):")
        for name in ("activate", "raise", "key", "command"):
            m = statistics.median(done[name])
            print("  %-9s %7.1f ms  ratio %.2f  %.2f   (%s)" % (name, m, m / base, m / rbase,
                                                            " ".join("%.0f" % t for t in done[name])))
        for name in ("activate", "raise", "key", "command"):
            print("%s: each step as the watcher saw it (median ms, rounds)" % name)
            rows = []
            for step in STEPS:
                v = [r[step] for r in watched[name] if r[step] >= 0]
                if v:
                    rows.append((statistics.median(v), step, len(v)))
            for took, step, n in sorted(rows):
                print("  %7.1f  %-44s %d" % (took, STEP_WORDS[step], n))

        app_steps = trace_steps(app_trace)
        for name in ("key", "command"):
            print("%s: the app's steps from the round's start (median ms, rounds seen)" % name)
            for what, took, n in split(spans[name], app_steps + (command_steps if name == "command" else [])):
                print("  %7.1f  %-44s %d" % (took, what, n))

        # The former figures: the bench's own look, and the window manager's word as the app saw it.
        marked = "active window changed (window manager)"
        marks = {}
        for name in ("activate", "key"):
            marks[name] = []
            for start, end in old_spans[name]:
                at = [a for a, what in app_steps if what == marked and start - 1 <= a <= end + 300]
                if at:
                    marks[name].append(min(at) - start)
        print("The former figures, same rounds (from before xdotool starts; %s):"
              % ("its default 12 ms between Alt and Space" if not key_delay else "--delay " + key_delay[1]))
        obase = statistics.median(old["activate"])
        for name in ("activate", "key"):
            m = statistics.median(old[name])
            line = "  %-9s seen active by xdotool getactivewindow: %7.1f ms  ratio %.2f" % (name, m, m / obase)
            if marks[name] and marks["activate"]:
                mm = statistics.median(marks[name])
                line += ";  marked active as the app saw it: %7.1f ms  ratio %.2f" % (
                    mm, mm / statistics.median(marks["activate"]))
            print(line)
        if os.environ.get("CAPTURE_KEY_JSON"):
            # Every round's figures, for bench/capture_key_turns.py.
            with open(os.environ["CAPTURE_KEY_JSON"], "w", encoding="utf-8") as f:
                json.dump({"watched": done, "seen": old, "marked": marks}, f)
        if os.environ.get("CAPTURE_KEY_RAW"):
            for name in ("key", "command"):
                if not spans[name]:
                    continue
                start, end = spans[name][-1]
                print("%s: the last round, step by step" % name)
                events = [(at, what) for at, what in app_steps + (command_steps if name == "command" else [])]
                events += [(start + v, "watcher: " + STEP_WORDS[k]) for k, v in watched[name][-1].items()
                           if k in STEPS and v >= 0]
                for at, what in sorted(events):
                    if start - 1 <= at <= end + 300:
                        print("  %7.1f  %s" % (at - start, what))
    finally:
        if watcher:
            watcher.close()
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if bus_pid:
            try:
                os.kill(bus_pid, 15)
            except Exception:
                pass
        if os.environ.get("CAPTURE_KEY_KEEP"):
            print("kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
