"""The day: Ctrl+K opens the pick; a new title typed there and Return start it as the thing in
progress; a memo is written for it, with a checklist item ticked through its check box as a
screen reader does; Ctrl+Return finishes it and the timeline's "되돌리기" brings
it back; "나중에 하기" sets it aside, the card staying among the cards. Each step is read back
from state.json and from what the screen reader reads. With a fixture argument (see
journey.fixture_arg) the same day is walked on a person's data."""
import re

from journey import Desktop, main, check, skip_tour, wait_for, fixture_arg, launch_on


def journey(fixture=""):
    with Desktop("day" + ("-" + fixture if fixture else "")) as d:
        if fixture:
            app = launch_on(d, fixture)
        else:
            app = d.launch()
            skip_tour(app)
        app.wait_active()

        title = "write the report"
        app.key("ctrl+k")
        search = app.find("text", re.compile("새로 적어서 시작"))
        app.type(title)
        app.key("Return")
        app.wait_state(lambda s: (s.get("now") or {}).get("title") == title, "the new card in progress")
        app.gone("text", re.compile("새로 적어서 시작"))
        check(search is not None, "the pick took the typed title")
        app.reads(title)

        # The now row shows its memo as a line to press: it opens the card's panel, whose title
        # editor reads the title and whose memo is named "메모" (its placeholder is only its
        # description); a person then clicks into the memo.
        memo_line = app.find("push button", re.compile("^메모"))
        app.press(memo_line, "now: the memo line")
        panel = app.find("push button", "닫기").parent.parent
        memo = app.find("text", "메모", within=panel)
        check(app.text_of(memo) == "", "the panel's memo is empty")
        check(any(app.text_of(t) == title for t in app.find_all("text", within=panel)),
              "the panel's title editor reads the title")
        app.click(memo)
        wait_for("the memo to take the keyboard", lambda: "focused" in app.states(memo))
        app.type("first line of the memo")
        app.wait_state(lambda s: "first line of the memo" in (s.get("now") or {}).get("context", ""),
                       "the memo kept with the card in progress")

        # A checklist line: its box, drawn in the memo's margin, is a check box for the screen
        # reader, named by its line; its press ticks it, and the memo still reads as text.
        app.key("Return")
        app.type("[] call Joon")
        box = app.find("check box", "call Joon", within=panel)
        check("checked" not in app.states(box), "the new item reads unticked")
        app.press(box, "memo: the item's check box")
        app.wait_state(lambda s: "- [x] call Joon" in (s.get("now") or {}).get("context", ""),
                       "the item ticked through its check box")
        wait_for("the box to read ticked", lambda: "checked" in app.states(app.find("check box", "call Joon", within=panel)))
        check("call Joon" in app.text_of(memo), "the memo still reads as text")

        app.key("ctrl+Return")
        app.wait_state(lambda s: not s.get("now") and any(h.get("title") == title for h in s.get("history") or []),
                       "finished: nothing in progress, the card in the day's history")
        app.click(app.find(None, "되돌리기"), "timeline: 되돌리기")
        app.wait_state(lambda s: (s.get("now") or {}).get("title") == title and
                       "first line of the memo" in s["now"].get("context", "") and
                       not any(h.get("title") == title for h in s.get("history") or []),
                       "the finish undone: in progress again with its memo, gone from the history")

        # On a long day the returned now row may sit below the fold: a person scrolls to it.
        later = app.find(None, "나중에 하기", showing=False)  # scrolled out of view: not showing
        app.wheel_into_view(later, app.find("frame", "varno"), "now: 나중에 하기")
        app.click(later, "now: 나중에 하기")
        app.wait_state(lambda s: not s.get("now") and any(
            c.get("text") == title and "first line of the memo" in (c.get("note") or "") for c in s.get("inbox") or []),
                       "set aside: nothing in progress, the card kept with its memo")
        app.reads("나중에 하기로 했어요.")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg()))
