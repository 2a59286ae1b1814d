"""The update restart mid-edit: "받기" on the update card, and while the new version downloads a
person types into an editor with ibus-hangul, the last syllable still composing, when the
download ends: the update installs and restarts by itself. Each editor — a card's title and
memo, a team card's title and memo, the user's name — gets an installation and a copy of its
own; the old copy ends cleanly, state.json holds every letter typed, and the new version starts
on it."""
import base64
import os
import re

from journey import Desktop, App, main, check, wait_for, seeded_data, log, varno_exe, journey_flags
import quit_mid_edit as qme
import update as up


def restart_mid_edit(d, n, what, open_editor, kept, keys, archive, newer, signature, public):
    current = up.app_version()
    root = os.path.join(d.dir, "install%d" % n)
    up.release_folder(os.path.join(root, "varno-" + current), current, varno_exe())
    os.symlink("varno-" + current, os.path.join(root, "current"))
    feed = up.Feed(keys, archive, newer, signature)
    feed.gate.clear()  # the download waits until the person has typed
    env = {"VARNO_TEST_UPDATE_FEED": feed.base + "/feed.xml", "VARNO_TEST_UPDATE_KEY": public,
           "VARNO_TEST_UPDATE_CA": os.path.join(keys, "ca.pem")}
    data = seeded_data(d, "edit%d" % n, qme.seed())
    app = d.launch(label="edit%d" % n, data=data, env=env, exe=os.path.join(root, "current", "varno"))
    app.find("frame", "varno", timeout=30)
    card = app.find(None, re.compile("^업데이트 소식을 전해드려요"), timeout=30)
    app.press(app.find(None, "받기", within=card), "update card: 받기")
    archive_path = "/varno-%s.tar.gz" % newer
    wait_for("the download to start", lambda: feed.hits.get(archive_path), 30)
    app.activate()
    qme.type_composing(app, what, open_editor)
    log(what, ": the download ends, the update restarts")
    old = app.pid
    feed.gate.set()
    wait_for("the old copy to end for the restart", lambda: not app.alive(), 90)
    check(app.proc.returncode == 0, "%s: the old copy ended cleanly (%s)" % (what, app.proc.returncode))
    state = app.state() or {}
    log(what, "after the update restart keeps", repr(kept(state)))
    check(kept(state) == qme.TYPED, "%s: state.json keeps every letter typed before the update restart (%r)"
          % (what, kept(state)))
    new_exe = os.path.join(root, "varno-" + newer, "varno")
    pid = wait_for("the new version's executable to start", lambda: up.relaunched(d, old, new_exe), 60)
    again = App.adopt(d, "relaunched%d" % n, data, pid)
    again.find("frame", "varno", timeout=30)
    again.wait_state(lambda s: kept(s) == qme.TYPED, "the new version on the text typed before the restart")
    again.quit()
    feed.stop()


def journey():
    with Desktop("update_mid_edit", ibus=True) as d:
        keys = os.path.join(d.dir, "keys")
        public = up.make_keys(keys)
        newer = up.next_version(up.app_version())
        pack = os.path.join(d.dir, "pack")
        up.release_folder(pack, newer, varno_exe())
        archive = os.path.join(d.dir, "varno-%s.tar.gz" % newer)
        up.pack_archive(pack, archive)
        signature = base64.b64encode(up.openssl(d.dir, "pkeyutl", "-sign", "-inkey", os.path.join(keys, "release.key"),
                                                "-rawin", "-in", archive)).decode()
        wanted = journey_flags()  # by hand: update_mid_edit.py "" "user's name"
        for n, (what, open_editor, kept) in enumerate(qme.editors(), 1):
            if wanted and what not in wanted:
                continue
            restart_mid_edit(d, n, what, open_editor, kept, keys, archive, newer, signature, public)


if __name__ == "__main__":
    main(journey)
