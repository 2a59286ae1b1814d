// Two users on the local stand-in backend: A works through the sync engine, B's team screens
// on B's store show it within the sync's own delays.
#include "../../team/OutageProxy.h"
#include "../../team/TeamPeer.h"
#include "support/LiveStand.h"
#include "ui/support.h"

#include "app/UIState.h"
#include "model/Uuid.h"
#include "platform/backend/Backend.h"
#include "team/ClientBackend.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamStatusView.h"
#include "ui/team/TeamPieces.h"
#include "ui/text/Caret.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

using namespace teamtest;
using varno::testing::DevBackend;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TeamLiveScreens, BSeesWhatADoes)
{
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    auto b = stand.user(u"두리"_s);
    auto a = stand.user(u"하나"_s);

    // B makes the team and watches it alone.
    std::optional<Team> created;
    b->sync->createTeam(u"라이브 팀"_s, QString(), [&](std::optional<Team> t) { created = t; });
    ASSERT_TRUE(waitFor([&] { return created.has_value(); }, 20000));
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    QWidget window;
    auto *view = new teamui::TeamStatusView(env, &window);
    auto *home = new teamui::TeamHomeView(env, &window);
    auto *panel = new teamui::TeamDocPanel(env, &window);
    window.resize(1900, 800);
    view->setGeometry(0, 0, 900, 800);
    home->setGeometry(900, 0, 1000, 800);
    panel->setGeometry(1520, 0, 380, 800);
    window.show();
    auto fresh = [&] {
        QApplication::processEvents();
        view->refreshNow();
        home->refreshNow();
        panel->refreshNow();
    };
    fresh();
    EXPECT_EQ(view->box(), teamui::TeamBox::alone);

    // A joins: the invite box gives way.
    bool joined = false;
    a->sync->joinTeam(created->inviteCode, [&](std::optional<Team> t) { joined = t.has_value(); });
    ASSERT_TRUE(waitFor([&] { return joined; }, 20000));
    ASSERT_TRUE(waitFor([&] { fresh(); return view->box() != teamui::TeamBox::alone; }, 20000));
    EXPECT_EQ(view->statusRows().size(), 2);
    EXPECT_EQ(view->statusRows()[1].name, u"하나"_s);

    // A starts a card: A's row is live on B's screen.
    const QUuid team = created->id;
    ASSERT_TRUE(waitFor([&] { return a->team(team).has_value() && a->sync->subscribed(team); }, 20000));
    const std::optional<TeamCard> card = a->store->addTeamCard(team, a->team(team)->folders[0].name, u"같이 할 카드"_s);
    ASSERT_TRUE(card);
    a->store->startTeamCard(team, card->id);
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->box() == teamui::TeamBox::board && view->statusRows().size() == 2 && view->statusRows()[1].live
            && view->statusRows()[1].text == u"같이 할 카드"_s && view->board()->counts().doing == 1;
    }, 20000)); // the presence text comes first, the card's doer with the member refresh

    // A finishes: B's board counts it and the feed shows it.
    a->store->finishNow();
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->board() && view->board()->counts().doneToday == 1 && view->feedItems().size() == 1;
    }, 20000));
    EXPECT_EQ(view->feedItems()[0].text, u"같이 할 카드"_s);

    // A works on something personal: B sees only that A is busy.
    a->store->startNow(u"가계부 정리"_s, u"일"_s, u"비밀 메모"_s);
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return view->statusRows().size() == 2 && view->statusRows()[1].text == u"개인 작업 중"_s;
    }, 20000));
    EXPECT_TRUE(view->statusRows()[1].live);
    EXPECT_FALSE(view->statusRows()[1].card);

    // A's new photo reaches A's avatar on B's screen.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    a->store->savePhoto(image, QRectF(0, 0, 16, 16));
    a->sync->pushMyPhoto();
    ASSERT_TRUE(waitFor([&] {
        fresh();
        return !teamui::memberPhoto(*b->store, view->statusRows()[1].userID).isNull();
    }, 20000));
    const QRect aRow = view->rows()->rowRect(view->rows()->indexOf(view->statusRows()[1].key));
    const QImage shot = view->rows()->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int((aRow.x() + 13) * dpr), int((aRow.y() + 23) * dpr)), QColor(Qt::blue));

    // A adds folders and puts the last one first: B's chips follow.
    ASSERT_TRUE(a->store->addTeamFolder(team, u"가"_s));
    ASSERT_TRUE(a->store->addTeamFolder(team, u"나"_s));
    const QString first = a->team(team)->folders[0].name;
    ASSERT_TRUE(waitFor([&] { fresh(); return home->chipTexts() == QStringList{u"전체"_s, first, u"가"_s, u"나"_s}; },
                        20000));
    a->store->moveTeamFolder(team, u"나"_s, first);
    ASSERT_TRUE(waitFor([&] { fresh(); return home->chipTexts() == QStringList{u"전체"_s, u"나"_s, first, u"가"_s}; },
                        20000));

    // B has a card open when A trashes it: B's panel closes and leaves nothing behind.
    const std::optional<TeamCard> open = a->store->addTeamCard(team, u"가"_s, u"B가 여는 카드"_s);
    ASSERT_TRUE(open);
    ASSERT_TRUE(waitFor([&] { return b->store->teamCard(team, open->id).has_value(); }, 20000));
    ui.setTeamDoc(varno::TeamDocRef{team, open->id});
    fresh();
    ASSERT_TRUE(panel->shown());
    EXPECT_FALSE(home->clusterShown());
    EXPECT_GE(home->pad(), 300);
    panel->memoArea()->setFocus(); // mid-edit, too
    a->store->trashTeamCard(team, open->id);
    ASSERT_TRUE(waitFor([&] { fresh(); return !b->store->teamCard(team, open->id); }, 20000));
    fresh();
    EXPECT_FALSE(panel->shown());
    EXPECT_FALSE(ui.teamDoc());
    EXPECT_EQ(home->pad(), 0);
    EXPECT_TRUE(home->clusterShown());
    EXPECT_EQ(b->store->teamCard(team, card->id)->card.text, u"같이 할 카드"_s); // nothing else went with it

    // A renames the team: B's header shows the new name.
    a->store->updateTeam(team, u"새 이름"_s, std::nullopt);
    ASSERT_TRUE(waitFor([&] { fresh(); return view->titleText() == u"새 이름"_s; }, 20000));
}

