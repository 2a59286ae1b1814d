"""A GNOME session without a screen for the Wayland tests: its own runtime folder, session bus
and settings, mutter (or gnome-shell) headless as the Wayland compositor with its own Xwayland,
and input sent through the compositor's remote-desktop interface as a person's keyboard would."""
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


def run(journey):
    """A journey as a test: exit 1 with the failed check said, or say it passed."""
    try:
        journey()
    except AssertionError as e:
        log("FAILED:", e)
        sys.exit(1)
    log("passed")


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


MEDIA_KEYS_DAEMON = "/usr/libexec/gsd-media-keys"

# A system bus of the session's own: gnome-shell wants one, and nothing on it is started on demand
# (no service folders), so the real system's services are never reached.
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
"""


class GnomeSession:
    """mutter --headless on a private bus; `with GnomeSession() as s:` starts and ends it. With
    shell=True the compositor is gnome-shell, on a system bus of its own, with the settings
    daemon's media-keys part, which runs the custom key bindings."""

    def __init__(self, name="gnome", shell=False):
        self.shell = shell
        self.compositor = "gnome-shell" if shell else "mutter"
        tools = [self.compositor, "Xwayland", "dbus-daemon", "gsettings"]
        if shell:
            tools.append(MEDIA_KEYS_DAEMON)
        for tool in tools:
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
        # The portal front end the bus starts sees only the back ends a GNOME desktop has: with
        # KDE's installed beside them (for the KDE tests), it would fall back to KDE's for what
        # GNOME does not offer (global shortcuts).
        portals = os.path.join(self.dir, "portals")
        os.mkdir(portals)
        for found in glob.glob("/usr/share/xdg-desktop-portal/portals/*.portal"):
            if os.path.basename(found) != "kde.portal":
                shutil.copy(found, portals)
        self.env["XDG_DESKTOP_PORTAL_DIR"] = portals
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
        # A plain colour behind the desktop: the shell says it has started only once its
        # background is loaded, and loading the default picture (which this machine cannot
        # decode) once held it past a minute on a loaded machine.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.background", "picture-options", "none"],
                       env=self.env, check=True, timeout=20)
        if self.shell:
            path = os.path.join(self.runtime, "system_bus_socket")
            conf = os.path.join(self.dir, "system-bus.conf")
            with open(conf, "w") as f:
                f.write(SYSTEM_BUS_CONFIG % path)
            system = subprocess.Popen(["dbus-daemon", "--config-file=" + conf, "--nofork", "--nopidfile",
                                       "--print-address=1"], env=self.env, stdout=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL, start_new_session=True)
            self.procs.append(("system-bus", system))
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = system.stdout.readline().decode().strip()
        self.spawn(self.compositor, [self.compositor, "--headless", "--wayland", "--virtual-monitor", "1440x900",
                                     "--wayland-display", self.wayland])
        wait_for("the compositor's idle monitor", lambda: self.bus.name_has_owner("org.gnome.Mutter.IdleMonitor"), 60)
        m = wait_for("Xwayland's display in the compositor's log",
                     lambda: re.search(r"Using public X11 display (:\d+)", self.read_log(self.compositor)), 60)
        self.display = m.group(1)
        auth = wait_for("Xwayland's authority file",
                        lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")), 30)
        self.xauthority = auth[0]
        if self.shell:
            # The shell opens on its overview, where typed keys go to its search: the person
            # leaves it first, as they would after logging in.
            wait_for("gnome-shell to start", lambda: "GNOME Shell started" in self.read_log(self.compositor), 60)
            shell = dbus.Interface(self.bus.get_object("org.gnome.Shell", "/org/gnome/Shell"),
                                   "org.freedesktop.DBus.Properties")
            shell.Set("org.gnome.Shell", "OverviewActive", False)
            wait_for("the overview to close", lambda: not shell.Get("org.gnome.Shell", "OverviewActive"), 20)
            self.spawn("gsd-media-keys", [MEDIA_KEYS_DAEMON], env=self.client_env())
            wait_for("the settings daemon's media keys",
                     lambda: self.bus.name_has_owner("org.gnome.SettingsDaemon.MediaKeys"), 60)
        log(self.compositor, "on", self.wayland, "with Xwayland", self.display)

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
        # Where each log stood before the session was taken down: what follows (Xwayland going
        # with the compositor, a program's X connection broken) is the test's doing, not a fault.
        said = {name: len(self.read_log(name)) for name, _ in self.procs}
        # One at a time, the last started first, so a program ends (the app saves) while the
        # compositor and its X server are still there.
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
                after = text[said[name]:].strip()
                if after:
                    log("--- then, as the test took the session down ---")
                    print("\n".join(after.splitlines()[-10:]), flush=True)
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

    def xwayland_alive(self):
        """Whether the compositor's X server is still there (its own windows answer)."""
        if "Connection to xwayland lost" in self.read_log(self.compositor):
            return False
        return subprocess.run(["xdotool", "search", "--name", "."], env=self.client_env(),
                              capture_output=True, timeout=10).returncode == 0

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
        self.chord(keycode)

    def chord(self, *keycodes):
        """Hold the keys down in order and let them go the other way round, as fingers do."""
        rd = self.input()
        for code in keycodes:
            rd.NotifyKeyboardKeycode(dbus.UInt32(code), True)
            if len(keycodes) > 1:
                time.sleep(0.05)
        for code in reversed(keycodes):
            rd.NotifyKeyboardKeycode(dbus.UInt32(code), False)
            if len(keycodes) > 1:
                time.sleep(0.05)
