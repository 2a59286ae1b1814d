"""A first start on GNOME over Wayland (gnome-shell 43 headless with the settings daemon's media
keys, no GlobalShortcuts portal), ten times over, each with a fresh data folder and settings:
whenever GNOME's settings are read, no notice stands beside the tour's welcome card; once the
tour is skipped ("건너뛰기") the window gives one notice, with GNOME's offer, on top and holding
the keyboard (Return closes it, and adds nothing to GNOME's settings)."""
import os
import shutil
import subprocess
import time

from active_time import Varno
from gnome_session import GnomeSession, log, run, wait_for

RETURN = 28
RUNS = 10
MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"


def shown(s, pid):
    """The app's shown X11 windows: (id, name, width, height)."""
    env = s.client_env()
    out = []
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                         capture_output=True, text=True, timeout=10).stdout.split()
    for wid in ids:
        name = subprocess.run(["xdotool", "getwindowname", wid], env=env, capture_output=True, text=True,
                              timeout=10).stdout.strip()
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=env, capture_output=True,
                             text=True, timeout=10).stdout
        vals = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        out.append((wid, name, int(vals.get("WIDTH", 0)), int(vals.get("HEIGHT", 0))))
    return out


def first_start(s, run):
    data = os.path.join(s.dir, "data-%d" % run)
    os.makedirs(data)
    # A person who never ran the app: no settings of its own either.
    shutil.rmtree(os.path.join(s.env["XDG_CONFIG_HOME"], "varno"), ignore_errors=True)
    s.env["XDG_DATA_HOME"] = data
    name = "varno-%d" % run
    app = Varno(s, name)
    pid = app.proc.pid
    # The welcome card (the window is not shown before the tour), and GNOME's settings read.
    welcome = wait_for("run %d: the welcome card" % run, lambda: [w for w in shown(s, pid) if w[2] < 700], 60)
    app.says("GNOME 단축키 확인: 없음", timeout=60)
    wins = shown(s, pid)
    assert len(wins) == 1, "run %d: beside the welcome card: %r" % (run, wins)
    # "건너뛰기", at the right of the card's lower row, clicked.
    wid, _, width, height = welcome[0]
    env = s.client_env()
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(width - 153), str(height - 141)], env=env,
                   timeout=10, check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "click", "1"], env=env, timeout=10, check=True)

    def notices():
        return [w for w in shown(s, pid) if w[1] == "varno" and w[2] < 700 and w[0] != wid]
    box = wait_for("run %d: the notice after the tour" % run, notices, 30)
    main = wait_for("run %d: the main window" % run, lambda: [w for w in shown(s, pid) if w[2] >= 700], 10)
    assert len(box) == 1 and len(main) == 1, "run %d: %r" % (run, shown(s, pid))
    active = lambda: subprocess.run(["xdotool", "getactivewindow"], env=env, capture_output=True, text=True,
                                    timeout=10).stdout.strip()
    wait_for("run %d: the notice to hold the keyboard" % run, lambda: active() == box[0][0], 10)
    s.key(RETURN)
    wait_for("run %d: Return to close the notice" % run, lambda: not notices(), 10)
    listed = subprocess.run(["gsettings", "get", MEDIA_KEYS, "custom-keybindings"], env=s.env,
                            capture_output=True, text=True, timeout=20).stdout
    assert "varno-capture" not in listed, "run %d: Return added GNOME's binding: %s" % (run, listed)
    assert not notices(), "run %d: a second notice" % run
    app.quit()


def journey():
    with GnomeSession("first", shell=True) as s:
        s.input()
        for run in range(RUNS):
            first_start(s, run)
            log("first start", run + 1, "of", RUNS, ": one notice, after the tour")


if __name__ == "__main__":
    run(journey)
