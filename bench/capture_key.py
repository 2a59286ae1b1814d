#!/usr/bin/env python3
"""The capture key's path, measured on an X server of its own (Xvfb, openbox, xcompmgr) with the
large person state: how long from the key (or the desktop action's command, `varno --capture`,
which a desktop's key binding runs) until the capture panel is the active window, against the
window manager activating the existing main window in the same turns.

Usage: capture_key.py VARNO_EXE [ROUNDS]    (scripts/bench-capture-key builds and runs it)
Prints each path's median in ms and its ratio to the activation's median.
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
        env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=work, QT_ACCESSIBILITY="0")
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
        app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

        times = {"activate": [], "key": [], "command": []}
        for _ in range(rounds):
            from_other()
            t = time.monotonic()
            x(env, "xdotool", "windowactivate", main_win)
            until("the main window active", lambda: active(env) == main_win)
            times["activate"].append((time.monotonic() - t) * 1000)
            x(env, "xdotool", "windowminimize", main_win)

            from_other()
            t = time.monotonic()
            x(env, "xdotool", "key", "alt+space")
            until("the panel from the key", panel_active)
            times["key"].append((time.monotonic() - t) * 1000)
            close_panel()

            from_other()
            t = time.monotonic()
            subprocess.Popen([exe, "--capture"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            until("the panel from the command", panel_active)
            times["command"].append((time.monotonic() - t) * 1000)
            close_panel()

        base = statistics.median(times["activate"])
        for name in ("activate", "key", "command"):
            m = statistics.median(times[name])
            print("%-9s median %7.1f ms  ratio %.2f" % (name, m, m / base))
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
