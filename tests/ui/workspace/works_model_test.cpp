// The works list's rules without a window: staleness by calendar days (in a zone with summer
// time and in one whose midnight is skipped), the chip drop rules, the flat item list and its
// memo-lead cache, and the texts with their particles.
#include "ui/workspace/WorksModel.h"

#include "WorkspaceTestEnv.h"
#include "ui/parts/WorkRow.h"

#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

QDateTime at(const char *zone, int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone));
}

// ---- staleness

struct StaleCase {
    const char *zone;
    QDateTime now;
    QDateTime ref;
    bool stale;
};

TEST(WorksStale, CalendarDaysAcrossSummerTimeAndSkippedMidnights)
{
    const StaleCase cases[] = {
        // Berlin moves to summer time on 29 March: the week still counts calendar days.
        {"Europe/Berlin", at("Europe/Berlin", 2026, 4, 2, 10, 0), at("Europe/Berlin", 2026, 3, 26, 23, 59), true},
        {"Europe/Berlin", at("Europe/Berlin", 2026, 4, 2, 10, 0), at("Europe/Berlin", 2026, 3, 27, 0, 0), false},
        {"Europe/Berlin", at("Europe/Berlin", 2026, 4, 2, 0, 0), at("Europe/Berlin", 2026, 3, 26, 23, 59), true},
        // Back to winter time on 25 October (a 25-hour day inside the week).
        {"Europe/Berlin", at("Europe/Berlin", 2026, 10, 30, 8, 0), at("Europe/Berlin", 2026, 10, 23, 23, 0), true},
        {"Europe/Berlin", at("Europe/Berlin", 2026, 10, 30, 8, 0), at("Europe/Berlin", 2026, 10, 24, 0, 30), false},
        // Havana skips midnight on 8 March 2026: that day starts at 01:00.
        {"America/Havana", at("America/Havana", 2026, 3, 14, 12, 0), at("America/Havana", 2026, 3, 7, 23, 30), true},
        {"America/Havana", at("America/Havana", 2026, 3, 14, 12, 0), at("America/Havana", 2026, 3, 8, 1, 0), false},
        {"America/Havana", at("America/Havana", 2026, 3, 14, 0, 30), at("America/Havana", 2026, 3, 8, 1, 0), false},
        {"America/Havana", at("America/Havana", 2026, 3, 15, 1, 0), at("America/Havana", 2026, 3, 8, 23, 59), true},
    };
    for (const StaleCase &c : cases) {
        const QTimeZone tz(c.zone);
        ASSERT_TRUE(tz.isValid()) << c.zone;
        const QDateTime cut = Store::staleCutoff(c.now, tz);
        ASSERT_TRUE(cut.isValid()) << c.zone;
        EXPECT_EQ(c.ref < cut, c.stale) << c.zone << " now " << c.now.toString(Qt::ISODate).toStdString() << " ref "
                                         << c.ref.toString(Qt::ISODate).toStdString();
        // The row's accent and the store agree on every case.
        Card card = Card::create(QStringLiteral("x"));
        card.createdAt = c.ref;
        EXPECT_EQ(parts::WorkRow::stale(card, c.now, tz), c.stale) << c.zone;
    }
    // A skipped midnight: the day's first instant is 01:00 local.
    const QDateTime cut = Store::staleCutoff(at("America/Havana", 2026, 3, 14, 12, 0), QTimeZone("America/Havana"));
    EXPECT_EQ(cut.toTimeZone(QTimeZone("America/Havana")).time(), QTime(1, 0));
}

TEST(WorksStale, CountMatchesTheReviewWithoutTheNowCard)
{
    const QTimeZone tz("Europe/Berlin");
    const QDateTime now = at("Europe/Berlin", 2026, 4, 2, 10, 0);
    Card old1 = cardAt(QStringLiteral("오래된 일"), now.addDays(-10));
    Card old2 = cardAt(QStringLiteral("지금 하는 일"), now.addDays(-9));
    Card read = cardAt(QStringLiteral("다시 읽은 일"), now.addDays(-30));
    read.lastReadAt = now.addDays(-1);
    Card fresh = cardAt(QStringLiteral("새 일"), now.addDays(-2));
    Card inbox = cardAt(QStringLiteral("모아둔"), now.addDays(-8));
    WorkspaceTestEnv t([&](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {old1, old2, read, fresh});
        s.inbox = {inbox};
        // Cards under a key outside the order are not listed anywhere.
        s.folders.insert(QStringLiteral("숨은"), {cardAt(QStringLiteral("숨은 일"), now.addDays(-20))});
        NowItem n;
        n.title = old2.text;
        n.folder = QStringLiteral("집");
        n.at = now;
        n.cardID = old2.id;
        s.now = n;
    }, now);
    EXPECT_EQ(t.store->staleCount(now, tz), 1);
    // Nine days later the re-read and the fresh card are stale too; the inbox is never reviewed.
    EXPECT_EQ(t.store->staleCount(now.addDays(9), tz), 3);
}

