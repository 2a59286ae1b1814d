"""The check-in card: after an hour on one card, while another program holds the keyboard, the
card asks "계속하고 있나요?" at the top of the screen without taking the keyboard, and a screen
reader speaks the question as it comes up; answered
"끝났어요" by its press action, the card in progress is finished (state.json) and the other
program kept the keyboard throughout; the card then asks what is next, and its "전부 보기 →",
clicked, brings the window forward on the pick, where a typed title starts the next card."""
import datetime
import json
import os
import re

from journey import Desktop, main, check, fixture_arg, launch_on


def in_progress(title, minutes_on_it):
    """A state where `title` has been in progress for nearly `minutes_on_it` minutes."""
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    stamp = lambda t: t.strftime("%Y-%m-%dT%H:%M:%SZ")  # noqa: E731
    started = stamp(now - datetime.timedelta(minutes=minutes_on_it))
    state = {
        "version": 4, "onboarded": True, "tours": ["personal"],
        "inbox": [{"id": "6F1C2B8E-3D4A-4E5F-9A6B-7C8D9E0F1A2B", "text": title, "createdAt": started, "note": ""}],
        "now": {"folder": "모아둔 일", "title": title, "context": "", "at": started,
                "cardID": "6F1C2B8E-3D4A-4E5F-9A6B-7C8D9E0F1A2B"},
        "reminderFor": started, "reminderActive": minutes_on_it * 60 - 3, "remindAfterMinutes": 60,
        "lastActiveAt": stamp(now),
    }
    return state


def seeded(folder, title, minutes_on_it):
    """A data folder where `title` has been in progress for nearly `minutes_on_it` minutes."""
    state = in_progress(title, minutes_on_it)
    os.makedirs(os.path.join(folder, "varno"))
    with open(os.path.join(folder, "varno", "state.json"), "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False)
    return folder


def journey(fixture=""):
    with Desktop("checkin" + ("-" + fixture if fixture else "")) as d:
        title = "write the report"
        if fixture:
            app = launch_on(d, fixture, in_progress(title, 60))
        else:
            app = d.launch(data=seeded(os.path.join(d.dir, "data"), title, 60))
            app.find("frame", "varno", timeout=30)
        _, other = d.other_program()
        d.listen()
        # The reminder counts in half-minute ticks: the first picks the clock up, the next asks.
        card = app.find(None, "계속하고 있나요?", timeout=100)
        app.wait_toast("계속하고 있나요?")  # a screen reader speaks the question as it comes up
        app.reads(title, within=card)
        check(d.other_active(other), "the card shows without taking the keyboard")
        done = app.find(None, "끝났어요", within=card)
        app.reach(done, "check-in: 끝났어요")  # on the screen, not under another window's control
        app.press(done, "check-in: 끝났어요")
        app.wait_state(lambda s: not s.get("now") and any(h.get("title") == title for h in s.get("history") or []),
                       "the card finished and in the day's history")
        check(d.other_active(other), "the other program kept the keyboard")
        # It then asks what is next, still beside the program in front.
        app.reads("방금 끝냈어요")
        app.reads("다음은 무엇을 할까요?")
        app.click(app.find(None, "전부 보기 →"), "check-in: 전부 보기 →")
        app.wait_active("the window forward on the pick")
        app.find("text", re.compile("새로 적어서 시작"))
        app.type("call the printer")
        app.key("Return")
        app.wait_state(lambda s: (s.get("now") or {}).get("title") == "call the printer",
                       "the next card, typed into the pick, in progress")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg()))
