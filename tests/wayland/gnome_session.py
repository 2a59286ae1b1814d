"""A GNOME session without a screen for the Wayland tests: its own runtime folder, session bus
and settings, mutter headless as the Wayland compositor with its own Xwayland, and input sent
through mutter's remote-desktop interface as a person's keyboard would."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

SKIP = 77


def log(*parts):
    print("[wayland]", *parts, flush=True)


def wait_for(what, fn, timeout=20, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def varno_exe():
    exe = os.environ.get("VARNO_EXE") or os.path.join(os.path.dirname(__file__), "..", "..", "build", "test", "src", "varno")
    return os.path.abspath(exe)


class GnomeSession:
    """mutter --headless on a private bus; `with GnomeSession() as s:` starts and ends it."""

    def __init__(self, name="gnome"):
        for tool in ("mutter", "Xwayland", "dbus-daemon", "gsettings"):
            if not shutil.which(tool):
                if os.environ.get("CI") == "true":
                    raise AssertionError(tool + " is missing")
                log("skipped:", tool, "is missing")
                sys.exit(SKIP)
        self.dir = tempfile.mkdtemp(prefix="varno-wl-" + name + "-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        for sub in ("config", "home", "data"):
            os.mkdir(os.path.join(self.dir, sub))
        self.procs = []
        self.display = None
        self.wayland = "wl-varno-" + str(os.getpid())
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")}
        # Set before anything the bus starts (dconf) reads them, or settings land in the real home.
        self.env.update(XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        HOME=os.path.join(self.dir, "home"), XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "home", ".cache"),
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/system_bus_socket",
                        NO_AT_BRIDGE="1", GSETTINGS_BACKEND="dconf")
        self.rd = None

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop(failed=True)
            raise
        return self

    def __exit__(self, kind, value, tb):
        self.stop(failed=kind is not None)

    def spawn(self, name, args, env=None):
        out = open(os.path.join(self.dir, name + ".log"), "w")
        p = subprocess.Popen(args, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        self.procs.append((name, p))
        return p

    def read_log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def start(self):
        # mutter's Xwayland refuses an X socket folder that is not world-writable (as 1777 is);
        # an X server started by root with a tight umask may have left it 1755.
        x11 = "/tmp/.X11-unix"
        if os.path.isdir(x11) and os.stat(x11).st_uid == os.getuid() and not os.stat(x11).st_mode & 0o002:
            os.chmod(x11, 0o1777)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                               start_new_session=True)
        self.procs.append(("dbus", bus))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        # Key repeat off: a key held a moment too long on a loaded machine would repeat.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.peripherals.keyboard", "repeat", "false"],
                       env=self.env, check=True, timeout=20)
        self.spawn("mutter", ["mutter", "--headless", "--wayland", "--virtual-monitor", "1440x900",
                              "--wayland-display", self.wayland])
        wait_for("mutter's idle monitor", lambda: self.bus.name_has_owner("org.gnome.Mutter.IdleMonitor"), 60)
        m = wait_for("Xwayland's display in mutter's log",
                     lambda: re.search(r"Using public X11 display (:\d+)", self.read_log("mutter")), 60)
        self.display = m.group(1)
        auth = wait_for("Xwayland's authority file",
                        lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")), 30)
        self.xauthority = auth[0]
        log("mutter on", self.wayland, "with Xwayland", self.display)

    def screenshots(self):
        """Each shown X11 window to a PNG in the session's folder (Xwayland has no root picture)."""
        env = self.client_env()
        try:
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                                 capture_output=True, text=True, timeout=10).stdout.split()
            for wid in ids:
                subprocess.run(["import", "-window", wid, os.path.join(self.dir, "window-%s.png" % wid)],
                               env=env, timeout=10, stderr=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            pass

    def stop(self, failed=False):
        if failed and self.display:
            self.screenshots()
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for name, p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        if failed or os.environ.get("VARNO_JOURNEY_KEEP"):
            for name in ("mutter", "varno", "weston-terminal"):
                text = self.read_log(name)
                if text:
                    log("---", name, "log (last lines) ---")
                    print("\n".join(text.splitlines()[-40:]), flush=True)
            log("kept", self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- what a person's desktop would have

    def client_env(self):
        """The environment of a program started in this session (as a desktop starts it)."""
        env = dict(self.env)
        env.update(WAYLAND_DISPLAY=self.wayland, DISPLAY=self.display, XAUTHORITY=self.xauthority,
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        return env

    def idle_ms(self):
        mon = self.bus.get_object("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core")
        return int(mon.GetIdletime(dbus_interface="org.gnome.Mutter.IdleMonitor"))

    def input(self):
        """A remote-desktop session: the keyboard and pointer of this desktop."""
        if self.rd is None:
            rd = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
            path = rd.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
            self.rd = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                     "org.gnome.Mutter.RemoteDesktop.Session")
            self.rd.Start()
            self.key(42)  # the first key after Start can be lost: a throwaway Shift
        return self.rd

    def key(self, keycode):
        """Press and release one key by its evdev code (30 is A)."""
        rd = self.input()
        rd.NotifyKeyboardKeycode(dbus.UInt32(keycode), True)
        rd.NotifyKeyboardKeycode(dbus.UInt32(keycode), False)
