#pragma once
// What the editor hold tests share: the causes that change an item under its editor, and the
// app's controls as a person and an assistant reach them.
#include "OpenCard.h"
#include "automation/ControlCommands.h"
#include "model/Uuid.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/doc/DocPanel.h"
#include "ui/doc/MergeClash.h"
#include "ui/now/CheckInCard.h"
#include "ui/now/CheckInPanel.h"
#include "ui/now/NowView.h"
#include "ui/now/TimelineRows.h"
#include "ui/doc/FollowLater.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/NotifyFloating.h"
#include "ui/parts/TextLabels.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/PendingEdits.h"
#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTextEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace editorhold {

using namespace varno;
using namespace Qt::Literals::StringLiterals;

enum class Host { now, works, archive, team };
enum class Cause {
    start,         // an assistant starts another card (the now view) or this one (the works pane)
    finish,        // an assistant finishes it
    finishCard,    // an assistant finishes the card without its having started
    aside,         // an assistant sets it aside
    trash,         // it goes to the trash from elsewhere
    deleted,       // it is deleted everywhere (another device, a sync)
    replaceNote,   // an assistant's note replaces the memo
    checkInFinish, // the check-in's "끝났어요", pressed with the pointer
    checkInSwitch, // the check-in's "다른 일로" and a row, pressed with the pointer
    undo,          // an undo takes back a start (the now view), a finish (the works pane, the archive)
    teamTrash,     // a team-mate trashes the team card
    teamChange,    // a team-mate renames the team card
    teamNote,      // a team-mate replaces the team card's memo
};

inline const char *name(Cause c)
{
    switch (c) {
    case Cause::start: return "start";
    case Cause::finish: return "finish";
    case Cause::finishCard: return "finishCard";
    case Cause::aside: return "aside";
    case Cause::trash: return "trash";
    case Cause::deleted: return "deleted";
    case Cause::replaceNote: return "replaceNote";
    case Cause::checkInFinish: return "checkInFinish";
    case Cause::checkInSwitch: return "checkInSwitch";
    case Cause::undo: return "undo";
    case Cause::teamTrash: return "teamTrash";
    case Cause::teamChange: return "teamChange";
    case Cause::teamNote: return "teamNote";
    }
    return "?";
}

inline const char *name(Host h)
{
    switch (h) {
    case Host::now: return "now";
    case Host::works: return "works";
    case Host::archive: return "archive";
    case Host::team: return "team";
    }
    return "?";
}

inline void type(QWidget *window, const QString &keys)
{
    for (const QChar c : keys)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

inline QJsonObject control(AppDelegate &app, QJsonObject request)
{
    return ControlCommands(app.store()).handle(request);
}

// A shown control under `root` a screen reader finds by its name.
inline QWidget *named(QWidget *root, const QString &label)
{
    if (!root)
        return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        if (i && i->text(QAccessible::Name) == label)
            return w;
    }
    return nullptr;
}

// A press with the pointer on `w`, in its own window.
inline void press(QWidget *w)
{
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
}

// The check-in card's button `label`, once the item under way has run an hour; null when the
// card or the button is not shown within 5 s.
inline QWidget *checkInButton(AppDelegate &app, const QString &label)
{
    auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
    if (!checkIn || !app.store().s().now)
        return nullptr;
    app.showElapsed(*app.store().s().now, 62);
    QWidget *w = nullptr;
    waitFor([&] { return (w = named(checkIn->card(), label)) != nullptr; }, 5000);
    return w;
}

// The row `label` the check-in offers once "다른 일로" was pressed; null when none within 5 s.
inline QWidget *checkInPick(AppDelegate &app, const QString &label)
{
    auto *checkIn = dynamic_cast<now::CheckInPanel *>(app.notify());
    QWidget *pick = nullptr;
    waitFor([&] {
        pick = checkIn->stage() == CheckInPort::Stage::picking ? named(checkIn->card(), label) : nullptr;
        return pick != nullptr;
    }, 5000);
    return pick;
}

// The check-in's "끝났어요", pressed with the pointer: the item under way is finished.
inline void finishByCheckIn(AppDelegate &app)
{
    QWidget *finish = checkInButton(app, u"끝났어요"_s);
    ASSERT_TRUE(finish) << "the check-in shows no \"끝났어요\"";
    press(finish);
    ASSERT_TRUE(waitFor([&] { return !app.store().s().now; }, 3000));
}

// The check-in's "다른 일로" and its row "다음 일", pressed with the pointer: card `next` is under
// way.
inline void switchByCheckIn(AppDelegate &app, const QUuid &next)
{
    QWidget *other = checkInButton(app, u"다른 일로"_s);
    ASSERT_TRUE(other) << "the check-in shows no \"다른 일로\"";
    press(other);
    QWidget *pick = checkInPick(app, u"다음 일"_s);
    ASSERT_TRUE(pick);
    press(pick);
    ASSERT_TRUE(waitFor([&] { return app.store().s().now && app.store().s().now->cardID == next; }, 3000));
}

// Every memo and title of the personal side, with what it belongs to.
inline QStringList everyText(const Store &store)
{
    QStringList all;
    const AppState &s = store.s();
    for (const Card &c : s.inbox)
        all << c.text + u" | "_s + c.note;
    for (const QString &f : store.s().folderOrder)
        for (const Card &c : store.cards(f))
            all << c.text + u" | "_s + c.note;
    for (const Card &c : s.trash)
        all << c.text + u" | "_s + c.note;
    for (const HistoryItem &h : s.history)
        all << h.title + u" | "_s + h.context;
    if (s.now)
        all << s.now->title + u" | "_s + s.now->context;
    return all;
}

} // namespace editorhold
