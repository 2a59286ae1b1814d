// The capture model's rules: resolving a typed line into text, folder and "make it first",
// the new-folder announcement, the highlighted folder and Tab through the chips.
#include "ui/capture/CaptureModel.h"
#include "ui/support.h"

#include "model/Records.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;
using Resolved = CaptureModel::Resolved;

namespace varno {
inline void PrintTo(const CaptureModel::Resolved &r, std::ostream *os)
{
    *os << '{' << r.text.toStdString() << ", " << (r.folder ? r.folder->toStdString() : "none") << ", "
        << r.created << '}';
}
} // namespace varno

namespace {

const QString kInbox = QStringLiteral("모아둔 일");

struct ModelTest : ::testing::Test {
    ModelTest() : store(options()), model(&store)
    {
        AppState s = store.s();
        s.folderOrder = {QStringLiteral("work"), QStringLiteral("work notes"), QStringLiteral("design")};
        Team t = Team::create(QStringLiteral("팀"));
        t.folders = {TeamFolder{QStringLiteral("기본"), {}}, TeamFolder{QStringLiteral("sprint"), {}}};
        s.teams = {t};
        s.teamEnabled = true;
        store.setS(s);
        team = t.id;
        model.setFolders(store.captureFolders(Store::CaptureTarget::me()));
    }
    Store::Options options()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    void toTeam()
    {
        model.setTarget(Store::CaptureTarget::team(team));
        model.setFolders(store.captureFolders(model.target()));
    }
    Resolved resolve(const QString &text, std::optional<QString> chip = std::nullopt)
    {
        model.setText(text);
        model.setFolder(chip);
        return model.resolve();
    }
    QTemporaryDir dir;
    Store store;
    CaptureModel model;
    QUuid team;
};

struct Row {
    const char *typed;
    const char *chip; // null: none
    bool team;
    const char *text;
    const char *folder; // null: none
    bool created;
};

class ResolveTable : public ModelTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ResolveTable, Resolves)
{
    const Row &r = GetParam();
    if (r.team)
        toTeam();
    const Resolved got = resolve(QString::fromUtf8(r.typed),
                                 r.chip ? std::optional(QString::fromUtf8(r.chip)) : std::nullopt);
    const std::optional<QString> folder = r.folder ? std::optional(QString::fromUtf8(r.folder)) : std::nullopt;
    EXPECT_EQ(got.text, QString::fromUtf8(r.text)) << r.typed;
    EXPECT_EQ(got.folder, folder) << r.typed;
    EXPECT_EQ(got.created, r.created) << r.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ResolveTable,
    ::testing::Values(
        Row{"", nullptr, false, "", nullptr, false},
        Row{"   ", nullptr, false, "", nullptr, false},
        Row{"buy milk #work", nullptr, false, "buy milk", "work", false},
        Row{"fix #work notes", nullptr, false, "fix", "work notes", false},
        Row{"#work buy  milk", nullptr, false, "buy milk", "work", false},
        Row{"buy milk #groceries", nullptr, false, "buy milk", "groceries", true},
        Row{"buy milk #des", nullptr, false, "buy milk", "design", false},
        Row{"buy milk #wor", nullptr, false, "buy milk", "wor", true},
        Row{"buy #a", nullptr, false, "buy", "a", true},
        Row{"fix logo #work", "design", false, "fix logo #work", "design", false},
        Row{"fix logo #des", "design", false, "fix logo", "design", false},
        Row{"fix logo #d", "design", false, "fix logo #d", "design", false},
        Row{"fix logo #groceries", "design", false, "fix logo #groceries", "design", false},
        Row{"buy milk #", nullptr, false, "buy milk", nullptr, false},
        Row{"#", nullptr, false, "", nullptr, false},
        Row{"room #123", nullptr, false, "room #123", nullptr, false},
        Row{"call #모아둔 일", nullptr, false, "call", "모아둔 일", false},
        Row{"#기본 task", nullptr, true, "task", "기본", false},
        // Numbers of other scripts are numbers too; a tag made of them is no tag.
        Row{"chapter #三", nullptr, false, "chapter #三", nullptr, false},
        Row{"page #٣٤", nullptr, false, "page #٣٤", nullptr, false},
        Row{"part #Ⅻ", nullptr, false, "part #Ⅻ", nullptr, false},
        // A chip outside the folder list counts for nothing.
        Row{"buy milk", "gone", false, "buy milk", nullptr, false},
        // Only a tag at the start or after white space is a tag.
        Row{"mail a#work", nullptr, false, "mail a#work", nullptr, false},
        Row{"say #work, then", nullptr, false, "say #work, then", nullptr, false}));

