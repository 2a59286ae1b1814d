"""First launch, tour skipped: the welcome card reads its greeting; "건너뛰기" closes it, the main
window comes forward and takes the keyboard; the skip is kept in state.json, so the next launch
opens the window without the tour."""
from journey import Desktop, main, check, skip_tour


def journey():
    with Desktop("first_launch_skip") as d:
        app = d.launch()
        app.reads("할 일 하나를 직접 적어보면서 시작해볼게요.", timeout=30)
        check(not app.is_active(), "the welcome card does not take the keyboard")
        skip_tour(app)
        app.gone(None, "설치가 끝났어요.")
        app.wait_active("the main window to be active after skipping")
        app.wait_state(lambda s: s["onboarded"] and "personal" in (s.get("tours") or []),
                       "onboarded, the personal tour counted as seen")
        # The window is the workspace a person starts from: nothing in progress yet.
        app.reads("떠오르는 생각도, 폴더도 비어 있어요.")
        d.screenshot("workspace")

        app.quit()
        again = d.launch(label="again", data=app.data)
        again.find("push button", "내 작업들에서 고르기", timeout=30)
        again.wait_active("the window to be active on the next launch")
        check(not again.find_all(None, "건너뛰기"), "no welcome card on the next launch")


if __name__ == "__main__":
    main(journey)
