// A double click does what a click does. On each main screen of the composed window, and on the
// in-window capture with its folder picked or its menu open, every shown button is clicked once and, from the same start, double-clicked the way a hand does it (two
// presses 0.12 s apart, shaken by a pixel), through the window as the window system delivers
// pointer events; what the store holds, where capture is going and what the screen shows
// afterwards must be the same.
#include "model/AppState.h"
#include "store/Store.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CaptureModel.h"
#include "support/RealApp.h"
#include "support/Wait.h"
#include "ui/theme/Controls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <iostream>

using namespace varno;

namespace {

const QString kDay = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));

// Gives a UTC time in ISO form, so at(10) is ten minutes before the call. The clock is read anew
// on each call, so two seeds built at different moments hold different dates.
QString at(int minutesAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate);
}

// Builds the state a screen starts from. Its ids are fixed because the test names some of them:
// card ...0002, team ...00aa and its card ...00c1 have to stay the same here and there. With
// `working`, the inbox card ...0001 is also the item in progress.
QByteArray seed(bool working)
{
    // The piece ends in its own comma, so the JSON stays well formed both with it and when the
    // string is empty.
    QString now = working ? QStringLiteral(R"("now":{"folder":"모아둔 일","title":"보고서 쓰기","context":"메모","at":"%1",)"
                                           R"("cardID":"00000000-0000-4000-8000-000000000001"},)")
                                .arg(at(10))
                          : QString();
    // One arg call fills all five places in a single pass, so text put in for %1 is not searched
    // for further places. %1 is the now piece and %2 to %5 are 60, 50, 40 and 30 minutes ago,
    // which makes the two history entries meet: the first runs from 50 to 40, the second from 40
    // to 30.
    const QString json = QStringLiteral(R"({"version":4,"onboarded":true,"userName":"민지","tours":["personal",)"
                                        R"("team:00000000-0000-4000-8000-0000000000aa"],%1)"
                                        R"("inbox":[{"id":"00000000-0000-4000-8000-000000000001","text":"보고서 쓰기",)"
                                        R"("createdAt":"%2","note":""},)"
                                        R"({"id":"00000000-0000-4000-8000-000000000002","text":"전화하기",)"
                                        R"("createdAt":"%2","note":""}],)"
                                        R"("folderOrder":["집"],"folders":{"집":[)"
                                        R"({"id":"00000000-0000-4000-8000-000000000003","text":"오래된 일",)"
                                        R"("createdAt":"2025-01-01T00:00:00Z","note":""}]},)"
                                        R"("trash":[{"id":"00000000-0000-4000-8000-000000000004","text":"버린 카드",)"
                                        R"("createdAt":"%2","note":""}],)"
                                        R"("history":[{"id":"00000000-0000-4000-8000-000000000005","folder":"모아둔 일",)"
                                        R"("title":"아침 정리","at":"%3","endedAt":"%4","state":"끝냄","context":""},)"
                                        R"({"id":"00000000-0000-4000-8000-000000000006","folder":"모아둔 일",)"
                                        R"("title":"메일 답장","at":"%4","endedAt":"%5","state":"중단","context":""}],)"
                                        R"("teamEnabled":true,"activeTeamID":"00000000-0000-4000-8000-0000000000aa",)"
                                        R"("teams":[{"id":"00000000-0000-4000-8000-0000000000aa","name":"디자인팀",)"
                                        R"("members":[{"id":"00000000-0000-4000-8000-0000000000b1","name":"준호",)"
                                        R"("folder":"","now":""}],"remote":false,"folders":[{"name":"할 일","cards":[)"
                                        R"({"id":"00000000-0000-4000-8000-0000000000c1","text":"시안 보내기",)"
                                        R"("note":"","createdAt":"%2"}]}]}]})")
                             .arg(now, at(60), at(50), at(40), at(30));
    return json.toUtf8();
}