TEST_F(ModelTest, NewTagLengthCountsUserPerceivedCharacters)
{
    // Thirty syllables are allowed, thirty-one are not; NFD syllables count once each.
    const QString thirty = QString(30, QChar(0xAC00));
    const QString thirtyOne = QString(31, QChar(0xAC00));
    model.setText(QStringLiteral("x #") + thirty);
    EXPECT_EQ(model.newTag(), thirty);
    model.setText(QStringLiteral("x #") + thirty.normalized(QString::NormalizationForm_D));
    EXPECT_EQ(model.newTag(), thirty.normalized(QString::NormalizationForm_D));
    model.setText(QStringLiteral("x #") + thirtyOne);
    EXPECT_EQ(model.newTag(), std::nullopt);
    // Not a new tag: it stays in the text and the card goes where an untagged one goes.
    EXPECT_EQ(model.resolve(), (Resolved{QStringLiteral("x #") + thirtyOne, std::nullopt, false}));
    // Combining marks belong to their letter.
    const QString accented = QString(30, QChar('e')).replace(QChar('e'), QStringLiteral("e\u0301"));
    model.setText(QStringLiteral("x #") + accented);
    EXPECT_EQ(model.newTag(), accented);
}

TEST_F(ModelTest, NewTagNeverPromisesAFolderTheStoreRefuses)
{
    struct Case {
        QString typed;
        bool team;
        bool offered;
    } cases[] = {
        {QStringLiteral("a #휴지통"), false, false}, // the trash is no personal folder
        {QStringLiteral("a #휴지통"), true, true},   // a team may have one
        {QStringLiteral("a #기본"), false, false},
        {QStringLiteral("a #기본"), true, false},    // listed, and never offered anyway
        {QStringLiteral("a #모아둔"), false, false}, // completes to the inbox
        {QStringLiteral("a #work"), false, false},
        {QStringLiteral("a #sprint2"), true, true},
        {QStringLiteral("a #sprint"), true, false},
        {QStringLiteral("a #de\u202Esign"), false, false},    // names keep no bidi override: this is the listed "design"
        {QStringLiteral("a #bad\u0007name"), false, false},   // control characters never make a folder
        {QStringLiteral("a #bad\u0085name"), true, false},    // neither does a next-line break
        {QStringLiteral("a #") + QString(31, QChar('x')), false, false},
    };
    for (const Case &c : cases) {
        model.setTarget(Store::CaptureTarget::me());
        model.setFolders(store.captureFolders(model.target()));
        if (c.team)
            toTeam();
        model.setText(c.typed);
        EXPECT_EQ(model.newTag().has_value(), c.offered) << c.typed.toStdString() << (c.team ? " team" : " me");
        const Resolved r = model.resolve();
        EXPECT_EQ(r.created, c.offered) << c.typed.toStdString();
        if (r.created) {
            // What resolve asks for, the store makes.
            const bool made = c.team ? store.canAddTeamFolder(team, *r.folder) : store.canAddFolder(*r.folder);
            EXPECT_TRUE(made) << c.typed.toStdString();
        }
    }
}