// The backend goes away for both: B's screens say the team is offline and stop showing A at
// work; A's edit made meanwhile reaches B once the backend answers again, and the notice goes.
TEST(TeamLiveScreens, AnOutageIsSaidAndHeals)
{
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    OutageProxy proxy{QUrl(stand.dev.url())};
    ASSERT_TRUE(proxy.up());
    auto b = stand.users.user(u"두리"_s, proxy.url());
    auto a = stand.users.user(u"하나"_s, proxy.url());
    const std::optional<Team> made = stand.teamOf(*b, *a);
    ASSERT_TRUE(made);
    const QUuid team = made->id;
    const std::optional<TeamCard> card = a->store->addTeamCard(team, a->team(team)->folders[0].name, u"카드"_s);
    ASSERT_TRUE(card);
    a->store->startTeamCard(team, card->id);

    varno::UIState ui;
    varno::parts::ScreenEnv env;
    env.store = b->store.get();
    env.ui = &ui;
    env.team = b->sync.get();
    QWidget window;
    auto *view = new teamui::TeamStatusView(env, &window);
    auto *home = new teamui::TeamHomeView(env, &window);
    window.resize(1900, 800);
    view->setGeometry(0, 0, 900, 800);
    home->setGeometry(900, 0, 1000, 800);
    window.show();
    auto noticeShown = [](QWidget *pane) {
        QWidget *n = pane->findChild<QWidget *>(u"teamOffline"_s);
        return n && n->isVisible();
    };
    auto mateLive = [&] { return view->statusRows().size() == 2 && view->statusRows()[1].live; };
    // Team home's rows say who is at work on a card ("하나 하는 중").
    auto homeSaysAtWork = [&] {
        auto *list = home->findChild<varno::kit::PaintedList *>();
        QAccessibleInterface *rows = list ? QAccessible::queryAccessibleInterface(list) : nullptr;
        for (int i = 0; rows && i < rows->childCount(); ++i)
            if (rows->child(i)->text(QAccessible::Description).contains(u"하는 중"_s))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return mateLive(); }, 20000));
    ASSERT_TRUE(waitFor(homeSaysAtWork, 20000));
    EXPECT_FALSE(noticeShown(view));
    EXPECT_FALSE(noticeShown(home));

    proxy.down();
    EXPECT_TRUE(waitFor([&] { return b->sync->offline(team) && a->sync->offline(team); }, 20000));
    EXPECT_TRUE(waitFor([&] { return noticeShown(view) && noticeShown(home) && !mateLive(); }, 5000))
        << "B's screens look live while the team is offline";
    EXPECT_FALSE(homeSaysAtWork()) << "team home shows A at work while the team is offline";
    a->store->renameTeamCard(team, card->id, u"오프라인에서 고침"_s);

    ASSERT_TRUE(proxy.up());
    EXPECT_TRUE(waitFor([&] {
        const auto ref = b->store->teamCard(team, card->id);
        return ref && ref->card.text == u"오프라인에서 고침"_s;
    }, 20000));
    EXPECT_TRUE(waitFor([&] { return !noticeShown(view) && !noticeShown(home) && !b->sync->offline(team); }, 20000));
    EXPECT_TRUE(waitFor([&] { return mateLive(); }, 20000));
}

