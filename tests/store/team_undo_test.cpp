// The person's own team trash and team finish are taken back by undo: the card returns to its
// folder at its place and says which, while what changed since (a teammate's edit, a sync that
// brought the card back already, a folder gone) stays as it is.

#include "StoreFixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TeamCard tcard(const QString &text)
{
    TeamCard c;
    c.id = QUuid::createUuid();
    c.text = text;
    c.createdAt = Clock::now().addSecs(-60);
    return c;
}

// What happens between the act and the undo.
enum class Meanwhile { nothing, teammateEditsAnother, folderRemoved, cardBackAlready };

struct Row {
    bool trash; // else finish
    Meanwhile meanwhile;
};

std::ostream &operator<<(std::ostream &o, const Row &r)
{
    static const char *names[] = {"nothing", "teammateEditsAnother", "folderRemoved", "cardBackAlready"};
    return o << (r.trash ? "trash" : "finish") << ", then " << names[int(r.meanwhile)];
}

class TeamUndo : public StoreTest, public testing::WithParamInterface<Row>
{
protected:
    Store &withTeam()
    {
        a = tcard(u"배포 스크립트 점검"_s);
        b = tcard(u"b"_s);
        c = tcard(u"c"_s);
        t.id = QUuid::createUuid();
        t.name = u"우리 팀"_s;
        t.folders = {TeamFolder{u"F1"_s, {b, a, c}}, TeamFolder{u"F2"_s, {}}};
        AppState s = fresh();
        s.teams = {t};
        return make(s);
    }
    QStringList folder(const Store &st, const QString &name) const
    {
        QStringList out;
        const Team now = *st.team(t.id);
        for (const TeamFolder &f : now.folders)
            if (f.name == name)
                for (const TeamCard &x : f.cards)
                    out << x.text;
        return out;
    }
    TeamCard a, b, c;
    Team t;
};

TEST_P(TeamUndo, PutsTheCardBackAndSaysWhich)
{
    const Row row = GetParam();
    Store &st = withTeam();
    if (row.trash)
        st.trashTeamCardWithUndo(t.id, a.id);
    else
        st.markTeamCardDoneWithUndo(t.id, a.id);
    ASSERT_TRUE(st.hasUndoSnapshot());
    ASSERT_EQ(row.trash, !st.teamCard(t.id, a.id).has_value());

    AppState s = st.s();
    switch (row.meanwhile) {
    case Meanwhile::nothing:
        break;
    case Meanwhile::teammateEditsAnother:
        Store::setTeamCard(s, t.id, c.id, [](TeamCard &x) { x.text = u"지훈이 고침"_s; });
        st.setS(s);
        break;
    case Meanwhile::folderRemoved:
        s.teams[0].folders.removeIf([](const TeamFolder &f) { return f.name == u"F1"_s; });
        st.setS(s);
        break;
    case Meanwhile::cardBackAlready:
        if (row.trash) {
            s.teams[0].folders[1].cards.append(a); // the team has it again, elsewhere
            st.setS(s);
        }
        break;
    }
    st.undoLast();

    if (!row.trash && row.meanwhile == Meanwhile::folderRemoved) {
        // The team took the folder away with the card: an undo of the finish brings back nothing.
        EXPECT_FALSE(st.teamCard(t.id, a.id));
        EXPECT_TRUE(st.revivedTeamCards().isEmpty());
        return;
    }
    ASSERT_TRUE(st.teamCard(t.id, a.id)) << "the card did not come back";
    EXPECT_FALSE(st.teamCard(t.id, a.id)->card.isDone());
    EXPECT_EQ(st.toast(), row.trash ? u"‘배포 스크립트 점검’ 버린 것을 되돌렸습니다."_s
                                    : u"‘배포 스크립트 점검’ 끝낸 것을 되돌렸습니다."_s);
    EXPECT_TRUE(st.s().trash.isEmpty()) << "the trashed copy stayed in the person's trash";
    int copies = 0;
    const Team now = *st.team(t.id);
    for (const TeamFolder &f : now.folders)
        for (const TeamCard &x : f.cards)
            copies += x.id == a.id;
    EXPECT_EQ(copies, 1);
    switch (row.meanwhile) {
    case Meanwhile::nothing:
        EXPECT_EQ(folder(st, u"F1"_s), (QStringList{u"b"_s, u"배포 스크립트 점검"_s, u"c"_s})) << "not at its place";
        break;
    case Meanwhile::teammateEditsAnother:
        EXPECT_EQ(folder(st, u"F1"_s), (QStringList{u"b"_s, u"배포 스크립트 점검"_s, u"지훈이 고침"_s}));
        break;
    case Meanwhile::folderRemoved:
        if (row.trash) {
            EXPECT_EQ(folder(st, u"F1"_s), QStringList{u"배포 스크립트 점검"_s}) << "its folder was not made again";
        }
        break;
    case Meanwhile::cardBackAlready:
        if (row.trash) {
            EXPECT_EQ(folder(st, u"F2"_s), QStringList{u"배포 스크립트 점검"_s});
        }
        break;
    }
    // Only a card the undo itself put back is one the sync brings back to life.
    const bool putBack = row.trash && row.meanwhile != Meanwhile::cardBackAlready;
    EXPECT_EQ(st.revivedTeamCards().contains(a.id), putBack);
}

std::vector<Row> rows()
{
    std::vector<Row> out;
    for (const bool trash : {true, false})
        for (const Meanwhile m : {Meanwhile::nothing, Meanwhile::teammateEditsAnother, Meanwhile::folderRemoved,
                                  Meanwhile::cardBackAlready})
            out.push_back({trash, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Acts, TeamUndo, testing::ValuesIn(rows()));

// A finish of a card already finished, or a trash of a card that is gone, takes no snapshot:
// an earlier undo stays on offer.
TEST_F(TeamUndo, NothingToDoLeavesTheEarlierUndo)
{
    Store &st = withTeam();
    st.markTeamCardDoneWithUndo(t.id, a.id);
    const qint64 token = st.undoToken();
    st.markTeamCardDoneWithUndo(t.id, a.id);
    st.trashTeamCardWithUndo(t.id, QUuid::createUuid());
    EXPECT_EQ(st.undoToken(), token);
    st.undoLast();
    EXPECT_FALSE(st.teamCard(t.id, a.id)->card.isDone());
}

} // namespace
