/*
 * Checks that the edit steps from reconcileKeys turn an old list of keys into the new one, and
 * that KeyedRows does the same to real labels in a layout. Both tests centre on repeated keys,
 * which must yield one row, at the place of the first.
 */
#include "ui/kit/Reconciler.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Replays ops on the old list the way KeyedRows does, returning the resulting order of keys.
template <class Key>
std::vector<Key> replay(const std::vector<Key> &oldKeys, const std::vector<Key> &newKeys)
{
    std::vector<Key> cur;
    // The steps take the old list as already rid of repeats, so the replay starts from first
    // occurrences: kim, kim, lee becomes kim, lee.
    for (const Key &k : oldKeys)
        if (std::find(cur.begin(), cur.end(), k) == cur.end())
            cur.push_back(k);
    for (const kit::ReconcileOp &op : kit::reconcileKeys(oldKeys, newKeys)) {
        // Steps apply strictly in order, each position referring to the list as the earlier steps
        // left it. Remove indexes the old keys, the other kinds the new ones.
        switch (op.kind) {
        case kit::ReconcileOp::Remove:
            cur.erase(std::find(cur.begin(), cur.end(), oldKeys[size_t(op.key)]));
            break;
        case kit::ReconcileOp::Insert:
            cur.insert(cur.begin() + op.to, newKeys[size_t(op.key)]);
            break;
        case kit::ReconcileOp::Move: {
            auto it = std::find(cur.begin(), cur.end(), newKeys[size_t(op.key)]);
            const Key k = *it;
            cur.erase(it);
            // The target position is counted with the moved key already taken out, so the erase
            // must come first.
            cur.insert(cur.begin() + op.to, k);
            break;
        }
        case kit::ReconcileOp::Update:
            EXPECT_LT(size_t(op.key), newKeys.size());
            break;
        }
    }
    return cur;
}

TEST(Reconciler, DuplicateKeysCountOnce)
{
    const struct {
        std::vector<QString> before, after, rows;
    } cases[] = {
        {{"a", "b", "c"}, {"c", "a", "d"}, {"c", "a", "d"}},
        {{"a", "b", "c"}, {"b", "b", "a"}, {"b", "a"}},          // two members named alike
        {{}, {"kim", "kim", "lee", "kim"}, {"kim", "lee"}},
        {{"kim", "kim", "lee"}, {"lee", "kim"}, {"lee", "kim"}},  // duplicates in the old list too
        {{"x", "x"}, {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replay(c.before, c.after), c.rows);
}

TEST(Reconciler, KeyedRowsSurviveADuplicate)
{
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    using Row = std::pair<QString, QString>; // name, text
    kit::KeyedRows<QString, Row, QLabel> rows(
        col, [](const Row &r) { return r.first; }, [&](const Row &r) { return new QLabel(r.second, &host); },
        [](QLabel *l, const Row &r) { l->setText(r.second); });
    rows.apply({{"kim", "1"}, {"lee", "2"}});
    // The second kim is ignored: its label shows "3", not "4".
    rows.apply({{"lee", "2"}, {"kim", "3"}, {"kim", "4"}});
    EXPECT_EQ(col->count(), 2);
    EXPECT_EQ(col->indexOf(rows.widget("lee")), 0);
    EXPECT_EQ(rows.widget("kim")->text(), "3");
    rows.apply({{"kim", "5"}});
    EXPECT_EQ(col->count(), 1);
    EXPECT_EQ(rows.widget("lee"), nullptr);
}
