#include "OpenCard.h"
#include "support/Wait.h"

#include <QTest>

namespace testapp {

using namespace varno;

doc::DocPanel *openCardPanel(AppDelegate &app, const QUuid &id)
{
    app.ui().setPane(Pane::works);
    app.ui().setOpenNote(id);
    doc::DocPanel *panel = nullptr;
    const bool shown = waitFor([&] {
        panel = app.window()->findChild<doc::DocPanel *>(QStringLiteral("worksDocPanel"));
        return panel && panel->isVisible() && panel->memoArea();
    }, 10000);
    return shown ? panel : nullptr;
}

bool OpenCard::open(const QString &title, const QString &note, bool active)
{
    if (!real.seed(kOnboarded))
        return false;
    app = &real.launch();
    card = store().addToInbox(title);
    if (!card)
        return false;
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