enum class CardText { title, memo };
enum class Meet {
    focused, // B's editor is open when A's change lands, then B types
    both,    // both type before either's change reaches the other
};

struct FocusedCase {
    const char *label;
    CardText text;
    Meet meet;
    int length; // syllables of the card's agreed text; 0: a short one
};

// `n` Hangul syllables, none repeating soon.
QString hangul(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out.append(QChar(char16_t(0xAC00 + (i * 37) % 11172)));
    return out;
}

// One member's screen: the team card panel in a window of its own.
struct Side {
    Peer &peer;
    varno::UIState ui;
    varno::parts::ScreenEnv env;
    QWidget window;
    teamui::TeamDocPanel *panel = nullptr;

    explicit Side(Peer &p) : peer(p)
    {
        env.store = p.store.get();
        env.ui = &ui;
        env.team = p.sync.get();
        panel = new teamui::TeamDocPanel(env, &window);
        window.resize(420, 800);
        panel->setGeometry(0, 0, 420, 800);
        window.show();
    }
    QTextEdit *editor(CardText t) const
    {
        return t == CardText::title ? static_cast<QTextEdit *>(panel->titleEditor())
                                    : panel->memoArea()->editor()->view();
    }
    QString shown(CardText t) const { return text::documentText(editor(t)->document()); }
    bool activate()
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Clicked into, the caret at the end (Ctrl+End).
    bool focus(CardText t)
    {
        if (!activate())
            return false;
        editor(t)->setFocus();
        if (!waitFor([&] { return editor(t)->hasFocus(); }, 3000))
            return false;
        editor(t)->moveCursor(QTextCursor::End);
        return true;
    }
    // Keys typed where the caret is; Return ends a title's editing, which stores it.
    void type(CardText t, const QString &keys, bool commit)
    {
        QTest::keyClicks(editor(t), keys);
        if (commit && t == CardText::title)
            QTest::keyClick(editor(t), Qt::Key_Return);
    }
};

// A and B in a new team, and a card of it that A adds: its title or memo as the server holds it
// (read with B's session) and as a member's store holds it.
struct SharedCard {
    SharedCard(Stand &st, CardText t) : stand(st), text(t) {}

    Stand &stand;
    CardText text;
    std::unique_ptr<Peer> a, b;
    QUuid team;
    std::optional<TeamCard> card;
    DevBackend::Session reader;

