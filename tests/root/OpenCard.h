#pragma once
// The composed application with one inbox card whose panel is open in the works pane: the start
// of the tests of the panel in the app and of commands from outside meeting it.
#include "support/RealApp.h"
#include "ui/doc/DocPanel.h"
#include "ui/team/TeamDocPanel.h"

#include <QString>

#include <optional>

namespace testapp {

struct OpenCard {
    RealApp real;
    varno::AppDelegate *app = nullptr;
    std::optional<Card> card;
    varno::doc::DocPanel *panel = nullptr;

    // Launches, adds the card with its memo, shows the window (the active one when asked) and
    // opens the card's panel; false when a step did not happen.
    bool open(const QString &title, const QString &note = {}, bool active = false);
    Store &store() { return app->store(); }
    // The card's memo as the store has it now.
    QString note() { return store().card(card->id)->note; }
};

// The works pane's panel of card `id`, once shown with its memo; null after 10 s.
varno::doc::DocPanel *openCardPanel(varno::AppDelegate &app, const QUuid &id);
// The now view's panel of the item under way, once shown with its memo; null after 10 s.
varno::doc::DocPanel *openNowPanel(varno::AppDelegate &app);
// The archive's panel of `entry`, once shown with its memo; null after 10 s.
varno::doc::DocPanel *openArchivePanel(varno::AppDelegate &app, const HistoryItem &entry);
// Makes `team` the store's one team, turned on, and opens the panel of its card `card` in the
// team home; null when it is not shown with its memo after 10 s.
varno::teamui::TeamDocPanel *openTeamPanel(varno::AppDelegate &app, const Team &team, const QUuid &card);

// Shows the window and waits until it is the active one; false when it never is.
bool showActive(QWidget *window);
// Gives `memo` the keyboard and puts the caret at the end of its text with Ctrl+End, as typed in
// `window`; false when the memo never takes the focus (or went).
bool focusAtEnd(QWidget *window, QWidget *memo);

} // namespace testapp
