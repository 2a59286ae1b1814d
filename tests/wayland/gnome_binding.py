"""GNOME on Wayland without the GlobalShortcuts portal (gnome-shell 43 headless, with the settings
daemon's media keys): the window says once that Alt+Space is out of its reach and offers "GNOME에
단축키 만들기"; pressed (the consent), the app appends its custom binding to the user's own, on a
chord GNOME does not hold, running `varno --capture`. Then, with a native Wayland program in front,
the chord pressed on the keyboard opens the capture panel holding the keyboard, and a typed line
lands in the inbox. The user's own binding is untouched and its chord still runs its command.
With the app closed, the chord starts it straight into the panel.

The app runs from an installation laid out as `scripts/release install` makes it (version folders
beside a `current` link, started through the link): the binding names the link, so after two
updates (the first version's folder gone) the chord still starts the app. An entry an older copy
wrote, naming a version folder, is rewritten at the next start."""
import ast
import json
import os
import shlex
import shutil
import signal
import subprocess
import time

from active_time import Varno, seed
from gnome_session import GnomeSession, log, run, varno_exe, wait_for

MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
CUSTOM = MEDIA_KEYS + ".custom-keybinding:"
USER_PATH = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"
OURS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/varno-capture/"
# evdev codes
TAB, SPACE, RETURN, CTRL, SHIFT, ALT, ESCAPE, G = 15, 57, 28, 29, 42, 56, 1, 34
LETTERS = {"b": 48, "u": 22, "y": 21, "m": 50, "i": 23, "l": 38, "k": 37, " ": SPACE}


def type_line(s, text):
    """A line typed into the capture panel once it is up, key by key as a person does, and Return."""
    time.sleep(1)
    for ch in text:
        s.key(LETTERS[ch])
        time.sleep(0.1)
    s.key(RETURN)
    time.sleep(1)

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

