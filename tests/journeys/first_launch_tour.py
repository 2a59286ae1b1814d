"""First launch, the personal tour to its last tip (a desktop without a tray, so the saved card
offers to open the pick itself): "30초 둘러보기", Alt+Space from the keys card opens the guided
sheet, a line saved there; the pick opened from the card starts it (double-clicked, as a person
may: once); the folder step files a line
into a new folder; "앱 열어보기" brings the window with its tips, each answered, "시작하기" ends
the tour. The cards never take the keyboard; state.json keeps the lines and the tour as seen."""
import re

from journey import Desktop, main, check, wait_for, card_titles


def guided_line(d, app, line):
    d.key("alt+space")
    field = app.find("text", "떠오른 일을 적어주세요")
    wait_for("the guided sheet to hold the keyboard", app.is_active)
    app.type(line)
    wait_for("the sheet to read the line", lambda: app.text_of(field) == line)
    app.key("Return")


def journey():
    with Desktop("first_launch_tour") as d:
        app = d.launch()
        app.press(app.find("push button", "30초 둘러보기", timeout=30))
        app.reads("할 일이 생각나면 바로 적어요.")
        check(not app.is_active(), "the keys card leaves the keyboard alone")

        guided_line(d, app, "buy milk")
        app.wait_state(lambda s: card_titles(s.get("inbox")) == ["buy milk"], "the line in the inbox")
        app.reads("저장됐어요.")
        app.press(app.find(None, "구름 열어보기"), "saved card: 구름 열어보기")
        app.find(None, "지금 뭐 하고 있었어요?")
        app.find(None, "buy milk")
        # A person double-clicks it: one choice, the tour goes on (the window stays shut). The pick
        # goes at the first press, so the second lands on whatever was under it, often not this
        # app at all: nothing of the app's own says it came. "다음" clicked after it is the sign:
        # the app takes its pointer events in order, so once that click has moved the tour on,
        # whatever the second press gave it has been handled.
        app.double_click(app.find("push button", "이걸로 ▸"), "pick: 이걸로 ▸ for the saved line")
        app.wait_state(lambda s: (s.get("now") or {}).get("title") == "buy milk", "the line in progress")
        app.click(app.find(None, "다음"), "pinned card: 다음")
        app.reads("또 떠올랐어요? 이번엔 폴더까지.")
        check(not app.find_all("push button", "할 일") and not app.state().get("onboarded"),
              "a double click on 이걸로 ▸ leaves the window shut, mid-tour")

        guided_line(d, app, "groceries #trip")
        app.wait_state(lambda s: card_titles((s.get("folders") or {}).get("trip")) == ["groceries"],
                       "the line filed in the new folder")
        app.reads(re.compile("새 폴더 #trip(을|를) 만들고 넣었어요"))
        app.press(app.find(None, "앱 열어보기"), "folder card: 앱 열어보기")
        app.wait_active("the window to come forward for the tips")

        # Each tip answered the way it asks: the title pressed, "다음", then "할 일".
        app.reads("‘buy milk’를 눌러보세요.")
        app.press(app.find("push button", "buy milk"), "tip 1: the title")
        app.press(app.find(None, "다음"), "tip 2: 다음")
        app.press(app.find("push button", "할 일"), "tip 3: 할 일")
        app.press(app.find(None, "시작하기"), "closing tip: 시작하기")
        app.wait_state(lambda s: s.get("onboarded") and "personal" in (s.get("tours") or []),
                       "onboarded, the personal tour seen")


if __name__ == "__main__":
    main(journey)
