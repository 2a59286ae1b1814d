"""The capture key on a KDE Plasma Wayland session (kwin_wayland with its global shortcut daemon,
the portal front end with KDE's portal behind it): the app binds Alt+Space through the
GlobalShortcuts portal, the binding reaches the global shortcut daemon, and the chord pressed on
the keyboard, with a native Wayland program in front, opens the capture panel; a line typed there
lands in the inbox. Where KRunner already holds Alt+Space, as on a default Plasma, the portal still
reports the key bound; the app learns from the daemon that it has none and says so, and once the
person gives the app's action another key in System Settings (listed under varno), that key opens
the panel, then and after a restart."""
import json
import os

import dbus
import subprocess
import time

from active_time import Varno
from gnome_session import log, run, wait_for
from kde_session import KdeSession


def shown_windows(s, name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=s.client_env(),
                         capture_output=True, text=True, timeout=10).stdout.split()
    return set(out)


def inbox(data):
    with open(os.path.join(data, "varno", "state.json"), encoding="utf-8") as f:
        return [c.get("text") for c in json.load(f).get("inbox") or []]


def our_binding(s):
    """The key the global shortcut daemon gave the app's capture action, if any ([] when none)."""
    accel = s.bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
    for path in accel.allComponents(dbus_interface="org.kde.KGlobalAccel"):
        component = s.bus.get_object("org.kde.kglobalaccel", path)
        for info in component.allShortcutInfos(dbus_interface="org.kde.kglobalaccel.Component"):
            if str(info[0]).startswith("varno-key-"):
                return [int(k) for k in info[6]]
    return None


ALT_SPACE = 0x08000000 | 0x20  # Qt::AltModifier | Qt::Key_Space


def fresh_state(s):
    data = s.env["XDG_DATA_HOME"]
    os.makedirs(os.path.join(data, "varno"), exist_ok=True)
    with open(os.path.join(data, "varno", "state.json"), "w", encoding="utf-8") as f:
        json.dump({"version": 4, "onboarded": True, "tours": ["personal"]}, f)
    return data


def krunner_holds_alt_space(s):
    """What KRunner does at the start of a Plasma session: Alt+Space for its search."""
    accel = s.bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
    action = dbus.Array(["org.kde.krunner.desktop", "_launch", "KRunner", "Search"], signature="s")
    accel.doRegister(action, dbus_interface="org.kde.KGlobalAccel")
    accel.setShortcut(action, dbus.Array([dbus.Int32(ALT_SPACE)], signature="i"), dbus.UInt32(2),  # present
                      dbus_interface="org.kde.KGlobalAccel")
    holder = accel.action(dbus.Int32(ALT_SPACE), dbus_interface="org.kde.KGlobalAccel")
    assert list(holder)[:2] == ["org.kde.krunner.desktop", "_launch"], holder


META_SPACE = 0x10000000 | 0x20  # Qt::MetaModifier | Qt::Key_Space


def our_component(s):
    """The component the app's action is listed under in System Settings: (path, its name)."""
    accel = s.bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
    for path in accel.allComponents(dbus_interface="org.kde.KGlobalAccel"):
        component = s.bus.get_object("org.kde.kglobalaccel", path)
        for info in component.allShortcutInfos(dbus_interface="org.kde.kglobalaccel.Component"):
            if str(info[0]).startswith("varno-key-"):
                return str(path), str(info[3])
    return None


def settings_give_key(s, keys):
    """What System Settings' shortcuts page does when the person gives the app's action a key."""
    accel = s.bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
    action = dbus.Array(["varno", "varno-key-1", "varno", "varno 담아두기"], signature="s")
    accel.setForeignShortcut(action, dbus.Array([dbus.Int32(k) for k in keys], signature="i"),
                             dbus_interface="org.kde.KGlobalAccel")


def capture_with(s, data, chord, text):
    """The chord pressed over a native Wayland program opens the panel; a line typed there is kept."""
    assert not shown_windows(s, "담아두기"), "the capture panel was up before the chord"
    s.chord(*chord)
    wait_for("the capture panel after " + "+".join(chord), lambda: shown_windows(s, "담아두기"), 20)
    time.sleep(1)
    s.type_text(text)
    s.key("return")
    wait_for("%r in the inbox" % text, lambda: text in inbox(data), 10)


def journey():
    with KdeSession("capture-held", portal=True) as s:
        data = fresh_state(s)
        krunner_holds_alt_space(s)
        app = Varno(s, "varno")
        app.says("데스크톱이 키를 주지 않았습니다 org.kde.krunner.desktop")
        app.says("Wayland 세션: Alt+Space를 전역 단축키로 받을 수 없습니다")
        # Listed under the app's own name, not a session token.
        component = wait_for("the app's action in the global shortcut daemon", lambda: our_component(s), 10)
        assert component == ("/component/varno", "varno"), "the action is listed as %r" % (component,)

        # The person gives the app's action Meta+Space in System Settings: that is the key now.
        settings_give_key(s, [META_SPACE])
        app.says("[varno] 전역 단축키: Meta+Space")
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(2)
        assert term.poll() is None, "weston-terminal did not start"
        capture_with(s, data, ("meta", "space"), "mail")
        app.quit()

        # Started again, the app takes the key the desktop has for its action, and says nothing of
        # Alt+Space: the shortcuts pane and the tour's keys card name Meta+Space.
        app = Varno(s, "varno-2")
        app.says("[varno] 전역 단축키: Meta+Space")
        # The person goes back to a native program (the app's window came up in front).
        s.spawn("weston-terminal-2", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(2)
        capture_with(s, data, ("meta", "space"), "milk")
        app.quit()
        said = s.read_log("varno-2")
        assert "받을 수 없습니다" not in said and "키를 주지 않았습니다" not in said, \
            "the app said it has no key although its action has Meta+Space"

    with KdeSession("capture", portal=True) as s:
        data = fresh_state(s)
        app = Varno(s, "varno")
        app.says("[varno] Wayland 세션: 창은 Xwayland로 띄웁니다")
        keys = wait_for("the app's binding in the global shortcut daemon", lambda: our_binding(s), 30)
        assert keys == [ALT_SPACE], "the daemon gave the capture action %r, not Alt+Space" % keys
        assert "Alt+Space를 전역 단축키로 받을 수 없습니다" not in s.read_log("varno"), \
            "the app said the key could not be had although it was bound"

        # The person works in a native Wayland program and presses the chord.
        term = s.spawn("weston-terminal", ["weston-terminal"], env=dict(s.client_env(), DISPLAY=""))
        time.sleep(2)
        assert term.poll() is None, "weston-terminal did not start"
        assert not shown_windows(s, "담아두기"), "the capture panel was up before the chord"
        s.chord("alt", "space")
        wait_for("the capture panel after the chord", lambda: shown_windows(s, "담아두기"), 20)
        time.sleep(1)
        s.type_text("buy milk")
        s.key("return")
        time.sleep(1)
        app.quit()
        texts = inbox(data)
        assert "buy milk" in texts, "the line typed into the panel is not in the inbox: %r" % texts


if __name__ == "__main__":
    run(journey)
