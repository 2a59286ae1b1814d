/*
 * Pins down the conversion between team folders with cards and the flat rows exchanged with the
 * backend. Going out, rows() cuts long texts, drops unusable or repeated entries and numbers the
 * rest by input position, and toJson writes them. Coming in, the read functions accept or refuse a
 * reply as a whole, and remoteFolders rebuilds folders from the rows. plain() reduces local
 * folders to what survives that trip, without doers and with whole-second dates, so that both
 * sides can be compared.
 */
#include "team/TeamRows.h"

#include "TeamFixtures.h"
#include "model/Uuid.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace varno::team;
using namespace teamtest;

TEST(TeamRows, FoldersSkipEmptyAndRepeatedNamesKeepingInputPositions)
{
    const QUuid team = id(900);
    // [A, "", B, A]: the unnamed folder and the second A give no rows, not even
    // for cards that occur nowhere else.
    const auto r = rows(team, {folder("A", {card(1)}), folder("", {card(2)}), folder("B", {card(3)}),
                               folder("A", {card(4)})});
    ASSERT_EQ(r.folders.size(), 2);
    EXPECT_EQ(r.folders[0], (FolderRow{team, "A", 0}));
    // B keeps position 2, its index in the input, although it is the second row; positions may
    // therefore have gaps. Cards 2 and 4 vanish along with their folders.
    EXPECT_EQ(r.folders[1], (FolderRow{team, "B", 2}));
    ASSERT_EQ(r.cards.size(), 2);
    EXPECT_EQ(r.cards[0].id, id(1));
    EXPECT_EQ(r.cards[1].id, id(3));
}

TEST(TeamRows, LongNamesAreCutToSixtyCharactersAndCollide)
{
    // Both names have 70 characters and differ only after the 60th. Cutting comes before the check
    // for repeats, so the second folder counts as a duplicate and its card 2 is lost with it.
    const QString a = QString(60, QLatin1Char('x')) + QStringLiteral("aaaaaaaaaa");
    const QString b = QString(60, QLatin1Char('x')) + QStringLiteral("bbbbbbbbbb");
    const auto r = rows(id(900), {folder(a, {card(1)}), folder(b, {card(2)})});
    ASSERT_EQ(r.folders.size(), 1);
    EXPECT_EQ(r.folders[0].name, QString(60, QLatin1Char('x')));
    ASSERT_EQ(r.cards.size(), 1);
    EXPECT_EQ(r.cards[0].folder, QString(60, QLatin1Char('x')));
}

TEST(TeamRows, CutsCountUserPerceivedCharacters)
{
    struct Case {
        QString unit;
        int limit;
    } cases[] = {
        {QStringLiteral("한"), 60},
        {QStringLiteral("\u1112\u1161\u11ab"), 60},        // decomposed 한
        {QStringLiteral("\U0001F44D\U0001F3FD"), 60},      // emoji with modifier
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 40},
    };
    // Each text is one unit over the limit and must lose exactly that unit. The family emoji takes
    // 8 UTF-16 units, so 41 of them are 328 units long and are cut to 320, not to 40. A text
    // exactly at the limit must come back whole.
    for (const Case &c : cases) {
        const QString text = c.unit.repeated(c.limit + 1);
        EXPECT_EQ(cutGraphemes(text, c.limit), c.unit.repeated(c.limit)) << c.unit.toStdString();
        EXPECT_EQ(cutGraphemes(c.unit.repeated(c.limit), c.limit), c.unit.repeated(c.limit));
    }
    // A name of spaces is not empty and is kept as it is.
    const auto r = rows(id(900), {folder("   ")});
    ASSERT_EQ(r.folders.size(), 1);
    EXPECT_EQ(r.folders[0].name, QStringLiteral("   "));
}

TEST(TeamRows, RepeatedCardIdKeepsTheFirstAndLeavesAGap)
{
    // Card ids are unique across the whole team, not per folder: card 1 stays in A and its copy in
    // B is skipped. The copy still uses up position 1, so card 3 gets position 2.
    const auto r = rows(id(900), {folder("A", {card(1)}), folder("B", {card(2), card(1), card(3)})});
    ASSERT_EQ(r.cards.size(), 3);
    EXPECT_EQ(r.cards[0].folder, "A");
    EXPECT_EQ(r.cards[0].position, 0);
    EXPECT_EQ(r.cards[2].id, id(3));
    EXPECT_EQ(r.cards[2].position, 2);
}

