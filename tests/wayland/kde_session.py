"""A KDE Plasma session without a screen for the Wayland tests: its own runtime folder, session bus
and settings, kwin_wayland with a virtual output as the compositor with its own Xwayland (KWin also
runs the global shortcut daemon), optionally the portal front end with KDE's portal behind it, and
key presses sent through KWin's fake-input protocol as a person's keyboard would give them.

The packaged kwin_wayland carries a file capability that a container refuses to execute; a copy
without it (a plain copy drops it) runs."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

from gnome_session import SKIP, log, wait_for

KEY = dict(zip("qwertyuiopasdfghjklzxcvbnm", [16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37,
                                              38, 44, 45, 46, 47, 48, 49, 50]),
           shift=42, alt=56, ctrl=29, meta=125, space=57, escape=1, **{"return": 28})


def skip(why):
    log("skipped:", why)
    sys.exit(SKIP)


def tool(env_name, name):
    path = os.environ.get(env_name) or shutil.which(name)
    for folder in ("/usr/libexec", "/usr/lib/x86_64-linux-gnu/libexec", "/usr/lib/aarch64-linux-gnu/libexec"):
        if not path and os.path.exists(os.path.join(folder, name)):
            path = os.path.join(folder, name)
    if not path or not os.path.exists(path):
        if os.environ.get("CI") == "true":
            raise AssertionError(name + " is missing")
        skip(name + " is missing")
    return path


class KdeSession:
    """kwin_wayland --virtual on a private bus; `with KdeSession() as s:` starts and ends it. With
    portal=True the portal front end runs with KDE's back end (GlobalShortcuts through the global
    shortcut daemon that KWin runs)."""

    def __init__(self, name="kde", portal=False):
        self.portal = portal
        self.kwin = tool("VARNO_KWIN", "kwin_wayland")
        self.keys_helper = tool("VARNO_KWIN_INPUT", "varno_kwin_input")
        for t in ("Xwayland", "dbus-daemon"):
            tool("", t)
        if portal:
            self.portal_frontend = tool("VARNO_PORTAL", "xdg-desktop-portal")
            self.portal_backend = tool("VARNO_PORTAL_KDE", "xdg-desktop-portal-kde")
        self.dir = tempfile.mkdtemp(prefix="varno-kde-" + name + "-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        for sub in ("config", "home", "data", "cache"):
            os.mkdir(os.path.join(self.dir, sub))
        self.procs = []
        self.display = None
        self.wayland = "wl-varno-kde-" + str(os.getpid())
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                                 "KDE_FULL_SESSION", "KDE_SESSION_VERSION")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        HOME=os.path.join(self.dir, "home"), XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/system_bus_socket",
                        NO_AT_BRIDGE="1", KDE_DEBUG="1")
        self.keyboard = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop(failed=True)
            raise
        return self

    def __exit__(self, kind, value, tb):
        self.stop(failed=kind is not None)

    def spawn(self, name, args, env=None, stdin=subprocess.DEVNULL, stdout=None):
        out = open(os.path.join(self.dir, name + ".log"), "w")
        p = subprocess.Popen(args, env=env or self.env, stdout=stdout or out, stderr=out, stdin=stdin,
                             start_new_session=True)
        self.procs.append((name, p))
        return p

    def read_log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def start(self):
        # KWin's Xwayland wants the X socket folder there, world-writable as 1777 is.
        x11 = "/tmp/.X11-unix"
        if not os.path.isdir(x11):
            os.makedirs(x11, exist_ok=True)
            os.chmod(x11, 0o1777)
        elif os.stat(x11).st_uid == os.getuid() and not os.stat(x11).st_mode & 0o002:
            os.chmod(x11, 0o1777)
        # The services it starts (the portal the app asks for) write here too.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                               stderr=open(os.path.join(self.dir, "dbus.log"), "w"), start_new_session=True)
        self.procs.append(("dbus", bus))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])

        # KWin offers its fake-input protocol only to a program a desktop file names.
        apps = os.path.join(self.dir, "data", "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "varno-test-keyboard.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=varno test keyboard\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % os.path.realpath(self.keys_helper))

        # A copy without the packaged file capability, which a container will not execute.
        kwin = os.path.join(self.dir, "kwin_wayland")
        shutil.copyfile(self.kwin, kwin)
        os.chmod(kwin, 0o755)
        # KWin starts this once its Xwayland is up, with the session's DISPLAY.
        env_file = os.path.join(self.dir, "session.env")
        started = os.path.join(self.dir, "started.sh")
        with open(started, "w") as f:
            f.write("#!/bin/sh\nenv > %s.part && mv %s.part %s\n" % (env_file, env_file, env_file))
        os.chmod(started, 0o755)
        p = self.spawn("kwin", [kwin, "--virtual", "--xwayland", "--socket", self.wayland,
                                "--width", "1440", "--height", "900", started])
        end = time.monotonic() + 60
        while not os.path.exists(env_file):
            if p.poll() is not None:
                skip("kwin_wayland could not start here (exit %s): %s" %
                     (p.returncode, " | ".join(self.read_log("kwin").splitlines()[-5:])))
            if time.monotonic() > end:
                skip("kwin_wayland did not bring up Xwayland within a minute: %s" %
                     " | ".join(self.read_log("kwin").splitlines()[-5:]))
            time.sleep(0.1)
        with open(env_file) as f:
            started_env = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.display = started_env.get("DISPLAY")
        assert self.display, "KWin gave its programs no DISPLAY"
        wait_for("KWin's global shortcut daemon", lambda: self.bus.name_has_owner("org.kde.kglobalaccel"), 30)
        if self.portal:
            env = self.client_env()
            # The portal's dialogs (none expected) would go through Xwayland.
            env.update(QT_QPA_PLATFORM="xcb")
            self.spawn("portal-kde", [self.portal_backend], env=env)
            wait_for("KDE's portal", lambda: self.bus.name_has_owner("org.freedesktop.impl.portal.desktop.kde"), 30)
            self.spawn("portal", [self.portal_frontend, "--verbose"], env=env)
            wait_for("the portal", lambda: self.bus.name_has_owner("org.freedesktop.portal.Desktop"), 30)
        log("kwin_wayland on", self.wayland, "with Xwayland", self.display, "(portal)" if self.portal else "")

    def stop(self, failed=False):
        said = {name: len(self.read_log(name)) for name, _ in self.procs}
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        if failed or os.environ.get("VARNO_JOURNEY_KEEP"):
            for name, _ in self.procs:
                text = self.read_log(name)
                if not text:
                    continue
                log("---", name, "log (last lines) ---")
                print("\n".join(text[:said[name]].splitlines()[-40:]), flush=True)
            log("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def client_env(self):
        """The environment of a program started in this session (as Plasma starts it)."""
        env = dict(self.env)
        env.pop("KDE_DEBUG", None)
        env.update(WAYLAND_DISPLAY=self.wayland, DISPLAY=self.display, XDG_SESSION_TYPE="wayland",
                   XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5")
        return env

    # ---- a person's keyboard

    def _keyboard(self):
        if self.keyboard is None:
            env = dict(self.client_env())
            self.keyboard = self.spawn("keyboard", [self.keys_helper], env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
            first = self.keyboard.stdout.readline().decode().strip()
            assert first == "ready", "KWin's fake input is not there for the test keyboard: %r" % first
        return self.keyboard

    def _send(self, line):
        k = self._keyboard()
        k.stdin.write((line + "\n").encode())
        k.stdin.flush()
        answer = k.stdout.readline().decode().strip()
        assert answer == "ok", "the test keyboard said %r" % answer

    def key(self, name):
        self._send("key %d" % KEY[name])

    def tap(self, *names):
        """A quick hand's key or chord: no pause after it."""
        self._send("tap " + " ".join(str(KEY[n]) for n in names))

    def line(self, gap_ms, *tokens):
        """A quick hand's line, timed by the keyboard itself: one token every gap_ms, each a key's
        name or a chord as a tuple of names; a number makes the next key go down that many ms
        before the one after it."""
        codes = ["g%d" % t if isinstance(t, int) else "+".join(str(KEY[n]) for n in (t if isinstance(t, tuple) else (t,)))
                 for t in tokens]
        self._send("line %d %s" % (gap_ms, " ".join(codes)))

    def click(self, x, y):
        """The pointer to (x, y) on the screen and a left click there."""
        self._send("click %d %d" % (x, y))

    def chord(self, *names):
        self._send("chord " + " ".join(str(KEY[n]) for n in names))

    def type_text(self, text):
        for ch in text:
            self.key("space" if ch == " " else ch)
