"""Folders: "폴더 정리" on the works pane opens the folder order; "새 폴더" adds one by its typed
name; the new folder's offer "기존 일 가져오기" moves a picked card into it; the row's context
menu "이름 바꾸기" renames it, the card going along; a screen reader moves its row up and back
down by the row's own actions. Each step is read back from state.json and the works list. With a fixture argument (see journey.fixture_arg) on a person's data."""
import datetime
import re

from journey import Desktop, main, check, wait_for, seeded_data, utc_stamp, all_cards, show_pane, fixture_arg, launch_on

INBOX = "모아둔 일"
ADDED, RENAMED = "Garden", "Vegetable Garden"


def seed():
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    return {"inbox": [{"id": "21111111-2222-4333-8444-555555555556", "text": "plan the trip",
                       "createdAt": utc_stamp(now - datetime.timedelta(minutes=5)), "note": ""}],
            "lastActiveAt": utc_stamp(now)}


def folder_of(state, text):
    return next((f for f, c in all_cards(state) if c.get("text") == text), "?")


def typed_into_focused_field(app, text, within=None):
    field = wait_for("a field with the keyboard", lambda: next(
        (a for a in app.find_all("text", within=within) if "focused" in app.states(a)), None))
    app.key("ctrl+a")
    app.type(text)
    wait_for("the field to read %r" % text, lambda: app.text_of(field) == text)
    app.key("Return")


def run_action(acc, name):
    """Runs the accessible action `name` of `acc`, as a screen reader's action list does."""
    actions = acc.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    check(name in names, "%s among the row's actions %r" % (name, names))
    actions.doAction(names.index(name))


def journey(fixture=""):
    with Desktop("folders" + ("-" + fixture if fixture else "")) as d:
        if fixture:
            app = launch_on(d, fixture, seed())
        else:
            app = d.launch(data=seeded_data(d, "varno", seed()))
            app.find("frame", "varno", timeout=30)
        show_pane(app, 2)

        app.click(app.find(None, "폴더 정리"), "works: 폴더 정리")
        app.find(None, "폴더 순서")
        app.click(app.find(None, "새 폴더"), "folder order: 새 폴더")
        typed_into_focused_field(app, ADDED)
        app.wait_state(lambda s: ADDED in (s.get("folderOrder") or []), "the new folder in the order")

        # A new folder offers to take cards in: the card is picked and moved there.
        offer = app.find(None, "기존 일 가져오기").parent.parent
        app.reads("‘%s’로 옮겨요" % ADDED, within=offer)
        app.press(app.find("check box", "plan the trip", within=offer), "take in: plan the trip")
        go = app.find("push button", re.compile("^(?!나중에$)(?!골라주세요$)"), within=offer)
        app.press(go, "take in: " + go.name)
        app.wait_state(lambda s: folder_of(s, "plan the trip") == ADDED, "the card moved into the new folder")

        app.press(app.find(None, "폴더 정리"), "works: 폴더 정리")
        sheet = app.find(None, "폴더 순서").parent.parent  # the heading's block, then the sheet
        row = app.find(None, re.compile("^" + ADDED), within=sheet, showing=False)  # maybe scrolled out
        app.wheel_into_view(row, sheet, "folder order: " + ADDED)  # the last of many folders
        app.context_click(row)
        app.press(app.find(None, "이름 바꾸기"), "folder menu: 이름 바꾸기")
        typed_into_focused_field(app, RENAMED, sheet)
        app.wait_state(lambda s: RENAMED in (s.get("folderOrder") or []) and ADDED not in s["folderOrder"] and
                       folder_of(s, "plan the trip") == RENAMED,
                       "the folder renamed, the card in it")

        # The drag's work as the row's named actions: up a place (where there is one) and back.
        row = app.find(None, re.compile("^" + RENAMED), within=sheet)
        order = app.wait_state(lambda s: RENAMED in (s.get("folderOrder") or []), "the renamed folder listed")
        order = order["folderOrder"]
        at = order.index(RENAMED)
        run_action(row, "위로 옮기기")
        app.wait_state(lambda s: s["folderOrder"].index(RENAMED) == max(at - 1, 0), "the row one place up")
        run_action(app.find(None, re.compile("^" + RENAMED), within=sheet), "아래로 옮기기")
        app.wait_state(lambda s: s["folderOrder"].index(RENAMED) == at, "the row back in its place")
        app.key("Escape")
        app.gone(None, "폴더 순서")
        # Its chip, selected: within the window even as the last of many (the strip scrolls to it).
        app.reach(app.find("check box", re.compile("^" + RENAMED)), "works: the chip of " + RENAMED)
        check(app.alive(), "the app is still running")


if __name__ == "__main__":
    main(lambda: journey(fixture_arg()))