// ---- chip drags

struct DropCase {
    const char *name;
    QStringList order;
    QString dragged;
    QStringList path; // chips entered in turn
    QStringList expect;
};

TEST(WorksDrop, ChipDragsReorderLiveAndOnlyOurOwn)
{
    const QStringList abcd = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    const DropCase cases[] = {
        {"A onto C", abcd, QStringLiteral("A"), {QStringLiteral("B"), QStringLiteral("C")},
         {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}},
        {"A straight onto C", abcd, QStringLiteral("A"), {QStringLiteral("C")},
         {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}},
        {"D onto B", abcd, QStringLiteral("D"), {QStringLiteral("B")},
         {QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C")}},
        {"onto the inbox and all", abcd, QStringLiteral("B"), {kInboxName, workspace::kAll}, abcd},
        {"onto itself", abcd, QStringLiteral("B"), {QStringLiteral("B")}, abcd},
        {"the inbox never drags", abcd, kInboxName, {QStringLiteral("C")}, abcd},
    };
    for (const DropCase &c : cases) {
        WorkspaceTestEnv t([&](AppState &s) { s.folderOrder = c.order; });
        workspace::ChipDrag d;
        d.start(c.dragged);
        d.over = c.dragged;
        for (const QString &chip : c.path)
            if (const auto mv = d.hover(chip, t.store->s().folderOrder))
                t.store->moveFolder(mv->first, mv->second);
        EXPECT_EQ(t.store->s().folderOrder, c.expect) << c.name;
        d.end();
        EXPECT_FALSE(d.dragging.has_value()) << c.name;
    }
}

TEST(WorksDrop, TheChipJustSwappedWaitsUntilThePointerLeavesIt)
{
    const QStringList order = {QStringLiteral("아주 긴 폴더"), QStringLiteral("B"), QStringLiteral("C")};
    workspace::ChipDrag d;
    d.start(QStringLiteral("아주 긴 폴더"));
    d.over = QStringLiteral("아주 긴 폴더");
    auto mv = d.hover(QStringLiteral("B"), order);
    ASSERT_TRUE(mv);
    // After the swap the wide chip slides under the pointer, then B again: no flip back.
    EXPECT_FALSE(d.hover(QStringLiteral("아주 긴 폴더"), order));
    EXPECT_FALSE(d.hover(QStringLiteral("B"), order));
    // Leaving B (to C) makes it a target again.
    EXPECT_TRUE(d.hover(QStringLiteral("C"), order));
    // Text dragged in from elsewhere: no drag of ours, nothing moves.
    workspace::ChipDrag outside;
    EXPECT_FALSE(outside.hover(QStringLiteral("B"), order));
    // A cancelled drag clears everything.
    d.end();
    EXPECT_FALSE(d.dragging);
    EXPECT_FALSE(d.justSwapped);
    EXPECT_FALSE(d.hover(QStringLiteral("B"), order));
}

// ---- items

TEST(WorksItems, SectionsHintsAndHeightsInOnePass)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(10, 30));
    AppState s;
    workspace::Heights h;
    workspace::LeadCache leads;
    // Nothing at all: the segment row and the first-run hint.
    auto items = workspace::items(s, std::nullopt, std::nullopt, h, leads);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, workspace::Item::Kind::segRow);
    EXPECT_EQ(items[1].kind, workspace::Item::Kind::emptyAll);
    EXPECT_EQ(items[1].gap, workspace::Layout::sectionsGap + workspace::Layout::emptyAllGap);

    // Inbox cards, no folders: the folder hint first, one section.
    s.inbox = {cardAt(QStringLiteral("a"), now), cardAt(QStringLiteral("b"), now, QStringLiteral("- [x] 표 사기"))};
    items = workspace::items(s, std::nullopt, std::nullopt, h, leads);
    ASSERT_EQ(items[0].kind, workspace::Item::Kind::folderHint);
    EXPECT_EQ(items[1].kind, workspace::Item::Kind::segRow);
    EXPECT_EQ(items[2].kind, workspace::Item::Kind::header);
    EXPECT_EQ(items[2].count, 2);
    EXPECT_EQ(items[3].height, h.rowPlain);
    EXPECT_EQ(items[4].height, h.rowLead);
    EXPECT_TRUE(items[4].hasLead);

    // Empty folders and an empty inbox have no section; a stale segment shows all.
    s.folderOrder = {QStringLiteral("빈"), QStringLiteral("책")};
    s.folders.insert(QStringLiteral("책"), {cardAt(QStringLiteral("c"), now)});
    s.inbox.clear();
    items = workspace::items(s, QStringLiteral("없는 폴더"), std::nullopt, h, leads);
    QStringList headers;
    for (const workspace::Item &it : items)
        if (it.kind == workspace::Item::Kind::header)
            headers << it.group;
    EXPECT_EQ(headers, QStringList{QStringLiteral("책")});

    // The selected empty folder: no header, its hint, hidden while its import popover is open.
    items = workspace::items(s, QStringLiteral("빈"), std::nullopt, h, leads);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](auto &i) { return i.kind == workspace::Item::Kind::emptyFolder; }));
    EXPECT_FALSE(std::any_of(items.begin(), items.end(), [](auto &i) { return i.kind == workspace::Item::Kind::header; }));
    items = workspace::items(s, QStringLiteral("빈"), QStringLiteral("빈"), h, leads);
    EXPECT_FALSE(std::any_of(items.begin(), items.end(), [](auto &i) { return i.kind == workspace::Item::Kind::emptyFolder; }));
}

