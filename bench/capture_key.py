#!/usr/bin/env python3
"""The capture key's path, measured on an X server of its own (Xvfb, openbox, xcompmgr) with the
large person state: how long from the key (or the desktop action's command, `varno --capture`,
which a desktop's key binding runs) until the capture panel is the active window, against the
window manager activating the existing main window in the same turns.

Usage: capture_key.py VARNO_EXE [ROUNDS] [OTHER_EXE]    (scripts/bench-capture-key builds and runs it)
Prints each path's median in ms and its ratio to the activation's median, then where the time
went: the median of each step the app traces (VARNO_TRACE_CAPTURE) from the start of the round.
With OTHER_EXE (an older build, say) both run on the same X server, in turns, round by round.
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


def main():
    exe = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    work = tempfile.mkdtemp(prefix="varno-capkey-")
    procs = []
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
        # openbox without its Alt+Space window menu, so that the key is ours.
        rc = os.path.join(work, "rc.xml")
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'<keybind key="A-space">.*?</keybind>', "", text, flags=re.S)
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

        def from_other():
            x(env, "xdotool", "windowactivate", "--sync", other_win)
            until("the other program in front", lambda: active(env) == other_win)

        def panel_active():
            a = active(env)
            return a and a not in (other_win, main_win)

        def close_panel():
            x(env, "xdotool", "key", "Escape")
            until("the panel to close", lambda: not panel_active())

        # xdotool waits 12 ms between the chord's keys unless told otherwise (CAPTURE_KEY_DELAY=0).
        key_delay = ["--delay", os.environ["CAPTURE_KEY_DELAY"]] if os.environ.get("CAPTURE_KEY_DELAY") else []
        times = {"activate": [], "key": [], "command": []}
        spans = {"activate": [], "key": [], "command": []}
        command_steps = []
        ms = lambda: time.monotonic() * 1000
        for _ in range(rounds):
            from_other()
            t = time.monotonic()
            x(env, "xdotool", "windowactivate", main_win)
            until("the main window active", lambda: active(env) == main_win)
            times["activate"].append((time.monotonic() - t) * 1000)
            spans["activate"].append((t * 1000, ms()))
            x(env, "xdotool", "windowminimize", main_win)

            from_other()
            t = time.monotonic()
            x(env, "xdotool", "key", *key_delay, "alt+space")
            until("the panel from the key", panel_active)
            times["key"].append((time.monotonic() - t) * 1000)
            spans["key"].append((t * 1000, ms()))
            close_panel()

            from_other()
            trace = os.path.join(work, "command-%d.trace" % len(times["command"]))
            t = time.monotonic()
            forward = subprocess.Popen([exe, "--capture"], env=env, stdout=subprocess.DEVNULL, stderr=open(trace, "w"))
            until("the panel from the command", panel_active)
            times["command"].append((time.monotonic() - t) * 1000)
            spans["command"].append((t * 1000, ms()))
            forward.wait(10)
            command_steps += trace_steps(trace)
            close_panel()

        base = statistics.median(times["activate"])
        for name in ("activate", "key", "command"):
            m = statistics.median(times[name])
            print("%-9s median %7.1f ms  ratio %.2f   (%s)" % (name, m, m / base,
                                                           " ".join("%.0f" % t for t in times[name])))
        app_steps = trace_steps(app_trace)
        # When the window manager said which window is active, as the app saw it (the bench's
        # own look, a program started each time, comes later the busier the X server is).
        marked = "active window changed (window manager)"
        wm = {}
        for name in ("activate", "key", "command"):
            took = []
            for start, end in spans[name]:
                at = [a for a, what in app_steps if what == marked and start - 1 <= a <= end + 300]
                if at:
                    took.append(min(at) - start)
            if took:
                wm[name] = statistics.median(took)
        if os.environ.get("CAPTURE_KEY_JSON"):
            # Every round's figures, for bench/capture_key_turns.py.
            marks = {}
            for name in ("activate", "key", "command"):
                marks[name] = []
                for start, end in spans[name]:
                    at = [a for a, what in app_steps if what == marked and start - 1 <= a <= end + 300]
                    if at:
                        marks[name].append(min(at) - start)
            with open(os.environ["CAPTURE_KEY_JSON"], "w", encoding="utf-8") as f:
                json.dump({"seen": times, "marked": marks}, f)
        for name in wm:
            print("%-9s marked active by the window manager: median %7.1f ms  ratio %.2f"
                  % (name, wm[name], wm[name] / wm.get("activate", wm[name])))
        for name in ("key", "command"):
            print("%s: steps from the round's start (median ms, rounds seen)" % name)
            for what, took, n in split(spans[name], app_steps + (command_steps if name == "command" else [])):
                print("  %7.1f  %-44s %d" % (took, what, n))
            print("  %7.1f  %-44s" % (statistics.median(times[name]), "seen active by the bench"))
        if os.environ.get("CAPTURE_KEY_RAW"):
            for name in ("key", "command"):
                start, end = spans[name][-1]
                print("%s: the last round, step by step" % name)
                for at, what in sorted(app_steps + (command_steps if name == "command" else [])):
                    if start - 1 <= at <= end + 300:
                        print("  %7.1f  %s" % (at - start, what))
                print("  %7.1f  seen active by the bench" % (end - start))
    finally:
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        try:
            os.kill(bus_pid, 15)
        except Exception:
            pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
