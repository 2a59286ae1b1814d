"""The journeys' basics: failures and waits, the allow-list of known fallbacks, the programs
they start, and the accessibility library, imported once the desktop's buses are known."""

import os
import re
import signal
import subprocess
import sys
import time

import hearing

SKIP = 77  # the exit code CTest's SKIP_RETURN_CODE names

# Generous: a loaded two-core CI machine may be slow to map a window or save a file.
DEFAULT_WAIT = float(os.environ.get("VARNO_JOURNEY_WAIT", "15"))


class JourneyFailure(AssertionError):
    pass


def log(*parts):
    print("[journey %5.1fs]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def wait_for(what, fn, timeout=DEFAULT_WAIT, interval=0.1):
    """Polls fn until it returns something truthy; returns that, or fails naming `what`."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        hearing.pump()  # a message that comes up is read while it is up, as a screen reader does
        try:
            value = fn()
            if value:
                return value
        except Exception as e:  # the tree changes under us while windows come and go
            last_error = e
        if time.monotonic() > deadline:
            extra = " (last error: %r)" % (last_error,) if last_error else ""
            raise JourneyFailure("timed out waiting for %s%s" % (what, extra))
        time.sleep(interval)


def check(cond, what):
    if not cond:
        raise JourneyFailure(what)
    log("ok:", what)


def skip(reason):
    print("SKIP: " + reason, flush=True)
    sys.exit(SKIP)


# Fallbacks a journey may take, each with its reason (allowed.txt: "kind | what | why").
ALLOWED_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed.txt")
FALLBACK_KINDS = ("no-action", "unnamed", "elided", "drawn")


def _load_allowed(path=ALLOWED_PATH):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split(" | ")]
            if len(parts) != 3 or parts[0] not in FALLBACK_KINDS or not parts[1] or not parts[2]:
                raise JourneyFailure("%s:%d: want 'kind | what | why' with kind one of %s" %
                                     (path, n, ", ".join(FALLBACK_KINDS)))
            allowed[(parts[0], parts[1])] = parts[2]
    return allowed


ALLOWED = _load_allowed()


def _exe(env_name, fallback):
    path = os.environ.get(env_name, "")
    if path and os.path.exists(path):
        return path
    src = os.environ.get("VARNO_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
    path = os.path.join(src, fallback)
    if os.path.exists(path):
        return path
    raise JourneyFailure("%s not found (set %s)" % (fallback, env_name))


def varno_exe():
    return _exe("VARNO_EXE", "build/dev/src/varno")


def devbackend_exe():
    return _exe("VARNO_DEVBACKEND", "build/dev/backend/devserver/varno-devbackend")


def _read_fd_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    buf = b""
    os.set_blocking(fd, False)
    while b"\n" not in buf:
        if time.monotonic() > deadline:
            raise JourneyFailure("%s did not answer" % what)
        try:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise JourneyFailure("%s ended before answering" % what)
            buf += chunk
        except BlockingIOError:
            time.sleep(0.05)
    os.close(fd)
    return buf.split(b"\n", 1)[0].decode().strip()


def _openbox_config(folder, hold_alt_space):
    """openbox's own configuration; without its Alt+Space window menu unless asked to hold it."""
    with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
        xml = f.read()
    if not hold_alt_space:
        xml = re.sub(r'<keybind key="A-space">.*?</keybind>', "", xml, flags=re.S)
    path = os.path.join(folder, "rc.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(xml)
    return path


def _kill(pid, sig):
    try:
        os.kill(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


class _Adopted:
    """The little of Popen the harness uses, for a process it did not start."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X"):
                    raise OSError
            return None
        except OSError:
            self.returncode = 0
            return 0

    def terminate(self):
        _kill(self.pid, signal.SIGTERM)

    def kill(self):
        _kill(self.pid, signal.SIGKILL)

    def wait(self, timeout=None):
        deadline = time.monotonic() + (timeout or 3600)
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("pid %d" % self.pid, timeout)
            time.sleep(0.05)
        return self.returncode


# Import after the desktop's buses are in the environment: libatspi finds its bus once.
_pyatspi = None


def atspi():
    global _pyatspi
    if _pyatspi is None:
        import pyatspi  # noqa: E402
        _pyatspi = pyatspi
    return _pyatspi


PRESS_ACTIONS = ("press", "click", "activate", "toggle", "jump", "open", "showmenu")
ELLIPSIS = "\u2026"


def _actions(acc):
    try:
        a = acc.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except Exception:
        return []


def describe(acc):
    try:
        return "%s %r" % (acc.getRoleName(), acc.name)
    except Exception:
        return "<gone>"