TEST(WorksItems, MemoLeadsAreParsedOnlyForChangedNotes)
{
    AppState s;
    for (int i = 0; i < 50; ++i)
        s.inbox << cardAt(QString::number(i), QDateTime(QDate(2026, 3, 9), QTime(9, 0)), QStringLiteral("메모 %1").arg(i));
    workspace::Heights h;
    workspace::LeadCache leads;
    workspace::items(s, std::nullopt, std::nullopt, h, leads);
    EXPECT_EQ(leads.parses(), 50);
    // A copy of the state (a publish without a change) parses nothing.
    AppState same = s;
    workspace::items(same, std::nullopt, std::nullopt, h, leads);
    EXPECT_EQ(leads.parses(), 50);
    // One memo keystroke re-parses one card.
    s.inbox[7].note += QStringLiteral("가");
    workspace::items(s, std::nullopt, std::nullopt, h, leads);
    EXPECT_EQ(leads.parses(), 51);
    // Cards that left are forgotten once the cache outgrows what is listed.
    s.inbox.remove(0, 49);
    workspace::items(s, std::nullopt, std::nullopt, h, leads);
    EXPECT_LE(leads.size(), 2 * 1 + 64);
    AppState many;
    for (int i = 0; i < 200; ++i)
        many.inbox << cardAt(QString::number(i), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    workspace::items(many, std::nullopt, std::nullopt, h, leads);
    many.inbox.remove(0, 190);
    workspace::items(many, std::nullopt, std::nullopt, h, leads);
    EXPECT_EQ(leads.size(), 10);
}

// A list's data is not its identity unless the cache holds it: a list changed in place, or a later
// list given the freed data of an earlier one (as an allocator does), is read again. A stale lead
// flag leaves a row at the plain height with its memo line cut to a sliver.
TEST(WorksItems, AListChangedInPlaceIsReadAgain)
{
    AppState s;
    for (int i = 0; i < 4; ++i)
        s.inbox << cardAt(QString::number(i), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    workspace::Heights h;
    workspace::LeadCache leads;
    auto items = workspace::items(s, std::nullopt, std::nullopt, h, leads);
    const auto card = [&](int i) {
        int seen = 0;
        for (const workspace::Item &it : items)
            if (it.kind == workspace::Item::Kind::card && seen++ == i)
                return it;
        return workspace::Item{};
    };
    ASSERT_FALSE(card(2).hasLead);
    s.inbox[2].note = QStringLiteral("자료 정리");
    items = workspace::items(s, std::nullopt, std::nullopt, h, leads);
    EXPECT_TRUE(card(2).hasLead);
    EXPECT_EQ(card(2).height, h.rowLead);
}

// ---- texts and counts

TEST(WorksTexts, ParticlesReadTheComposedName)
{
    const QString decomposed = QStringLiteral("집").normalized(QString::NormalizationForm_D);
    struct Case {
        QString name;
        qint64 moved;
        QString toast;
    } cases[] = {
        {QStringLiteral("집"), 0, QStringLiteral("‘집’을 삭제했습니다.")},
        {decomposed, 0, QStringLiteral("‘") + decomposed + QStringLiteral("’을 삭제했습니다.")},
        {QStringLiteral("여자"), 3, QStringLiteral("‘여자’를 삭제하고 3장을 모아둔 일로 옮겼습니다.")},
        {QStringLiteral("abc"), 1, QStringLiteral("‘abc’를 삭제하고 1장을 모아둔 일로 옮겼습니다.")},
        // A long name keeps its start and the verb; the particle reads the whole name.
        {QStringLiteral("가").repeated(29) + QStringLiteral("집"), 0,
         QStringLiteral("‘") + QStringLiteral("가").repeated(29) + QStringLiteral("집’을 삭제했습니다.")},
        {QStringLiteral("가").repeated(134) + QStringLiteral("집"), 2,
         QStringLiteral("‘") + QStringLiteral("가").repeated(29) + QStringLiteral("…’을 삭제하고 2장을 모아둔 일로 옮겼습니다.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workspace::folderDeletedToast(c.name, c.moved), c.toast);
    EXPECT_EQ(workspace::deleteQuestion(QStringLiteral("책"), 0), QStringLiteral("‘책’을 삭제할까요?\n비어 있는 폴더예요."));
    EXPECT_EQ(workspace::deleteQuestion(QStringLiteral("책"), 3),
              QStringLiteral("‘책’을 삭제하면 안에 있던 3개는 모아둔 일로 옮겨요.\n할 일은 사라지지 않아요."));
    EXPECT_EQ(workspace::importSubtitle(QStringLiteral("책")), QStringLiteral("고른 일은 ‘책’으로 옮겨요"));
    EXPECT_EQ(workspace::importSubtitle(kInboxName), QStringLiteral("고른 일은 ‘모아둔 일’로 옮겨요"));
    EXPECT_EQ(workspace::importSubtitle(QString()), QStringLiteral("고른 일은 ‘’로 옮겨요"));

    const workspace::EmptyHint inbox = workspace::emptyFolderHint(kInboxName, 3, false);
    EXPECT_EQ(inbox.title, QStringLiteral("폴더 없이 적으면 모아둔 일로 들어와요"));
    EXPECT_TRUE(workspace::emptyFolderHint(kInboxName, 0, false).keys);
    const workspace::EmptyHint home = workspace::emptyFolderHint(QStringLiteral("집"), 3, true);
    EXPECT_EQ(home.hint, QStringLiteral("할 일 뒤에 #집을 이어서 적어요"));
    EXPECT_EQ(home.link, QStringLiteral("모아둔 일에 있는 카드 옮겨오기"));
    EXPECT_TRUE(workspace::emptyFolderHint(QStringLiteral("집"), 3, false).link.isEmpty());
    // A long name keeps its start in both sentences, and each sentence its end.
    const QString longName = QStringLiteral("가").repeated(134) + QStringLiteral("집");
    const workspace::EmptyHint big = workspace::emptyFolderHint(longName, 3, false);
    const QString cut = QStringLiteral("가").repeated(29) + QStringLiteral("…");
    EXPECT_EQ(big.title, QStringLiteral("이렇게 적으면 ") + cut + QStringLiteral(" 폴더로 들어와요"));
    EXPECT_EQ(big.hint, QStringLiteral("할 일 뒤에 #") + cut + QStringLiteral("을 이어서 적어요"));
    EXPECT_EQ(big.tag, longName);
}

TEST(WorksImport, TheButtonCountsOnlyTickedCardsStillListed)
{
    const QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(10, 30));
    AppState s;
    s.folderOrder = {QStringLiteral("책"), QStringLiteral("집")};
    Card a = cardAt(QStringLiteral("a"), now), b = cardAt(QStringLiteral("b"), now), c = cardAt(QStringLiteral("c"), now);
    s.inbox = {a};
    s.folders.insert(QStringLiteral("집"), {b, c});
    auto sources = workspace::importSources(s, QStringLiteral("책"));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].name, kInboxName);
    // The destination is never a source, and empty places are left out.
    EXPECT_EQ(workspace::importSources(s, kInboxName).size(), 1u);

    QList<QUuid> picks;
    for (const QUuid &id : {a.id, b.id, c.id})
        picks = workspace::togglePick(picks, id);
    picks = workspace::togglePick(picks, a.id);
    picks = workspace::togglePick(picks, a.id);
    EXPECT_EQ(picks, (QList<QUuid>{b.id, c.id, a.id}));
    EXPECT_EQ(workspace::importLabel(int(workspace::livePicks(picks, sources).size())), QStringLiteral("3개 가져오기"));
    // Card b goes to the trash elsewhere: two remain ticked and listed.
    s.folders[QStringLiteral("집")].removeFirst();
    sources = workspace::importSources(s, QStringLiteral("책"));
    EXPECT_EQ(workspace::livePicks(picks, sources), (QList<QUuid>{c.id, a.id}));
    EXPECT_EQ(workspace::importLabel(0), QStringLiteral("골라주세요"));
}

TEST(WorksLayout, PanelWidthFollowsThePane)
{
    EXPECT_EQ(workspace::panelWidth(600), 300);
    EXPECT_EQ(workspace::panelWidth(900), 360);
    EXPECT_EQ(workspace::panelWidth(1200), 400);
}

} // namespace