    // A adds the card titled `title`, with the memo `note` when one is given.
    void make(const QString &title, const std::optional<QString> &note)
    {
        a = stand.user(u"하나"_s);
        b = stand.user(u"두리"_s);
        const std::optional<Team> made = stand.teamOf(*a, *b);
        ASSERT_TRUE(made);
        team = made->id;
        card = a->store->addTeamCard(team, a->team(team)->folders[0].name, title);
        ASSERT_TRUE(card);
        if (note)
            a->store->setTeamCardNote(team, card->id, *note);
        reader = stand.dev.signIn(stand.users.email(*b));
        ASSERT_TRUE(reader.ok);
    }
    QString server() const
    {
        const QString column = text == CardText::title ? u"text"_s : u"note"_s;
        const QJsonArray rows = stand.dev
                                    .request("GET",
                                             "/rest/v1/team_cards?select=" + column + "&id=eq." + ::Uuid::lowerText(card->id),
                                             {}, reader.accessToken)
                                    .json()
                                    .toArray();
        return rows.size() == 1 ? rows.at(0).toObject().value(column).toString() : u"<no row>"_s;
    }
    QString stored(Peer &p) const
    {
        const auto ref = p.store->teamCard(team, card->id);
        return !ref ? u"<no card>"_s : text == CardText::title ? ref->card.text : ref->card.note;
    }
};

// Both members open the card, each in a window of their own, and click into its title or memo
// once B's shows `base`: B first, then A.
void openOnBoth(Side &sa, Side &sb, const SharedCard &shared, const QString &base)
{
    const CardText t = shared.text;
    sa.ui.setTeamDoc(varno::TeamDocRef{shared.team, shared.card->id});
    sb.ui.setTeamDoc(varno::TeamDocRef{shared.team, shared.card->id});
    ASSERT_TRUE(waitFor([&] { return sa.panel->shown() && sb.panel->shown() && sb.shown(t) == base; }, 5000));
    ASSERT_TRUE(sb.focus(t));
    ASSERT_TRUE(sa.focus(t));
}

