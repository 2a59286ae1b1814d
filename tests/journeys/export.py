"""Account settings' "내보내기": the save dialog, a path typed into it, and what a screen reader
hears of the answer as it comes up: into the app's own folder it is refused, into a folder that
is not there it fails, elsewhere it is written (a copy of state.json). Nothing is written where
it was refused or failed."""
import json
import os

from journey import Desktop, main, check, seeded_data, wait_for
import team_steps as ts

CASES = [
    # (where, what is heard, written)
    ("own", "앱이 쓰고 있는 폴더에는 내보낼 수 없어요. 다른 곳을 골라 주세요.", False),
    ("missing", "내보내지 못했어요: 그 폴더가 없어요.", False),
    ("home", "내보냈습니다.", True),
]


def scroller(app, acc):
    """The scrolling part of the window that holds `acc`: the first part around it shorter than
    what it holds (its view)."""
    inner, a = acc, acc.parent
    while a is not None and app.extents(a).height >= app.extents(inner).height:
        inner, a = a, a.parent
    return a


def journey():
    with Desktop("export") as d:
        d.listen()
        app = d.launch(data=seeded_data(d, "varno", {"userName": "Mina", "inbox": [
            {"id": "6f1c2f64-3f0e-4a59-9b7a-1c0d2e3f4a5b", "text": "내보낼 카드", "note": "",
             "createdAt": "2026-01-05T09:00:00Z"}]}))
        app.find("frame", "varno", timeout=60)
        menu = ts.profile_menu(app, "Mina")
        ts.menu_item(app, menu, "계정 설정")
        places = {
            "own": os.path.join(app.data, "varno", "export.json"),
            "missing": os.path.join(d.dir, "home", "missing", "export.json"),
            "home": os.path.join(d.dir, "home", "varno-export.json"),
        }
        for where, said, written in CASES:
            path = places[where]
            out = app.find(None, "내보내기", showing=False)  # may be scrolled out of view
            app.wheel_into_view(out, scroller(app, out), "account settings: 내보내기")
            app.click(out, "account settings: 내보내기")
            wait_for("the save dialog to take the keyboard", lambda: (lambda w: w and w[1] == app.pid and
                                                                      w[2] == "다른 이름으로 저장")(d.active_window()))
            app.key("ctrl+a")
            app.type(path)
            app.key("Return")
            app.wait_toast(said)
            app.gone("dialog", "다른 이름으로 저장")
            check(os.path.exists(path) == written, "%s: %s (%s)" % (where, said, "written" if written else "nothing written"))
            if written:
                with open(path, encoding="utf-8") as f:
                    out = json.load(f)
                check(out == app.state(), "the export is the state the app saved")


if __name__ == "__main__":
    main(journey)