TEST(TeamRows, CardFieldsAreCutAndWrittenWithEveryKey)
{
    // Text and assignee are each one character over their limits, 500 and 40, while the note of
    // 20000 characters must pass uncut.
    TeamCard c = card(1, QString(501, QLatin1Char('t')));
    c.note = QString(20000, QLatin1Char('n'));
    c.assignee = QString(41, QLatin1Char('a'));
    c.askFrom = QString();
    c.doer = QStringLiteral("someone");
    c.assigneeID = id(7);
    c.doneByID = id(8); // without a name it is not sent
    const auto r = rows(id(900), {folder("A", {c})});
    ASSERT_EQ(r.cards.size(), 1);
    const CardRow &row = r.cards[0];
    EXPECT_EQ(row.text.size(), 500);
    EXPECT_EQ(row.note.size(), 20000);
    EXPECT_EQ(row.assignee, QString(40, QLatin1Char('a')));
    EXPECT_EQ(row.ask_from, QString());

    // An account id goes out only beside its name: assignee has one, done_by does not.
    EXPECT_EQ(row.assignee_id, id(7));
    EXPECT_FALSE(row.done_by_id);

    const QJsonObject o = toJson(row);
    // Unset fields are written as null instead of being left out, so the number of keys is fixed
    // whatever the card holds.
    EXPECT_EQ(o.size(), 17);
    // Account ids are written in lower case, unlike the card's own id below, which uses
    // Uuid::text.
    EXPECT_EQ(o.value("assignee_id").toString(), Uuid::lowerText(id(7)));
    EXPECT_TRUE(o.value("done_by_id").isNull());
    EXPECT_TRUE(o.value("deleted_at").isNull());
    EXPECT_TRUE(o.value("ask_to").isNull());
    EXPECT_TRUE(o.value("done_at").isNull());
    EXPECT_EQ(o.value("ask_from").toString(), QString());
    EXPECT_EQ(o.value("id").toString(), Uuid::text(id(1)));
    EXPECT_EQ(o.value("created_at").toString(), QStringLiteral("2026-01-01T00:00:01.000"));
    EXPECT_FALSE(o.contains("doer"));
    const QJsonObject f = toJson(r.folders[0]);
    EXPECT_EQ(f.size(), 4);
    EXPECT_TRUE(f.value("deleted_at").isNull());

    // The doer never makes a difference to the rows.
    TeamCard without = c;
    without.doer.reset();
    EXPECT_EQ(rows(id(900), {folder("A", {without})}).cards[0], row);
}

TEST(TeamRows, BackendDatesReadInEveryFormTheServerUses)
{
    // The accepted forms with a fraction all name this one instant: a date without a zone is read
    // as UTC, 09:00 at +09 is midnight UTC, and digits past the millisecond are dropped. A space
    // instead of T, a bare trailing dot, month 13 and a one-digit offset are refused.
    const QDateTime t = at(0, 589);
    struct Case {
        const char *text;
        std::optional<QDateTime> want;
    } cases[] = {
        {"2026-01-01T00:00:00.589", t},
        {"2026-01-01T00:00:00.589123", t},
        {"2026-01-01T00:00:00.589+00:00", t},
        {"2026-01-01T09:00:00.589+09:00", t},
        {"2026-01-01T09:00:00.589+0900", t},
        {"2026-01-01T09:00:00.589+09", t},
        {"2026-01-01T00:00:00.589Z", t},
        {"2026-01-01T00:00:00", at(0)},
        {"2026-01-01T00:00:00Z", at(0)},
        {"2026-01-01 00:00:00", std::nullopt},
        {"2026-01-01T00:00:00.", std::nullopt},
        {"2026-13-01T00:00:00", std::nullopt},
        {"2026-01-01T00:00:00+9", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readBackendDate(QString::fromLatin1(c.text)), c.want) << c.text;
    EXPECT_EQ(readBackendDate(writeBackendDate(t)), t);
    // Finer than a millisecond does not come back.
    const QDateTime fine = t.addMSecs(0);
    EXPECT_EQ(writeBackendDate(fine), QStringLiteral("2026-01-01T00:00:00.589"));
}

TEST(TeamRows, ReadingFailsTheWholeReplyOnOneBadRow)
{
    // Starts from a row that toJson itself wrote, so a failing case can be put down to the one
    // change made to it.
    auto cardJson = [](int n) {
        CardRow row;
        row.id = id(n);
        row.team_id = id(900);
        row.folder = "A";
        row.text = "t";
        row.created_at = at(n);
        QJsonObject o = toJson(row);
        return o;
    };
    // The note must be present as a string, while assignee may be missing. Account ids may be
    // null, but a value that is there must parse as a UUID.
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> change;
        bool ok;
    } cases[] = {
        {"as written", [](QJsonObject &) {}, true},
        {"extra deleted_at", [](QJsonObject &o) { o["deleted_at"] = "2026-01-01T00:00:00"; }, true},
        {"no assignee", [](QJsonObject &o) { o.remove("assignee"); }, true},
        {"no note", [](QJsonObject &o) { o.remove("note"); }, false},
        {"null note", [](QJsonObject &o) { o["note"] = QJsonValue::Null; }, false},
        {"number text", [](QJsonObject &o) { o["text"] = 3; }, false},
        {"bad uuid", [](QJsonObject &o) { o["id"] = "nope"; }, false},
        {"bad date", [](QJsonObject &o) { o["created_at"] = "soon"; }, false},
        {"fraction position", [](QJsonObject &o) { o["position"] = 1.5; }, false},
        {"lower-case uuid", [](QJsonObject &o) { o["id"] = o["id"].toString().toLower(); }, true},
        {"assignee account", [](QJsonObject &o) { o["assignee_id"] = Uuid::lowerText(id(5)); }, true},
        {"null account", [](QJsonObject &o) { o["done_by_id"] = QJsonValue::Null; }, true},
        {"bad account", [](QJsonObject &o) { o["assignee_id"] = "someone"; }, false},
    };
    for (const Case &c : cases) {
        QJsonObject bad = cardJson(2);
        c.change(bad);
        // The changed row follows a good one, so a failure must also discard what was already
        // read: the result is two rows, or none with an error.
        const auto read = readCardRows(QJsonArray{cardJson(1), bad});
        EXPECT_EQ(read.error.isEmpty(), c.ok) << c.name << ": " << read.error.toStdString();
        EXPECT_EQ(read.rows.size(), c.ok ? 2 : 0) << c.name;
    }
    // A folder row without its position is refused as well.
    const auto folders = readFolderRows(QJsonArray{QJsonObject{{"team_id", Uuid::text(id(900))}, {"name", "A"}}});
    EXPECT_FALSE(folders.error.isEmpty());
}