// A and B both have the same team card open and click into its title or memo. A team-mate's
// change that lands while an editor is open joins what that editor shows (and what it writes
// next); two changes made at once either both reach the server, or the one that lost comes back
// to its writer in an inbox card with the toast. Either way neither screen keeps showing, a few
// seconds on, text the server does not hold. Short texts and long ones (a page of Hangul notes).
TEST(TeamLiveScreens, AnOpenCardEditorTakesATeammatesChange)
{
    const FocusedCase cases[] = {
        {"memo, open while A's change lands", CardText::memo, Meet::focused, 0},
        {"title, open while A's change lands", CardText::title, Meet::focused, 0},
        {"memo, both at once", CardText::memo, Meet::both, 0},
        {"title, both at once", CardText::title, Meet::both, 0},
        {"7 KB memo, open while A's change lands", CardText::memo, Meet::focused, 2400},
        {"the longest title, open while A's change lands", CardText::title, Meet::focused, 480},
        {"7 KB memo, both at once", CardText::memo, Meet::both, 2400},
    };
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    for (const FocusedCase &c : cases) {
        SCOPED_TRACE(c.label);
        const bool title = c.text == CardText::title;
        const QString base = c.length > 0 ? hangul(c.length) : title ? u"회의 준비"_s : u"안건 정리"_s;
        SharedCard shared(stand, c.text);
        ASSERT_NO_FATAL_FAILURE(
            shared.make(title ? base : u"회의 준비"_s, title ? std::nullopt : std::optional<QString>(base)));
        auto &a = shared.a, &b = shared.b;
        const auto server = [&] { return shared.server(); };
        const auto stored = [&](Peer &p) { return shared.stored(p); };
        ASSERT_TRUE(waitFor([&] { return stored(*b) == base && server() == base; }, 20000));

        Side sa(*a), sb(*b);
        ASSERT_NO_FATAL_FAILURE(openOnBoth(sa, sb, shared, base));

        if (c.meet == Meet::focused) {
            sa.type(c.text, u" A1"_s, true);
            ASSERT_TRUE(waitFor([&] { return server() == base + u" A1"_s && stored(*b) == base + u" A1"_s; }, 20000));
            // B's open editor shows A's words, with B's caret where it was.
            EXPECT_TRUE(waitFor([&] { return sb.shown(c.text) == base + u" A1"_s; }, 5000))
                << "B's open editor still shows " << sb.shown(c.text).right(40).toStdString();
            ASSERT_TRUE(sb.activate());
            sb.editor(c.text)->moveCursor(QTextCursor::End);
            sb.type(c.text, u" B1"_s, true);
        } else if (title) {
            // B's typing waits in the open title while A's lands.
            ASSERT_TRUE(sb.activate());
            sb.type(c.text, u" B1"_s, false);
            ASSERT_TRUE(sa.activate());
            sa.type(c.text, u" A1"_s, true);
            ASSERT_TRUE(waitFor([&] { return stored(*b) == base + u" A1"_s; }, 20000));
            ASSERT_TRUE(sb.activate());
            QTest::keyClick(sb.editor(c.text), Qt::Key_Return);
        } else {
            // Each memo is written as it is typed: both go out on the same version.
            sa.type(c.text, u" A1"_s, false);
            sb.type(c.text, u" B1"_s, false);
        }

        // Settled: what the server holds, every copy and both screens hold.
        const auto agreed = [&] {
            const QString there = server();
            return there != base && stored(*a) == there && stored(*b) == there && sa.shown(c.text) == there
                   && sb.shown(c.text) == there;
        };
        ASSERT_TRUE(waitFor(agreed, 20000)) << "server " << server().right(40).toStdString() << " / A "
                                            << sa.shown(c.text).right(40).toStdString() << " / B "
                                            << sb.shown(c.text).right(40).toStdString();
        ASSERT_TRUE(testwait::pastTimers(1500));
        EXPECT_TRUE(agreed());
        const QString there = server();
        for (auto [who, word] : {std::pair{a.get(), u"A1"_s}, std::pair{b.get(), u"B1"_s}}) {
            if (there.contains(word))
                continue;
            // Lost to the other's write: the writer has their words back, and is told.
            SCOPED_TRACE(who->name.toStdString());
            const QString kept = title ? u"카드 제목으로 쓰려던 글"_s : u"카드 메모에 쓰려던 글"_s;
            bool found = false;
            for (const Card &k : who->store->s().inbox)
                found = found || (k.text.startsWith(kept) && k.note.contains(word));
            EXPECT_TRUE(found) << "the words lost on the server are nowhere";
            EXPECT_TRUE(who->store->toast().startsWith(u"팀원이 먼저 고친 "_s)) << who->store->toast().toStdString();
        }
        // Exactly: each word once, in place, never glued or doubled. A typed first and B went on
        // typing at the end: B's words stay last. B's title that A's landed in while open keeps
        // B's own words first, where B's caret is. Two memos written at once: both in either
        // order, or one and the other's words back with their writer.
        const QStringList allowed = c.meet == Meet::focused ? QStringList{base + u" A1 B1"_s}
                                    : title ? QStringList{base + u" B1 A1"_s}
                                            : QStringList{base + u" A1 B1"_s, base + u" B1 A1"_s, base + u" A1"_s,
                                                          base + u" B1"_s};
        EXPECT_TRUE(allowed.contains(there)) << there.right(40).toStdString();
    }
}

