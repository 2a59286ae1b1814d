// A held panel's notice never covers the line being typed, at the window's smallest size and at
// its default one, in the personal panel and the team card's: the person types on the memo's
// last line as the item changes under them; the notice comes up over the panel's lower end, the
// line scrolls clear of it, and the keys typed after it land on that line of the kept item.
#include "EditorHoldKit.h"

#include "ui/parts/PopoverChrome.h"
#include "ui/text/MemoTextView.h"

#include <QAccessible>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace editorhold;

namespace {

struct Case {
    QSize size;
    Host host; // now (another item started) or team (a team-mate trashes the card)
};

std::ostream &operator<<(std::ostream &o, const Case &c)
{
    return o << name(c.host) << " at " << c.size.width() << "×" << c.size.height();
}

// What the notice draws, in the window: its capsule or its card, not the room for its shadow.
QRect drawnRect(QWidget *notice, QWidget *window)
{
    QRect r = notice->rect();
    if (auto *pill = qobject_cast<text::FloatPill *>(notice))
        r = pill->pillRect().toAlignedRect();
    else if (auto *card = qobject_cast<parts::PopoverFrame *>(notice))
        r = card->cardRect();
    return QRect(notice->mapTo(window, r.topLeft()), r.size());
}

QString lines(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << u"줄 %1"_s.arg(i + 1);
    return out.join(u'\n');
}

class HoldNotice : public testing::TestWithParam<Case>
{
};

TEST_P(HoldNotice, NeverCoversTheLineBeingTyped)
{
    const Case c = GetParam();
    testapp::RealApp real;
    ASSERT_TRUE(real.seed(testapp::kOnboarded));
    AppDelegate &app = real.launch();
    Store &store = app.store();
    QMainWindow *window = app.window();
    window->resize(c.size);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(waitFor([&] { return window->size() == c.size; }, 3000));
    const QString memoText = lines(40); // longer than the panel: its last line is at the lower end

    QPointer<QWidget> panel;
    QPointer<QWidget> memo;
    std::optional<Card> b;
    Team team;
    TeamCard teamCard;
    if (c.host == Host::now) {
        const std::optional<Card> a = store.addToInbox(u"기획안"_s);
        b = store.addToInbox(u"다음 일"_s);
        ASSERT_TRUE(a && b);
        store.updateNote(a->id, memoText);
        store.startCard(*store.card(a->id));
        app.ui().go(Pane::now);
        app.ui().setNowDetail(true);
        QPointer<doc::DocPanel> doc;
        ASSERT_TRUE(waitFor([&] {
            auto *view = window->findChild<now::NowView *>();
            doc = view ? view->docPanel() : nullptr;
            return doc && doc->isVisible() && doc->memoArea();
        }, 10000));
        panel = doc;
        memo = doc->memoArea()->editor()->view();
    } else {
        team = Team::create(u"디자인팀"_s);
        TeamMember mate = TeamMember::create(u"지훈"_s);
        mate.userID = QUuid::createUuid();
        team.members = {mate};
        teamCard = TeamCard::create(u"시안 정리"_s);
        teamCard.note = memoText;
        team.folders = {TeamFolder{u"개발"_s, {teamCard}}};
        AppState s = store.s();
        s.teams = {team};
        s.activeTeamID = team.id;
        s.teamEnabled = true;
        store.setS(s);
        app.ui().go(Pane::teamhome);
        app.ui().setTeamDoc(TeamDocRef{team.id, teamCard.id});
        QPointer<teamui::TeamDocPanel> tp;
        ASSERT_TRUE(waitFor([&] {
            tp = window->findChild<teamui::TeamDocPanel *>();
            return tp && tp->isVisible() && tp->shown() && tp->memoArea();
        }, 10000));
        panel = tp;
        memo = tp->memoArea()->editor()->view();
    }
    memo->setFocus();
    ASSERT_TRUE(waitFor([&] { return memo && memo->hasFocus(); }, 3000));
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    type(window, u"ab"_s);

    if (c.host == Host::now) {
        ASSERT_TRUE(control(app, {{u"cmd"_s, u"start"_s}, {u"id"_s, Uuid::text(b->id)}}).value(u"ok"_s).toBool());
    } else {
        AppState s = store.s();
        for (TeamFolder &f : s.teams[0].folders)
            f.cards.removeIf([&](const TeamCard &x) { return x.id == teamCard.id; });
        store.setS(s);
    }
    QWidget *notice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        notice = panel ? panel->findChild<QWidget *>(u"followNotice"_s) : nullptr;
        return notice && notice->isVisible();
    }, 3000)) << "no notice";

    // On the last line, as the notice shows: the line stays clear of it, whole in the panel.
    for (const QString &keys : {u"cd"_s, u"XY"_s}) {
        type(window, keys);
        ASSERT_TRUE(testwait::pastTimers(100));
        ASSERT_TRUE(memo && notice);
        auto *view = qobject_cast<text::MemoTextView *>(memo.data());
        ASSERT_TRUE(view);
        const QRect caret = view->cursorRect();
        const QRect line(view->viewport()->mapTo(window, QPoint(0, caret.top())), QSize(view->viewport()->width(), caret.height()));
        const QRect covers = drawnRect(notice, window);
        EXPECT_FALSE(line.intersects(covers)) << "after \"" << keys.toStdString() << "\": the line typed on (y " << line.top()
                                              << "–" << line.bottom() << ") lies under the notice (y " << covers.top() << "–"
                                              << covers.bottom() << ")";
        const QRect shown(panel->mapTo(window, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(shown.contains(line.topLeft()) && shown.contains(line.bottomLeft())) << "the line typed on is out of the panel";
        // Nor does it cover a control of the panel (its footer's pill, the format buttons).
        for (QWidget *w : panel->findChildren<QWidget *>()) {
            if (!w->isVisible() || w == notice || notice->isAncestorOf(w) || w->isAncestorOf(notice))
                continue;
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
            if (!i || !i->actionInterface() || !i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                continue;
            const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_FALSE(at.intersects(covers)) << "the notice covers \"" << i->text(QAccessible::Name).toStdString() << "\"";
        }
    }
    text::PendingEdits::flushAll();
    ASSERT_TRUE(testwait::pastTimers(0));

    // The keys are on that line of the kept item.
    QString kept;
    if (c.host == Host::now) {
        for (const QString &t : everyText(store))
            if (t.startsWith(u"기획안 | "_s))
                kept = t.mid(QStringLiteral("기획안 | ").size());
    } else {
        auto *tp = qobject_cast<teamui::TeamDocPanel *>(panel.data());
        ASSERT_TRUE(tp && tp->keptIn());
        const std::optional<Card> card = store.card(*tp->keptIn());
        ASSERT_TRUE(card);
        kept = card->note;
    }
    EXPECT_TRUE(kept.startsWith(memoText + u"abcdXY"_s)) << kept.right(40).toStdString();
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const QSize size : {QSize(760, 560), QSize(940, 706)})
        for (const Host h : {Host::now, Host::team})
            out.push_back({size, h});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Panels, HoldNotice, testing::ValuesIn(cases()), [](const testing::TestParamInfo<Case> &info) {
    return std::string(name(info.param.host)) + "_w" + std::to_string(info.param.size.width());
});

} // namespace
