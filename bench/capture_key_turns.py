#!/usr/bin/env python3
"""Two builds of the capture key's path in turns on the same machine (bench/capture_key.py for
each, one after the other, TURNS times), so that a change of the machine's load falls on both.

Usage: capture_key_turns.py [--gnome] BEFORE_EXE AFTER_EXE [TURNS] [ROUNDS]
Prints, per build and path, the median over every round of the time until the panel (or the main
window) is on screen and the keys reach it, as the bench's watcher saw it (from the Space press,
the activation request, the command's start), with
ratios to the activation of the existing main window; then the former figures (until xdotool saw
it active, until the app saw the window manager mark it, both from before xdotool starts); and the
load before and after.
With --gnome the same for bench/capture_key_gnome.py (a session each turn; ratios to the plain
command bound to a key).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    args = sys.argv[1:]
    gnome = args[:1] == ["--gnome"]
    if gnome:
        args = args[1:]
    exes = [os.path.abspath(args[0]), os.path.abspath(args[1])]
    turns = int(args[2]) if len(args) > 2 else 3
    rounds = args[3] if len(args) > 3 else "7"
    bench = [sys.executable, os.path.join(HERE, "capture_key.py")]
    if gnome:
        # The GNOME session's helpers want the system's Python and its D-Bus module.
        bench = ["/usr/bin/python3", os.path.join(HERE, "capture_key_gnome.py")]
    kinds = (("watched", "on screen, the keys reaching it"), ("seen", "former: seen active by xdotool"), ("marked", "former: marked active, as the app saw"))
    got = {exe: {kind: {} for kind, _ in kinds} for exe in exes}
    print("load before:", load(), flush=True)
    for turn in range(turns):
        for exe in exes:
            fd, out = tempfile.mkstemp(suffix=".json")
            os.close(fd)
            env = dict(os.environ, CAPTURE_KEY_JSON=out)
            subprocess.run(bench + [exe, rounds], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=900)
            with open(out, encoding="utf-8") as f:
                text = f.read()
            os.remove(out)
            if not text:
                print("turn %d %s: no figures" % (turn + 1, exe), flush=True)
                continue
            data = json.loads(text)
            if gnome:
                data = {"seen": data, "marked": {}}
            for kind, _ in kinds:
                for path, values in data.get(kind, {}).items():
                    got[exe][kind].setdefault(path, []).extend(values)
            print("turn %d %s done (load %s)" % (turn + 1, exe, load()), flush=True)
    print("load after:", load())
    for exe, label in zip(exes, ("before", "after")):
        for kind, what in kinds:
            base_path = "plain" if gnome else "activate"
            if not got[exe][kind].get(base_path):
                continue
            base = statistics.median(got[exe][kind][base_path])
            line = ", ".join("%s %.1f ms (%.2f×, n=%d)" % (path, statistics.median(v), statistics.median(v) / base, len(v))
                             for path, v in got[exe][kind].items() if v)
            print("%-6s %-40s %s" % (label, what + ":", line))


if __name__ == "__main__":
    main()