TEST_F(ModelTest, NamesCompareUnderCanonicalEquivalenceButTagsMatchTheirOwnForm)
{
    const QString nfc = QStringLiteral("장보기");
    const QString nfd = nfc.normalized(QString::NormalizationForm_D);
    model.setFolders({kInbox, nfc});
    // Picking the decomposed name picks the stored folder.
    model.setFolder(nfd);
    EXPECT_EQ(model.picked(), nfc);
    model.setFolder(std::nullopt);
    // A decomposed tag is the known folder, so it is not offered as a new one...
    model.setText(QStringLiteral("우유 #") + nfd);
    EXPECT_EQ(model.newTag(), std::nullopt);
    // ...but the tag expression of the composed name does not match the decomposed text.
    EXPECT_TRUE(CaptureModel::tagMatches(nfc, model.text()).isEmpty());
    EXPECT_EQ(CaptureModel::tagMatches(nfd, model.text()).size(), 1);
    // A decomposed prefix completes to the composed folder.
    model.setText(QStringLiteral("우유 #") + QStringLiteral("장보").normalized(QString::NormalizationForm_D));
    EXPECT_EQ(model.typedFolder(), nfc);
    EXPECT_EQ(model.resolve(), (Resolved{QStringLiteral("우유"), nfc, false}));
    // Half a syllable is no prefix: ᄌ (a leading jamo) does not start 장보기.
    EXPECT_FALSE(CaptureModel::startsWith(nfc, QStringLiteral("\u110C")));
    EXPECT_TRUE(CaptureModel::startsWith(nfd, QStringLiteral("장")));
}

TEST_F(ModelTest, TrailingTagRangesAreInUtf16Units)
{
    // An emoji before the tag takes two units; the range starts at the "#".
    const QString t = QStringLiteral("😀 note #plan");
    const auto tag = CaptureModel::trailingTag(t);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->start, 8);
    EXPECT_EQ(tag->length, 5);
    EXPECT_EQ(tag->name, QStringLiteral("plan"));
    EXPECT_EQ(t.mid(tag->start, tag->length), QStringLiteral("#plan"));
    EXPECT_EQ(CaptureModel::trailingTag(QStringLiteral("a #b c")), std::nullopt);
    EXPECT_EQ(CaptureModel::trailingTag(QStringLiteral("#2024")), std::nullopt);
    // Special characters in folder names stand for themselves.
    EXPECT_EQ(CaptureModel::tagMatches(QStringLiteral("a.b(c)*"), QStringLiteral("x #a.b(c)* y")).size(), 1);
    EXPECT_TRUE(CaptureModel::tagMatches(QStringLiteral("a.b"), QStringLiteral("x #axb")).isEmpty());
}

TEST_F(ModelTest, TypedFolderWorksOnTheTextAsTyped)
{
    struct Case {
        QString typed;
        std::optional<QString> folder;
    } cases[] = {
        {QStringLiteral("buy milk #work "), QStringLiteral("work")},
        {QStringLiteral("buy milk #des"), QStringLiteral("design")},
        {QStringLiteral("fix #work notes"), QStringLiteral("work notes")},
        {QStringLiteral("buy milk #wor"), std::nullopt},
        {QStringLiteral("buy milk"), std::nullopt},
    };
    for (const Case &c : cases) {
        model.setText(c.typed);
        EXPECT_EQ(model.typedFolder(), c.folder) << c.typed.toStdString();
    }
    // The syllable still being composed counts for what is shown, not for what is saved.
    model.setText(QStringLiteral("buy #de"));
    model.setComposing(QStringLiteral("buy #des"));
    EXPECT_EQ(model.typedFolder(), QStringLiteral("design"));
    model.setComposing(QStringLiteral("buy #new"));
    EXPECT_EQ(model.newTag(), QStringLiteral("new"));
    // Saved as typed: "#de" completes to design.
    EXPECT_EQ(model.resolve(), (Resolved{QStringLiteral("buy"), QStringLiteral("design"), false}));
}