// What a gesture changed: the store's state (ids, dates and counters of time left out) and the
// navigation state, and the buttons shown.
QString outcome(AppDelegate &app)
{
    // An action that makes a card gives it a fresh id, so the same action done in two runs would
    // differ by id alone. With ids masked, cards are told apart by their text and place in the
    // state.
    static const QRegularExpression ids(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The match takes in the quotes, so "createdAt":"2025-01-01T00:00:00Z" becomes
    // "createdAt":<date>. The result is text for comparing and no longer JSON.
    static const QRegularExpression dates(QStringLiteral(R"("\d{4}-\d\d-\d\dT[^"]*")"));
    // The raw string has the delimiter x because the pattern itself contains )" and would end a
    // plain one early. A match drops the key with its value, up to the next comma or closing
    // brace.
    static const QRegularExpression clock(QStringLiteral(R"x("(lastActiveAt|reminderActive)":[^,}]*)x"));
    const auto bytes = encodeState(app.store().s());
    QString s = bytes ? QString::fromUtf8(bytes.value()) : QStringLiteral("<no state>");
    s.replace(ids, QStringLiteral("<id>")).replace(dates, QStringLiteral("<date>")).replace(clock, QString());
    const UIState &ui = app.ui();
    // Chained arg calls fill the lowest-numbered place left, so the calls must keep the order of
    // the labels. The flags come out as 0 or 1, and optional documents count just as present or
    // absent, not by which one is open.
    s += QStringLiteral("\npane %1 profile %2 capture %3 flow %4 detail %5 past %6 card %7 pick %8 yesterday %9")
             .arg(int(ui.pane()))
             .arg(ui.profileMenu())
             .arg(ui.captureOpen())
             .arg(ui.teamFlow().has_value())
             .arg(ui.nowDetail())
             .arg(ui.pastDoc().has_value())
             .arg(ui.cardDoc().has_value())
             .arg(ui.pickOpen())
             .arg(ui.yesterdayOpen());
    s += QStringLiteral("\nnote %1 panel %2 folders %3 works menu %4 %5 tab %6 archive doc %7 team doc %8 team sheet %9")
             .arg(ui.openNote().has_value())
             .arg(ui.panel().has_value())
             .arg(ui.folderSheet())
             .arg(ui.worksMenu())
             .arg(ui.worksMenuAsk())
             .arg(ui.archiveTab())
             .arg(ui.archiveDoc().has_value())
             .arg(ui.teamDoc().has_value())
             .arg(ui.teamSheet());
    s += QStringLiteral("\nteam done %1 sidebar %2").arg(ui.teamDoneOpen()).arg(ui.sidebarCollapsed());
    // The line is added when there is a capture model to ask. Having no target and having no
    // folder picked both show as an empty name.
    if (const capture::CaptureModel *m = capture::captureModelOf(app.capture()))
        s += QStringLiteral("\ncapture to %1 folder %2 menu %3")
                 .arg(m->current() ? m->current()->name : QString(), m->picked().value_or(QString()))
                 .arg(m->menuOpen());
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible())
            continue;
        // The buttons shown, in no order (a rebuilt row makes its buttons anew).
        QStringList names;
        const auto buttons = top->findChildren<QAbstractButton *>();
        // A trailing star marks a checked button, so a toggle that ends in the other position
        // changes the text even when its label stays the same.
        for (QAbstractButton *b : buttons)
            if (b->isVisibleTo(top))
                names << b->accessibleName() + b->text() + (b->isChecked() ? QStringLiteral("*") : QString());
        names.sort();
        s += QStringLiteral("\nwindow ") + QString::fromLatin1(top->metaObject()->className()) + QStringLiteral(": ")
             + names.join(QLatin1Char(' '));
    }
    return s;
}

// Controls whose press leaves the window for the desktop (a file chooser, a browser).
bool leavesTheApp(const QString &name)
{
    // The words are looked for anywhere in the name: export, photo, inquiry, on the web, help,
    // home page. A control whose visible name gains one of them drops out of the sweep.
    static const QRegularExpression away(QStringLiteral("내보내기|사진|문의|웹에서|도움말|홈페이지"));
    return away.match(name).hasMatch();
}

QString nameOf(QWidget *w)
{
    // A widget without an accessible interface gets an empty name. It is still swept, told apart
    // by its class and its order.
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// A shown control a person can hit at its middle: the window finds it there.
bool hittable(QWidget *w)
{
    if (!w->isVisible() || !w->isEnabled() || w->width() < 2 || w->height() < 2)
        return false;
    QWidget *top = w->window();
    const QPoint mid = w->mapTo(top, w->rect().center());
    if (!top->rect().contains(mid))
        return false;
    // childAt gives the innermost visible child at the point, so a label or icon inside the
    // control counts as the control. When something else lies over its middle, the hit is outside
    // it and the control is left out.
    QWidget *hit = top->childAt(mid);
    return hit && (hit == w || w->isAncestorOf(hit));
}

// The buttons and painted text buttons shown in every window, keyed by class, name and order.
QList<QPair<QString, QWidget *>> controls()
{
    QList<QPair<QString, QWidget *>> out;
    // Counts the controls met so far with the same class and name. Two alike become "...#0" and
    // "...#1"; hidden or covered ones are not counted, so the number is the place among those that
    // can be hit now.
    QHash<QString, int> seen;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible())
            continue;
        for (QWidget *w : top->findChildren<QWidget *>()) {
            const bool button = qobject_cast<QAbstractButton *>(w) || qobject_cast<theme::HoverText *>(w)
                                || qobject_cast<theme::UnderlineAction *>(w);
            if (!button || !hittable(w))
                continue;
            const QString name = nameOf(w);
            if (leavesTheApp(name))
                continue;
            const QString base = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + name;
            out.append({base + QLatin1Char('#') + QString::number(seen[base]++), w});
        }
    }
    return out;
}

