"""The pointer at rest: the pick opened by Ctrl+K with its second row where the pointer rests keeps
its first entry, and Return starts that one; the check-in card answered "네, 그대로" comes back a
minute later under the resting pointer, and one click there once it has been shown half a second,
the pointer not moved, answers it again."""
import datetime
import json
import os
import re
import time

from journey import Desktop, main, check, wait_for

TITLES = ["write the report", "call the printer", "water the plants"]


def seeded(folder):
    """Three cards in the inbox, nothing in progress, a check-in after every minute of work."""
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    stamp = lambda t: t.strftime("%Y-%m-%dT%H:%M:%SZ")  # noqa: E731
    state = {
        "version": 4, "onboarded": True, "tours": ["personal"],
        "inbox": [{"id": "6F1C2B8E-3D4A-4E5F-9A6B-7C8D9E0F1A2%d" % i, "text": t,
                   "createdAt": stamp(now - datetime.timedelta(minutes=10 - i)), "note": ""}
                  for i, t in enumerate(TITLES)],
        "remindAfterMinutes": 1, "lastActiveAt": stamp(now),
    }
    os.makedirs(os.path.join(folder, "varno"))
    with open(os.path.join(folder, "varno", "state.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
    return folder


def centre(e):
    return e.x + e.width // 2, e.y + e.height // 2


def journey():
    with Desktop("resting_pointer") as d:
        app = d.launch(data=seeded(os.path.join(d.dir, "data")))
        app.find("frame", "varno", timeout=30)
        app.wait_active()

        # Where the pick's rows land: opened once and read, then closed.
        app.key("ctrl+k")
        app.find("text", re.compile("새로 적어서 시작"))
        def shown_rows():
            rows = [r for r in app.find_all("list item") if r.name in TITLES]
            return rows if len(rows) == len(TITLES) else None

        rows = sorted(wait_for("the pick's rows", shown_rows), key=lambda r: app.extents(r).y)
        first, second = rows[0].name, rows[1].name
        x, y = centre(app.extents(rows[1]))
        app.key("Escape")
        app.gone("text", re.compile("새로 적어서 시작"))
        # The pointer rests where the second row will be; the pick opens under it.
        d.move_to(x, y)
        app.key("ctrl+k")
        again = app.find("list item", second)
        e = app.extents(again)
        check(e.x <= x < e.x + e.width and e.y <= y < e.y + e.height,
              "the second row opened under the resting pointer")
        app.key("Return")
        app.wait_state(lambda s: (s.get("now") or {}).get("title") == first,
                       "Return started the first entry, not the row under the resting pointer")

        # The check-in after a minute on it, answered by a click that brings the pointer there.
        card = app.find(None, "계속하고 있나요?", timeout=150)
        app.click(app.find(None, "네, 그대로", within=card), "check-in: 네, 그대로")
        app.gone(None, "계속하고 있나요?", timeout=20)
        # A minute later it is back where it was, under the pointer that stayed.
        card = app.find(None, "계속하고 있나요?", timeout=150)
        keep = app.find(None, "네, 그대로", within=card)
        px, py, _ = d.pointer_window()
        e = app.extents(keep)
        check(e.x <= px < e.x + e.width and e.y <= py < e.y + e.height,
              "the card came back with its answer under the resting pointer")
        # What came under the resting pointer takes a click once it has been shown half a second.
        time.sleep(0.7)
        d.click_in_place()
        app.gone(None, "계속하고 있나요?", timeout=20)


if __name__ == "__main__":
    main(journey)