TEST_F(ModelTest, TabCyclesThroughTheChipsAndOffAgain)
{
    EXPECT_EQ(model.chipFolders(), (QStringList{"work", "work notes", "design"}));
    QList<std::optional<QString>> seen;
    for (int i = 0; i < 6; ++i) {
        model.nextFolder();
        seen.append(model.folder());
    }
    EXPECT_EQ(seen, (QList<std::optional<QString>>{QStringLiteral("work"), QStringLiteral("work notes"),
                                                   QStringLiteral("design"), std::nullopt, QStringLiteral("work"),
                                                   QStringLiteral("work notes")}));
    model.setFolder(kInbox); // not a chip
    model.nextFolder();
    EXPECT_EQ(model.folder(), QStringLiteral("work"));
    model.setFolders({kInbox});
    model.setFolder(std::nullopt);
    model.nextFolder();
    EXPECT_EQ(model.folder(), std::nullopt);
}

TEST_F(ModelTest, CurrentIsTheListedDestination)
{
    model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}});
    EXPECT_EQ(model.current()->name, QStringLiteral("내 작업"));
    model.setTarget(Store::CaptureTarget::team(team));
    EXPECT_EQ(model.current(), std::nullopt);
}

TEST_F(ModelTest, HostileLinesNeverCrashOrMakeARefusedFolder)
{
    const QString longLine = QString(10000, QChar('a'));
    const QString cases[] = {
        longLine,
        longLine + QStringLiteral(" #") + QString(9000, QChar('b')),
        QStringLiteral("#"),
        QStringLiteral("########"),
        QStringLiteral("# # #"),
        QStringLiteral("x #\u0000y"),
        QStringLiteral("x #\u202Eevil"),
        QStringLiteral("x #") + QChar(0xD800), // a lone surrogate
        QStringLiteral("\u2028#work\u2029"),
    };
    for (const QString &c : cases) {
        model.setText(c);
        (void)model.newTag();
        (void)model.typedFolder();
        const Resolved r = model.resolve();
        if (r.created) {
            EXPECT_TRUE(store.canAddFolder(*r.folder)) << r.folder->toStdString();
        }
    }
    model.setText(longLine);
    EXPECT_EQ(model.resolve().text, longLine);
    model.setText(QStringLiteral("\u2028#work\u2029"));
    EXPECT_EQ(model.resolve(), (Resolved{QString(), QStringLiteral("work"), false}));
}

} // namespace

namespace {

// Folder names are stored composed whichever way they arrive, and a name a state file holds
// decomposed is still reached by the same name typed.
TEST_F(ModelTest, FolderNamesAreStoredComposed)
{
    const QString nfc = QStringLiteral("장보기");
    const QString nfd = nfc.normalized(QString::NormalizationForm_D);
    ASSERT_NE(nfc, nfd);
    const Store::CaptureTarget me = Store::CaptureTarget::me();
    const struct {
        const char *path;
        std::function<void()> make;
        std::function<QStringList()> names;
    } cases[] = {
        {"new folder", [&] { store.addFolder(nfd); }, [&] { return store.s().folderOrder; }},
        {"rename", [&] { store.renameFolder(QStringLiteral("design"), nfd); }, [&] { return store.s().folderOrder; }},
        {"tag", [&] { store.capture(QStringLiteral("우유"), nfd, true); }, [&] { return store.s().folderOrder; }},
        {"team folder", [&] { store.addTeamFolder(team, nfd); },
         [&] { return store.captureFolders(Store::CaptureTarget::team(team)); }},
        {"team rename", [&] { store.renameTeamFolder(team, QStringLiteral("sprint"), nfd); },
         [&] { return store.captureFolders(Store::CaptureTarget::team(team)); }},
        {"team card", [&] { store.addTeamCard(team, nfd, QStringLiteral("우유")); },
         [&] { return store.captureFolders(Store::CaptureTarget::team(team)); }},
    };
    const AppState start = store.s();
    for (const auto &c : cases) {
        store.setS(start);
        c.make();
        const QStringList names = c.names();
        EXPECT_TRUE(names.contains(nfc)) << c.path;
        EXPECT_FALSE(names.contains(nfd)) << c.path;
    }

    // An older state file with the name decomposed: the name typed composed reaches it, and no
    // second folder of the same name appears.
    AppState old = start;
    old.folderOrder.append(nfd);
    old.folders[nfd] = {};
    store.setS(old);
    EXPECT_FALSE(store.canAddFolder(nfc));
    EXPECT_FALSE(store.addFolder(nfc));
    ASSERT_TRUE(store.captureV3(QStringLiteral("우유"), me, nfc));
    EXPECT_EQ(store.capture(QStringLiteral("빵"), nfc, true), nfc);
    EXPECT_EQ(store.cards(nfc).size(), 2);
    EXPECT_EQ(store.cards(nfd).size(), 2);
    EXPECT_TRUE(store.renameFolder(nfc, QStringLiteral("시장")));
    EXPECT_EQ(store.cards(QStringLiteral("시장")).size(), 2);
    EXPECT_EQ(store.s().folderOrder.count(nfd) + store.s().folderOrder.count(nfc), 0);
}

} // namespace