// Pointer events as the window system delivers them, on a clock of their own.
struct Hand {
    // In milliseconds, sent as each event's timestamp. Qt tells a double click by these stamps and
    // the distance between presses, so the gesture's speed does not depend on how fast the test
    // runs.
    ulong clock = 1000000;

    void send(QWindow *win, QEvent::Type type, QPoint global, Qt::MouseButtons held, Qt::MouseButton button)
    {
        if (!win)
            return; // the press closed the window
        // Goes in at the window level, not to a widget: Qt itself finds the widget under the point
        // and makes the double-click event out of the second press.
        qt_handleMouseEvent(win, win->mapFromGlobal(global), global, held, button, type, Qt::NoModifier, int(clock));
        // Handlers and queued work run before the next event is sent, so a release or a second
        // press meets the screen as the event before it left it.
        QCoreApplication::processEvents();
    }
    // The window is held by QPointer and read again for each send: if the press destroys it, the
    // release gets null and is dropped.
    void press(QPointer<QWindow> win, QPoint global)
    {
        send(win, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
        clock += 30;
        send(win, QEvent::MouseButtonRelease, global, Qt::NoButton, Qt::LeftButton);
    }
    // The pointer brought onto the middle of `w`; its window.
    QPointer<QWindow> onto(QWidget *w, QPoint &mid)
    {
        mid = w->mapToGlobal(w->rect().center());
        QPointer<QWindow> win = w->window()->windowHandle();
        clock += 2000; // a new gesture
        // Two moves to different points, so the pointer's position changes at least once even when
        // it already rested on the middle.
        send(win, QEvent::MouseMove, mid - QPoint(1, 0), Qt::NoButton, Qt::NoButton);
        clock += 16;
        send(win, QEvent::MouseMove, mid, Qt::NoButton, Qt::NoButton);
        clock += 16;
        return win;
    }
    void click(QWidget *w)
    {
        QPoint mid;
        press(onto(w, mid), mid);
    }
    // With the first press at 0 ms, its release is at 30, and 90 more puts the second press at 120
    // ms with its release at 150. That is well inside Qt's usual double-click interval, while the
    // 2000 ms in onto() keeps one gesture from joining the one before.
    void doubleClick(QWidget *w)
    {
        QPoint mid;
        const QPointer<QWindow> win = onto(w, mid);
        press(win, mid);
        clock += 90;
        // The second press lands where the first one did (shaken by a pixel), whatever is there now.
        press(win, mid + QPoint(1, 0));
    }
};

// Faults being mended where the control lives, each with what it does: reported, not failed.
const QMap<QString, QString> &pending()
{
    // Empty, so a difference found by the sweep fails the test. An entry's key is the text the
    // test builds as `where`, "screen: class name#n", and its value is printed beside it.
    static const QMap<QString, QString> known;
    return known;
}

// One starting point of the sweep. `working` picks the seed, `open` runs once the store holds that
// seed, and `sheet` may be left out, as an empty function is skipped.
struct Screen {
    const char *what;
    bool working;
    std::function<void(UIState &)> open;
    // Then, on the in-window capture's sheet.
    std::function<void(capture::CaptureModel &)> sheet = {};
};

} // namespace

