/*
 * Opens a card, the running item, an archive entry or a team card in the running app by setting UI
 * state, then waits for the panel that state brings up. Each opener changes the pane first and the
 * document second, then polls for up to 10 s until the panel is visible and has its memo area.
 * OpenCard::open joins these steps into one sequence: seed, launch, add the card, show the window,
 * open the panel.
 */
#include "OpenCard.h"
#include "support/TeamSeed.h"
#include "support/Wait.h"

#include "ui/now/NowView.h"

#include <QPointer>
#include <QTest>
#include <QWindow>

namespace testapp {

using namespace varno;

namespace {

// The panel named `name` in the window, once shown with its memo; null after 10 s.
doc::DocPanel *shownPanel(AppDelegate &app, const QString &name)
{
    doc::DocPanel *panel = nullptr;
    const bool shown = waitFor([&] {
        // Looked up again at each poll, since the panel may not exist until the app has handled
        // the new UI state.
        panel = app.window()->findChild<doc::DocPanel *>(name);
        return panel && panel->isVisible() && panel->memoArea();
    }, 10000);
    // The pointer can be set although the wait failed, for a panel found but still hidden, so the
    // result rests on `shown`.
    return shown ? panel : nullptr;
}

} // namespace

doc::DocPanel *openCardPanel(AppDelegate &app, const QUuid &id)
{
    app.ui().setPane(Pane::works);
    app.ui().setOpenNote(id);
    return shownPanel(app, QStringLiteral("worksDocPanel"));
}

doc::DocPanel *openNowPanel(AppDelegate &app)
{
    app.ui().go(Pane::now);
    app.ui().setNowDetail(true);
    doc::DocPanel *panel = nullptr;
    const bool shown = waitFor([&] {
        auto *view = app.window()->findChild<now::NowView *>();
        panel = view ? view->docPanel() : nullptr;
        return panel && panel->isVisible() && panel->memoArea();
    }, 10000);
    return shown ? panel : nullptr;
}

doc::DocPanel *openArchivePanel(AppDelegate &app, const HistoryItem &entry)
{
    app.ui().go(Pane::archive);
    app.ui().setArchiveDoc(entry);
    return shownPanel(app, QStringLiteral("archiveDocPanel"));
}

teamui::TeamDocPanel *openTeamPanel(AppDelegate &app, const Team &team, const QUuid &card)
{
    // The team goes into the store before the UI state refers to it by id.
    setOnlyTeam(app.store(), team);
    app.ui().go(Pane::teamhome);
    app.ui().setTeamDoc(TeamDocRef{team.id, card});
    teamui::TeamDocPanel *panel = nullptr;
    const bool shown = waitFor([&] {
        panel = app.window()->findChild<teamui::TeamDocPanel *>();
        return panel && panel->isVisible() && panel->shown() && panel->memoArea();
    }, 10000);
    return shown ? panel : nullptr;
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

bool focusAtEnd(QWidget *window, QWidget *memo)
{
    // Waiting runs the event loop, which may delete the memo; the guarded pointer then turns null
    // and the wait fails instead of reading a dead widget.
    QPointer<QWidget> held(memo);
    held->setFocus();
    if (!waitFor([&] { return held && held->hasFocus(); }, 3000))
        return false;
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    return true;
}

bool OpenCard::open(const QString &title, const QString &note, bool active)
{
    if (!real.seed(kOnboarded))
        return false;
    app = &real.launch();
    card = store().addToInbox(title);
    if (!card)
        return false;
    // `card` is a copy taken before this write, so its own note stays as it was; note() reads the
    // store instead.
    if (!note.isEmpty())
        store().updateNote(card->id, note);
    app->window()->show();
    if (active) {
        app->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(app->window()))
            return false;
    }
    panel = openCardPanel(*app, card->id);
    return panel != nullptr;
}

} // namespace testapp