namespace {

// The drafts a closing left: blank lines are not kept, a line kept again moves to the front
// rather than being offered twice, however many there are none goes by itself, and bringing one
// back puts a line in the field at the back of the list, so cycling through them loses none. A
// draft for a destination no longer offered comes back to the current one. A line brought back
// is marked as such until the field is emptied.
TEST_F(ModelTest, DraftsKeepEveryLineOnceAndCycle)
{
    using Draft = CaptureModel::Draft;
    const Store::CaptureTarget me = Store::CaptureTarget::me();
    const auto texts = [&] {
        QStringList out;
        for (const Draft &d : model.drafts())
            out << d.text;
        return out;
    };
    model.setTargets({{QStringLiteral("me"), QStringLiteral("내 작업"), me}});
    model.keepDraft({QStringLiteral(" \n"), me, {}});
    EXPECT_TRUE(model.drafts().isEmpty());
    for (const char *t : {"a", "b", "a", "c", "d", "e", "f", "g"})
        model.keepDraft({QString::fromLatin1(t), me, {}});
    EXPECT_EQ(texts(), (QStringList{"g", "f", "e", "d", "c", "a", "b"})) << "a line went by itself";

    model.setText(QStringLiteral("typed"));
    EXPECT_FALSE(model.fromDraft());
    model.recallDraft();
    EXPECT_EQ(model.text(), QStringLiteral("g"));
    EXPECT_TRUE(model.fromDraft());
    EXPECT_EQ(texts(), (QStringList{"f", "e", "d", "c", "a", "b", "typed"}));
    for (int i = 0; i < 7; ++i)
        model.recallDraft();
    EXPECT_EQ(model.text(), QStringLiteral("typed")) << "a full turn brings the typed line back";
    EXPECT_EQ(texts(), (QStringList{"g", "f", "e", "d", "c", "a", "b"}));
    model.setText(QStringLiteral("typed on"));
    EXPECT_TRUE(model.fromDraft()) << "edited, it is still the line brought back";
    model.setText(QStringLiteral(" "));
    EXPECT_FALSE(model.fromDraft()) << "emptied, what is typed next is a new line";

    model.setText(QString());
    model.keepDraft({QStringLiteral("for the team"), Store::CaptureTarget::team(team), QStringLiteral("sprint")});
    model.setTarget(me);
    model.recallDraft();
    EXPECT_EQ(model.text(), QStringLiteral("for the team"));
    EXPECT_EQ(model.target(), me) << "the team is not offered";
    EXPECT_EQ(model.folder(), std::nullopt);
}

} // namespace