// For each control the test starts afresh, clicks, notes the outcome, starts afresh again,
// double-clicks and compares. Controls are carried from step to step by key, since a fresh start
// may rebuild the widgets and leave old pointers dangling.
TEST(DoubleClick, EveryButtonOnTheMainScreensActsOncePerGesture)
{
    const QUuid team(QStringLiteral("00000000-0000-4000-8000-0000000000aa"));
    const QUuid teamCard(QStringLiteral("00000000-0000-4000-8000-0000000000c1"));
    const QUuid card(QStringLiteral("00000000-0000-4000-8000-000000000002"));
    const Screen screens[] = {
        {"now, working", true, [](UIState &ui) { ui.go(Pane::now); }},
        {"now, nothing in progress", false, [](UIState &ui) { ui.go(Pane::now); }},
        {"works", false, [](UIState &ui) { ui.go(Pane::works); }},
        {"a card's panel", false,
         [card](UIState &ui) {
             ui.go(Pane::works);
             ui.setCardDoc(CardRef{card, QString()});
         }},
        {"archive", false, [](UIState &ui) { ui.go(Pane::archive); }},
        {"team cards", false, [](UIState &ui) { ui.go(Pane::team); }},
        {"a team card's panel", false,
         [team, teamCard](UIState &ui) {
             ui.go(Pane::team);
             ui.setTeamDoc(TeamDocRef{team, teamCard});
         }},
        {"team home", false, [](UIState &ui) { ui.go(Pane::teamhome); }},
        {"capture", false, [](UIState &ui) { ui.go(Pane::works); ui.onOpenCapture(std::nullopt); }},
        {"capture, a folder picked", false, [](UIState &ui) { ui.go(Pane::works); ui.onOpenCapture(std::nullopt); },
         [](capture::CaptureModel &m) { m.setFolder(QStringLiteral("집")); }},
        {"capture, its menu open", false, [](UIState &ui) { ui.go(Pane::works); ui.onOpenCapture(std::nullopt); },
         [](capture::CaptureModel &m) { m.setMenuOpen(true); }},
    };
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(seed(false)));
    AppDelegate &app = real.launch();
    QMainWindow *window = app.window();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Hand hand;
    int swept = 0;
    QStringList failures;
    for (const Screen &screen : screens) {
        // Built once per screen, so the click and the double click start from the same bytes,
        // dates included.
        const QByteArray json = seed(screen.working);
        // Brings the app back to the screen's starting point whatever the last gesture left. The
        // order counts: open panels and menus are cleared first, then the store is replaced, then
        // the screen is opened on ids the new state holds, and last the capture sheet is set,
        // which needs the model of the opened capture.
        const auto start = [&] {
            UIState &ui = app.ui();
            ui.go(Pane::shortcuts);
            ui.closePanels();
            ui.setPanel(std::nullopt);
            ui.setProfileMenu(false);
            ui.setFolderSheet(false);
            ui.setWorksMenu(false);
            ui.setPickOpen(false);
            ui.setTeamSheet(false);
            if (app.capture())
                app.capture()->hide();
            ui.setCaptureOpen(false);
            // The capture window is hidden, not destroyed, so its model would carry the menu,
            // folder, text and target of one gesture into the next unless they are put back here.
            if (capture::CaptureModel *m = capture::captureModelOf(app.capture())) {
                m->setMenuOpen(false);
                m->setFolder(std::nullopt);
                m->setText(QString());
                m->setTarget(Store::CaptureTarget::me());
            }
            ui.setTeamFlow(std::nullopt);
            ui.setTeamDoneOpen(false);
            ui.setSidebarCollapsed(false);
            ui.setCollapsedTeams({});
            app.store().setS(decodeState(json).value());
            screen.open(ui);
            if (screen.sheet)
                if (capture::CaptureModel *m = capture::captureModelOf(app.capture()))
                    screen.sheet(*m);
            testwait::pastTimers(50);
        };
        start();
        const auto shown = controls();
        // Without this a screen that showed nothing would pass with no control tried.
        ASSERT_FALSE(shown.isEmpty()) << screen.what;
        for (const auto &[key, _] : shown) {
            // Looks the key up among the controls shown now; null when the control is gone or can
            // no longer be hit.
            const auto find = [&key]() -> QWidget * {
                for (const auto &[k, w] : controls())
                    if (k == key)
                        return w;
                return nullptr;
            };
            start();
            const QString before = outcome(app);
            QWidget *once = find();
            if (!once)
                continue; // shown only while another control was pressed before it
            hand.click(once);
            testwait::pastTimers(300);
            const QString clicked = outcome(app);
            // Such controls are not counted in `swept` either.
            if (clicked == before)
                continue; // a click changes nothing here: nothing to act on twice
            start();
            QWidget *twice = find();
            // Unlike the first lookup, a miss here is a failure: the control was there after the
            // same start a moment ago, so the click left something that start() does not put back.
            if (!twice) {
                failures << QStringLiteral("%1: %2 is not there again from the same start")
                                .arg(QString::fromUtf8(screen.what), key);
                continue;
            }
            hand.doubleClick(twice);
            testwait::pastTimers(300);
            const QString doubled = outcome(app);
            ++swept;
            // A menu button shows the point: one click leaves "profile 1", while a double click
            // that acted twice would close the menu again and leave "profile 0".
            if (doubled == clicked)
                continue;
            const QString where = QString::fromUtf8(screen.what) + QStringLiteral(": ") + key;
            if (pending().contains(where)) {
                std::cout << "pending: " << where.toStdString() << " (" << pending()[where].toStdString() << ")\n";
                continue;
            }
            // Gathered rather than asserted on the spot, so one run reports the differences of all
            // the screens.
            failures << QStringLiteral("%1\n--- after a click:\n%2\n--- after a double click:\n%3")
                            .arg(where, clicked, doubled);
        }
    }
    // Guards against a sweep that passes because nearly everything was skipped: at least 21
    // controls must have gone through both gestures.
    EXPECT_GT(swept, 20);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n\n")).toStdString();
    real.terminate();
}