TEST(TeamRows, PlainDropsDoersAndKeepsWholeSeconds)
{
    TeamCard c = card(1);
    // The 589 ms are cut off, not rounded: rounding would give at(2) instead of at(1).
    c.createdAt = at(1, 589);
    c.doneAt = at(2, 1);
    c.doer = "mate";
    const auto p = plain({folder("A", {c})});
    EXPECT_FALSE(p[0].cards[0].doer);
    EXPECT_EQ(p[0].cards[0].createdAt, at(1));
    EXPECT_EQ(p[0].cards[0].doneAt, at(2));
    const QList<TeamFolder> already{folder("A", {card(1), card(2)}), folder("B")};
    EXPECT_EQ(plain(already), already);
    // Equal data pointers prove that the list was not detached; folders that are plain already
    // come back sharing the same buffer.
    EXPECT_EQ(plain(already).constData(), already.constData()) << "plain cards are shared, not copied";
    // A whole second in local time is still written in UTC.
    TeamCard local = card(3);
    local.createdAt = at(3).toLocalTime();
    // Comparing the dates would not notice a local time, since QDateTime equality looks at the
    // instant, so the time spec is checked directly.
    EXPECT_EQ(plain({folder("A", {local})})[0].cards[0].createdAt.timeSpec(), Qt::UTC);
}

TEST(TeamRows, RemoteFoldersPutOrphanCardsInTrailingFolders)
{
    const QUuid team = id(900);
    auto cardRow = [&](int n, const QString &f) {
        CardRow r;
        r.id = id(n);
        r.team_id = team;
        r.folder = f;
        r.created_at = at(n, 250);
        return r;
    };
    // Known folders come first in their row order. Folders that exist only in cards follow in
    // order of first appearance, not by name: Z from card 2, then Y from card 4, and card 5 joins
    // the existing Z.
    const auto out = remoteFolders({{team, "A", 0}, {team, "B", 1}},
                                   {cardRow(1, "B"), cardRow(2, "Z"), cardRow(3, "A"), cardRow(4, "Y"), cardRow(5, "Z")});
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].name, "A");
    EXPECT_EQ(out[1].name, "B");
    EXPECT_EQ(out[2].name, "Z");
    EXPECT_EQ(out[3].name, "Y");
    EXPECT_EQ(out[2].cards.size(), 2);
    EXPECT_EQ(out[0].cards[0].createdAt, at(3)); // kept at sync precision

    // An account comes in only beside its name.
    CardRow named = cardRow(6, "A"), bare = cardRow(7, "A");
    named.assignee = "나";
    named.assignee_id = id(50);
    bare.done_by_id = id(51);
    // The first card names its assignee and keeps account 50; the second has a done_by account
    // without a name, so account 51 is dropped. This mirrors the rule for outgoing rows.
    const auto accounts = remoteFolders({{team, "A", 0}}, {named, bare});
    EXPECT_EQ(accounts[0].cards[0].assigneeID, id(50));
    EXPECT_FALSE(accounts[0].cards[1].doneByID);
}