// A and B have the same team memo open and both add a checklist item to the same list, or type
// words at its end in turn, within a fraction of a second. What the server ends with, and both
// screens show, holds each one's additions whole and together (items each on their own line,
// words never glued), and nothing is handed back.
TEST(TeamLiveScreens, BothAddingAChecklistItemKeepBothWhole)
{
    const struct {
        const char *label;
        QString base;
        QStringList a, b; // typed in turn, one piece each
        QString aWhole, bWhole;
        bool words = false; // compared word by word: how many spaces stand between is free
    } cases[] = {
        // Return at the end of a checklist item starts the next one.
        {"a checklist item each", u"- [ ] 준비"_s, {u"\nA item"_s}, {u"\nB item"_s}, u"\n- [ ] A item"_s,
         u"\n- [ ] B item"_s},
        // Words typed in turn at the end: each person's stay together, none glued.
        {"words at the end, a space after each", u" ZZ "_s, {u"A1 "_s, u"A2 "_s, u"A3 "_s},
         {u"B1 "_s, u"B2 "_s, u"B3 "_s}, u"A1 A2 A3"_s, u"B1 B2 B3"_s, true},
        {"words at the end, a space before each", u" ZZ"_s, {u" A1"_s, u" A2"_s, u" A3"_s},
         {u" B1"_s, u" B2"_s, u" B3"_s}, u"A1 A2 A3"_s, u"B1 B2 B3"_s, true},
    };
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SharedCard shared(stand, CardText::memo);
        ASSERT_NO_FATAL_FAILURE(shared.make(u"회의 준비"_s, c.base));
        auto &a = shared.a, &b = shared.b;
        const auto server = [&] { return shared.server(); };
        const auto stored = [&](Peer &p) { return shared.stored(p); };
        ASSERT_TRUE(waitFor([&] { return stored(*b) == c.base && server() == c.base; }, 20000));

        Side sa(*a), sb(*b);
        ASSERT_NO_FATAL_FAILURE(openOnBoth(sa, sb, shared, c.base));
        // In turn, each piece a moment after the other's: the two meet at the end again and again.
        for (qsizetype i = 0; i < std::max(c.a.size(), c.b.size()); ++i) {
            for (auto [side, words] : {std::pair{&sa, &c.a}, std::pair{&sb, &c.b}}) {
                if (i >= words->size())
                    continue;
                ASSERT_TRUE(side->activate());
                QString keys = words->at(i);
                if (keys.startsWith(u'\n')) {
                    QTest::keyClick(side->editor(CardText::memo), Qt::Key_Return);
                    keys.remove(0, 1);
                }
                side->type(CardText::memo, keys, false);
                ASSERT_TRUE(testwait::pastTimers(150));
            }
        }
        const auto agreed = [&] {
            const QString there = server();
            return there != c.base && stored(*a) == there && stored(*b) == there && sa.shown(CardText::memo) == there
                   && sb.shown(CardText::memo) == there;
        };
        ASSERT_TRUE(waitFor(agreed, 20000)) << "server " << server().toStdString() << " / A "
                                            << sa.shown(CardText::memo).toStdString() << " / B "
                                            << sb.shown(CardText::memo).toStdString();
        ASSERT_TRUE(testwait::pastTimers(1500));
        EXPECT_TRUE(agreed());
        // Both whole, each once, after the agreed text, in either order; nothing handed back.
        const QString there = server();
        if (c.words) {
            const QString ab = (c.base + u' ' + c.aWhole + u' ' + c.bWhole).simplified();
            const QString ba = (c.base + u' ' + c.bWhole + u' ' + c.aWhole).simplified();
            EXPECT_TRUE(there.simplified() == ab || there.simplified() == ba) << there.toStdString();
        } else {
            EXPECT_TRUE(there == c.base + c.aWhole + c.bWhole || there == c.base + c.bWhole + c.aWhole)
                << there.toStdString();
        }
        for (Peer *who : {a.get(), b.get()})
            for (const Card &k : who->store->s().inbox)
                EXPECT_FALSE(k.text.startsWith(u"카드 메모에 쓰려던 글"_s)) << who->name.toStdString();
    }
}

