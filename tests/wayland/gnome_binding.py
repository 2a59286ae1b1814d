"""GNOME on Wayland without the GlobalShortcuts portal (mutter 43 headless): the window says once
that Alt+Space is out of its reach and offers "GNOME에 단축키 만들기"; pressed (the consent), the
app appends its custom binding to the user's own, on a chord GNOME does not hold, running
`varno --capture`; the user's binding is untouched; running that command, as the settings daemon
does on the chord, hands over to the running copy. (The chord itself is caught by gnome-shell and
gsd-media-keys, which this session does not run. The capture panel that opens is not looked at
here: on this headless session Xwayland 22.1 went away when it opened after the binding was made,
which the X11 journeys' capture checks do not see.)"""
import ast
import shlex
import subprocess
import sys
import time

from active_time import Varno, seed
from gnome_session import GnomeSession, log, wait_for

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
USER_PATH = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"
OURS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/"
TAB, SPACE = 15, 57  # evdev codes

def gsettings(s, *args):
    out = subprocess.run(["gsettings", *args], env=s.env, capture_output=True, text=True, timeout=20)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()

def shown_windows(s, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=s.client_env(),
                         capture_output=True, text=True, timeout=10).stdout.split()
    return set(out)

def geometry(s, wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=s.client_env(),
                         capture_output=True, text=True, timeout=10).stdout
    vals = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(vals.get("WIDTH", 0)), int(vals.get("HEIGHT", 0))

def journey():
    with GnomeSession("binding") as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        # The person's own binding, on the chord the app would otherwise take first.
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % USER_PATH)
        gsettings(s, "set", CUSTOM + USER_PATH, "name", "terminal")
        gsettings(s, "set", CUSTOM + USER_PATH, "command", "weston-terminal")
        gsettings(s, "set", CUSTOM + USER_PATH, "binding", "<Control><Alt>space")

        app = Varno(s, "varno")
        app.says("Wayland 세션: Alt+Space를 전역 단축키로 받을 수 없습니다")
        # The message: the smaller of the app's two windows.
        def message():
            wins = [w for w in shown_windows(s, "varno") if 0 < geometry(s, w)[0] < 700]
            return wins[0] if wins else None
        box = wait_for("the message about Alt+Space", message, 30)
        # Headless mutter gives a new X11 window no keyboard focus: it is activated through the
        # window manager, as a click into it would.
        time.sleep(4)  # the main window settles first (it takes the focus as it comes up)
        s.input()
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowactivate", "--sync", box], env=s.client_env(), timeout=10, check=True)
        time.sleep(0.5)
        # The focus comes to the message's text first: Tab to "확인", Tab to "GNOME에 단축키 만들기",
        # and Space presses it: the consent.
        for k in (TAB, TAB, SPACE):
            s.key(k)
            time.sleep(0.5)
        wait_for("the app's binding in GNOME's list",
                 lambda: OURS in gsettings(s, "get", MEDIA_KEYS, "custom-keybindings"), 20)
        app.says("GNOME 단축키를 만들었습니다: <Shift><Alt>space", timeout=10)
        listed = gsettings(s, "get", MEDIA_KEYS, "custom-keybindings")
        assert listed == "['%s', '%s']" % (USER_PATH, OURS), "the user's list was not kept: " + listed
        binding = gsettings(s, "get", CUSTOM + OURS, "binding")
        assert binding == "'<Shift><Alt>space'", "a chord GNOME or the user holds: " + binding
        assert gsettings(s, "get", CUSTOM + USER_PATH, "binding") == "'<Control><Alt>space'"
        assert gsettings(s, "get", CUSTOM + USER_PATH, "command") == "'weston-terminal'"
        command = shlex.split(ast.literal_eval(gsettings(s, "get", CUSTOM + OURS, "command")))
        assert command[-1] == "--capture", command

        # What the settings daemon runs on the chord reaches the running copy: the launch hands
        # over and ends at once (a copy that found no other would stay and time out here).
        env = dict(s.client_env(), ASAN_OPTIONS="detect_leaks=0")
        rc = subprocess.run(command, env=env, timeout=30).returncode
        assert rc == 0, "varno --capture ended with %s" % rc

if __name__ == "__main__":
    try:
        journey()
    except AssertionError as e:
        log("FAILED:", e)
        sys.exit(1)
    log("passed")
