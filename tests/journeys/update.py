"""An update: varno runs from a per-user installation (a version folder and the link "current");
a feed over loopback HTTPS, vouched for by a throwaway authority, offers the next version,
signed with a throwaway release key (a test build reads the three from its environment). The
update card reads the offer; "받기" downloads, installs and restarts: the old copy ends, the
new version's executable starts with the same data, the link names the new version."""
import base64
import http.server
import json
import os
import re
import shutil
import tarfile
import ssl
import subprocess
import threading

from journey import Desktop, App, main, check, wait_for, seeded_data, log, varno_exe, JourneyFailure

CARD = "keep this across the update"


def app_version():
    v = os.environ.get("VARNO_APP_VERSION")
    if v:
        return v
    src = os.environ.get("VARNO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    with open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(varno VERSION ([0-9.]+)", f.read()).group(1)


def next_version(v):
    parts = [int(x) for x in v.split(".")]
    parts[-1] += 1
    return ".".join(str(x) for x in parts)


def openssl(d, *args):
    return subprocess.run(["openssl"] + list(args), cwd=d, check=True, capture_output=True).stdout


def make_keys(folder):
    """A throwaway authority, the loopback server's certificate from it, and a release key."""
    os.makedirs(folder)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl(folder, "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=throwaway journey authority")
    openssl(folder, "req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl(folder, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    openssl(folder, "genpkey", "-algorithm", "ed25519", "-out", "release.key")
    public = openssl(folder, "pkey", "-in", "release.key", "-pubout", "-outform", "DER")[-32:]
    return base64.b64encode(public).decode()


def release_folder(folder, version, exe):
    """A version folder as the release script packs it: the executable and its network module,
    release.json, fonts."""
    os.makedirs(os.path.join(folder, "fonts"))
    module = os.path.join(os.path.dirname(exe), "libvarno-net.so")
    for source, name in ((exe, "varno"), (module, "libvarno-net.so")):
        try:
            os.link(source, os.path.join(folder, name))  # the build under test, without a copy
        except OSError:  # another file system
            shutil.copy2(source, os.path.join(folder, name))
    with open(os.path.join(folder, "release.json"), "w") as f:
        json.dump({"version": version}, f)
    with open(os.path.join(folder, "varno.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=varno\nExec=varno %u\n")


def pack_archive(folder, archive):
    """The release archive of `folder`, read by Python's tarfile: GNU tar fails on a file whose
    inode changed while it read it, and the executable is a hard link that other journeys running
    beside this one link too."""
    with tarfile.open(archive, "w:gz", compresslevel=1) as tar:
        for name in sorted(os.listdir(folder)):
            tar.add(os.path.join(folder, name), arcname="./" + name)


class Feed:
    """The feed and the archive over loopback HTTPS. The offer is made once: the restarted copy,
    built from the same sources, still says the old version and must not be offered it again."""

    def __init__(self, keys, archive, version, signature):
        self.hits = {}
        self.gate = threading.Event()  # cleared: the archive is held back until it is set again
        self.gate.set()
        feed = self
        item = ('<item><varno:version>%s</varno:version><description>journey release</description>'
                '<enclosure url="{base}/varno-%s.tar.gz" length="%d" type="application/gzip" '
                'varno:edSignature="%s"/></item>' % (version, version, os.path.getsize(archive), signature))
        head = ('<?xml version="1.0" encoding="utf-8"?>\n<rss version="2.0" xmlns:varno="urn:x-varno:update">'
                '<channel><title>varno</title>')

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                feed.hits[self.path] = feed.hits.get(self.path, 0) + 1
                if self.path == "/feed.xml":
                    body = (head + (item.replace("{base}", feed.base) if feed.hits[self.path] == 1 else "") +
                            "</channel></rss>\n").encode()
                    kind = "application/rss+xml"
                elif self.path == "/varno-%s.tar.gz" % version:
                    feed.gate.wait(120)
                    with open(archive, "rb") as f:
                        body = f.read()
                    kind = "application/gzip"
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(os.path.join(keys, "server.pem"), os.path.join(keys, "server.key"))
        self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        self.base = "https://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()


def relaunched(d, old_pid, exe):
    """The copy the relaunch started: carries this desktop's tag and runs the new executable."""
    for pid in d._tagged():
        if pid == old_pid:
            continue
        try:
            if os.readlink("/proc/%d/exe" % pid) == exe:
                return pid
        except OSError:
            continue
    return None


def journey():
    with Desktop("update") as d:
        current = app_version()
        newer = next_version(current)
        keys = os.path.join(d.dir, "keys")
        public = make_keys(keys)

        # The installation the app runs from, and the next release packed beside it.
        root = os.path.join(d.dir, "install")
        release_folder(os.path.join(root, "varno-" + current), current, varno_exe())
        os.symlink("varno-" + current, os.path.join(root, "current"))
        pack = os.path.join(d.dir, "pack")
        release_folder(pack, newer, varno_exe())
        archive = os.path.join(d.dir, "varno-%s.tar.gz" % newer)
        pack_archive(pack, archive)
        signature = base64.b64encode(openssl(d.dir, "pkeyutl", "-sign", "-inkey", os.path.join(keys, "release.key"),
                                             "-rawin", "-in", archive)).decode()
        feed = Feed(keys, archive, newer, signature)
        log("feed at", feed.base, "offering", newer, "over", current)

        data = seeded_data(d, "varno", {"userName": "Mina", "inbox": [
            {"id": "6F1C2B3A-1D2E-4F50-8A9B-0C1D2E3F4A5B", "text": CARD, "createdAt": "2026-01-05T09:00:00Z",
             "note": ""}]})
        env = {"VARNO_TEST_UPDATE_FEED": feed.base + "/feed.xml", "VARNO_TEST_UPDATE_KEY": public,
               "VARNO_TEST_UPDATE_CA": os.path.join(keys, "ca.pem")}
        app = d.launch(data=data, env=env, exe=os.path.join(root, "current", "varno"))
        app.find("frame", "varno", timeout=30)

        # The automatic check finds the offer; the card reads it and "받기" takes it.
        card = app.find(None, re.compile("^업데이트 소식을 전해드려요"), timeout=30)
        check(newer in (card.name or "") or bool(app.reads(newer, within=card)), "the update card reads " + newer)
        d.screenshot("offer")
        app.press(app.find(None, "받기", within=card), "update card: 받기")

        old = app.pid
        wait_for("the old copy to end for the restart", lambda: not app.alive(), 90)
        new_exe = os.path.join(root, "varno-" + newer, "varno")
        pid = wait_for("the new version's executable to start", lambda: relaunched(d, old, new_exe), 60)
        check(os.readlink(os.path.join(root, "current")) == "varno-" + newer, "the link names " + newer)
        check(feed.hits.get("/varno-%s.tar.gz" % newer) == 1, "the archive was fetched once")

        again = App.adopt(d, "relaunched", data, pid)
        again.find("frame", "varno", timeout=30)
        again.wait_state(lambda s: CARD in [c.get("text") for c in s.get("inbox") or []] and s.get("userName") == "Mina",
                         "the data kept across the restart")
        with open(os.path.join(d.dir, "app-varno.log"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "업데이트 실패" in text or "업데이트를 켜지 못했습니다" in text:
            raise JourneyFailure("the updater said: " + text[-800:])
        feed.stop()


if __name__ == "__main__":
    main(journey)