def inbox(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        return [c.get("text") for c in json.load(f).get("inbox") or []]

def link_or_copy(src, dst):
    try:
        os.link(src, dst)
    except OSError:
        shutil.copy2(src, dst)

def install(root, version):
    """One release unpacked beside the others and `current` switched to it, as the installer does."""
    folder = os.path.join(root, "varno-" + version)
    os.makedirs(folder)
    built = varno_exe()
    link_or_copy(built, os.path.join(folder, "varno"))
    net = os.path.join(os.path.dirname(built), "libvarno-net.so")
    if os.path.exists(net):
        link_or_copy(net, os.path.join(folder, "libvarno-net.so"))
    with open(os.path.join(folder, "release.json"), "w") as f:
        json.dump({"version": version}, f)
    tmp = os.path.join(root, ".current.new")
    os.symlink("varno-" + version, tmp)
    os.replace(tmp, os.path.join(root, "current"))

def journey():
    with GnomeSession("binding", shell=True) as s:
        data = s.env["XDG_DATA_HOME"]
        seed(data, "write the report")
        # The person's own binding, on the chord the app would otherwise take first; its command
        # leaves a mark when the chord runs it.
        mark = os.path.join(s.dir, "user-chord-ran")
        user_command = "touch " + mark
        gsettings(s, "set", MEDIA_KEYS, "custom-keybindings", "['%s']" % USER_PATH)
        gsettings(s, "set", CUSTOM + USER_PATH, "name", "mark")
        gsettings(s, "set", CUSTOM + USER_PATH, "command", user_command)
        gsettings(s, "set", CUSTOM + USER_PATH, "binding", "<Control><Alt>space")

        root = os.path.join(data, "varno", "app")
        install(root, "0.1.0")
        started = os.path.join(root, "current", "varno")  # what the desktop entry starts
        app = Varno(s, "varno", exe=started)
        app.says("Wayland 세션: Alt+Space를 전역 단축키로 받을 수 없습니다")
        # The message: the smaller of the app's two windows.
        def message():
            wins = [w for w in shown_windows(s, "varno") if 0 < geometry(s, w)[0] < 700]
            return wins[0] if wins else None
        box = wait_for("the message about Alt+Space", message, 30)
        # A new X11 window may come up without the keyboard: it is activated through the window
        # manager, as a click into it would.
        time.sleep(4)  # the main window settles first (it takes the focus as it comes up)
        s.input()
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowactivate", "--sync", box], env=s.client_env(), timeout=10, check=True)
        time.sleep(0.5)
        # Return would dismiss it ("확인" is the default); the offer's own key, Alt+G, presses
        # "GNOME에 단축키 만들기": the consent.
        s.chord(ALT, G)
        wait_for("the app's binding in GNOME's list",
                 lambda: OURS in gsettings(s, "get", MEDIA_KEYS, "custom-keybindings"), 20)
        app.says("GNOME 단축키를 만들었습니다: <Shift><Alt>space", timeout=10)
        listed = gsettings(s, "get", MEDIA_KEYS, "custom-keybindings")
        assert listed == "['%s', '%s']" % (USER_PATH, OURS), "the user's list was not kept: " + listed
        binding = gsettings(s, "get", CUSTOM + OURS, "binding")
        assert binding == "'<Shift><Alt>space'", "a chord GNOME or the user holds: " + binding
        command = shlex.split(ast.literal_eval(gsettings(s, "get", CUSTOM + OURS, "command")))
        assert command == [started, "--capture"], "the binding names a version an update removes: %r" % command

        # The person works in a native Wayland program and presses the chord: the settings daemon
        # runs the command, which hands over to the running copy, and the panel takes the keyboard.
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(2)
        assert term.poll() is None, "weston-terminal did not start"
        assert not shown_windows(s, "담아두기"), "the capture panel was up before the chord"
        s.chord(SHIFT, ALT, SPACE)
        wait_for("the capture panel after the chord", lambda: shown_windows(s, "담아두기"), 20)
        type_line(s, "buy milk")
        assert s.xwayland_alive(), "Xwayland went away with the capture panel"

        # The user's binding is as it was, and its chord still runs its own command.
        assert gsettings(s, "get", CUSTOM + USER_PATH, "binding") == "'<Control><Alt>space'"
        assert gsettings(s, "get", CUSTOM + USER_PATH, "command") == "'%s'" % user_command
        s.chord(CTRL, ALT, SPACE)
        wait_for("the user's own chord to run its command", lambda: os.path.exists(mark), 10)

        app.quit()
        texts = inbox(data)
        assert "buy milk" in texts, "the line typed into the panel is not in the inbox: %r" % texts

        # Two updates: the app moves on to 0.2.0, then to 0.3.0, and the updater keeps only the new
        # and the running version, so 0.1.0's folder goes.
        install(root, "0.2.0")
        install(root, "0.3.0")
        shutil.rmtree(os.path.join(root, "varno-0.1.0"))

        # With the app closed, the chord starts it straight into the panel, over the program in
        # front, and not into the window.
        s.chord(SHIFT, ALT, SPACE)
        panel = wait_for("the capture panel from a cold start", lambda: shown_windows(s, "담아두기"), 60)
        assert not shown_windows(s, "^varno$"), "a cold start from the chord opened the window or a message"
        type_line(s, "milk")
        pid = subprocess.run(["xdotool", "getwindowpid", next(iter(panel))], env=s.client_env(),
                             capture_output=True, text=True, timeout=10).stdout.strip()
        assert pid.isdigit(), "no process behind the capture panel"
        os.kill(int(pid), signal.SIGTERM)  # the session ends: it saves what it holds
        wait_for("the copy the chord started to end", lambda: not os.path.exists("/proc/" + pid), 30)
        texts = inbox(data)
        assert "milk" in texts and "buy milk" in texts, "the cold start's line is not in the inbox: %r" % texts

        # An entry as an older copy wrote it, naming its version folder; that version goes with
        # the next update. The next start rewrites it through the link, and the chord still works.
        gsettings(s, "set", CUSTOM + OURS, "command", "\"'%s' --capture\"" % os.path.join(root, "varno-0.2.0", "varno"))
        install(root, "0.4.0")
        shutil.rmtree(os.path.join(root, "varno-0.2.0"))
        again = Varno(s, "varno-again", exe=started)
        again.says("GNOME 단축키의 명령을 고쳤습니다", timeout=30)
        command = shlex.split(ast.literal_eval(gsettings(s, "get", CUSTOM + OURS, "command")))
        assert command == [started, "--capture"], "the stale command was not rewritten: %r" % command
        wait_for("the window of the next start", lambda: shown_windows(s, "^varno$"), 30)
        time.sleep(2)  # the window settles with the keyboard
        # Capture opens over the window in front (its own, now): the line typed lands in the inbox.
        s.chord(SHIFT, ALT, SPACE)
        time.sleep(2)  # the command starts a copy that hands over to this one
        type_line(s, "my bulk")
        again.quit()
        texts = inbox(data)
        # (The first keys may reach the window before the capture opens over it.)
        assert any(t.endswith("bulk") for t in texts), "the chord opened no capture after the repair: %r" % texts

if __name__ == "__main__":
    run(journey)