// A and B have the same team memo open and rewrite the same word at the same moment. The clash is
// told once on each side at most (one inbox card each, however many syncs and keys follow), the
// server settles on a text one of them wrote rather than trading the two back and forth, and once
// both leave the memo their stores and screens show what the server holds.
TEST(TeamLiveScreens, BothRewritingOneWordSettleOnOneText)
{
    const QString base = u"회의 일정 확인"_s;
    const struct {
        const char *label;
        QString title; // each row its own card: a clash card of the row before is no repeat
        QString aMore, bMore; // typed at the end once a clash was told
    } cases[] = {
        {"the same word, at once", u"회의 준비"_s, {}, {}},
        {"the same word, then more keys on both sides", u"회의 뒤 정리"_s, u" 오전"_s, u" 오후"_s},
    };
    Stand stand;
    ASSERT_TRUE(stand.dev.start()) << stand.dev.lastError().toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SharedCard shared(stand, CardText::memo);
        ASSERT_NO_FATAL_FAILURE(shared.make(c.title, base));
        auto &a = shared.a, &b = shared.b;
        const auto server = [&] { return shared.server(); };
        const auto stored = [&](Peer &p) { return shared.stored(p); };
        // Each member's folder goes on from the row before: only cards filed from here count.
        QSet<QUuid> earlier;
        for (Peer *p : {a.get(), b.get()})
            for (const Card &k : p->store->s().inbox)
                earlier.insert(k.id);
        const auto clashCards = [&](Peer &p) {
            qsizetype n = 0;
            for (const Card &k : p.store->s().inbox)
                n += !earlier.contains(k.id) && k.text.startsWith(u"팀원이 쓴 카드 메모"_s) ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(waitFor([&] { return stored(*b) == base && server() == base; }, 20000));

        Side sa(*a), sb(*b);
        ASSERT_NO_FATAL_FAILURE(openOnBoth(sa, sb, shared, base));
        // "일정" selected on both sides and typed over, one right after the other: both go out on
        // the same version.
        for (auto [side, word] : {std::pair{&sa, u"장소"_s}, std::pair{&sb, u"시간"_s}}) {
            ASSERT_TRUE(side->activate());
            QTextEdit *editor = side->editor(CardText::memo);
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(3);
            cursor.setPosition(5, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
            typeText(editor, word);
        }
        if (!c.aMore.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return clashCards(*a) + clashCards(*b) > 0; }, 20000)) << "no clash was told";
            for (auto [side, keys] : {std::pair{&sa, c.aMore}, std::pair{&sb, c.bMore}}) {
                ASSERT_TRUE(side->activate());
                side->editor(CardText::memo)->moveCursor(QTextCursor::End);
                typeText(side->editor(CardText::memo), keys);
                ASSERT_TRUE(testwait::pastTimers(150));
            }
        }
        // Settled: the server's text and the cards stay as they are over a few more syncs.
        QString last = server();
        qsizetype cards = clashCards(*a) + clashCards(*b);
        int quiet = 0;
        for (int round = 0; round < 40 && quiet < 8; ++round) {
            ASSERT_TRUE(testwait::pastTimers(500));
            const QString now = server();
            const qsizetype n = clashCards(*a) + clashCards(*b);
            quiet = now == last && n == cards ? quiet + 1 : 0;
            last = now;
            cards = n;
        }
        EXPECT_GE(quiet, 8) << "the server or the inbox kept changing: " << last.toStdString() << ", " << cards
                            << " cards";
        EXPECT_LE(clashCards(*a), 1);
        EXPECT_LE(clashCards(*b), 1);
        const QString there = server();
        // One rewrite whole, and what was typed after it: each side's keys whole, in either order.
        QStringList written;
        for (const QString &word : {u"장소"_s, u"시간"_s})
            for (const QString &more : {QString(), c.aMore, c.bMore, c.aMore + c.bMore, c.bMore + c.aMore})
                written << u"회의 "_s + word + u" 확인"_s + more;
        EXPECT_TRUE(written.contains(there)) << there.toStdString();

        // Both leave the memo: the stores and the screens come to the server's text.
        sa.editor(CardText::memo)->clearFocus();
        sb.editor(CardText::memo)->clearFocus();
        const auto agreed = [&] {
            const QString t = server();
            return stored(*a) == t && stored(*b) == t && sa.shown(CardText::memo) == t && sb.shown(CardText::memo) == t;
        };
        EXPECT_TRUE(waitFor(agreed, 20000)) << "server " << server().toStdString() << " / A "
                                            << stored(*a).toStdString() << " " << sa.shown(CardText::memo).toStdString()
                                            << " / B " << stored(*b).toStdString() << " "
                                            << sb.shown(CardText::memo).toStdString();
        ASSERT_TRUE(testwait::pastTimers(1500));
        EXPECT_TRUE(agreed());
        EXPECT_TRUE(written.contains(server())) << server().toStdString();
        EXPECT_LE(clashCards(*a), 1);
        EXPECT_LE(clashCards(*b), 1);
    }
}

} // namespace
