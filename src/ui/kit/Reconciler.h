#pragma once
// Keyed reconciliation of a list of row widgets: rows keep their identity (hover, focus,
// open menus) across updates; only inserts, removals, moves and in-place updates happen.
#include <QBoxLayout>
#include <algorithm>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace kit {

// What a reconciliation did, in order; pure, so the diff is testable without widgets.
struct ReconcileOp {
    enum Kind { Remove, Insert, Move, Update } kind;
    int key;       // index into the new list (Insert/Move/Update) or the old list (Remove)
    int to = -1;   // target position for Insert/Move
};

// Diffs two key lists. A key that appears twice in a list would make two rows claim one
// widget: only its first occurrence counts (the later ones get no row). Op keys index the
// lists as given; positions (`to`) count only first occurrences.
template <class Key>
std::vector<ReconcileOp> reconcileKeys(const std::vector<Key> &oldKeys, const std::vector<Key> &newKeys)
{
    std::vector<ReconcileOp> ops;
    QHash<Key, int> newIndex;
    std::vector<int> newAt; // indices of first occurrences in newKeys
    for (int i = 0; i < int(newKeys.size()); ++i) {
        if (!newIndex.contains(newKeys[size_t(i)])) {
            newIndex.insert(newKeys[size_t(i)], i);
            newAt.push_back(i);
        }
    }
    QHash<Key, int> known;
    std::vector<int> oldAt;
    for (int i = 0; i < int(oldKeys.size()); ++i) {
        if (!known.contains(oldKeys[size_t(i)])) {
            known.insert(oldKeys[size_t(i)], i);
            oldAt.push_back(i);
        }
    }
    for (auto it = oldAt.rbegin(); it != oldAt.rend(); ++it)
        if (!newIndex.contains(oldKeys[size_t(*it)]))
            ops.push_back({ReconcileOp::Remove, *it});
    std::vector<Key> current;
    for (int i : oldAt)
        if (newIndex.contains(oldKeys[size_t(i)]))
            current.push_back(oldKeys[size_t(i)]);
    for (int pos = 0; pos < int(newAt.size()); ++pos) {
        const int i = newAt[size_t(pos)];
        const Key &k = newKeys[size_t(i)];
        if (!known.contains(k)) {
            current.insert(current.begin() + pos, k);
            ops.push_back({ReconcileOp::Insert, i, pos});
            continue;
        }
        if (current[size_t(pos)] != k) {
            auto found = std::find(current.begin() + pos, current.end(), k);
            current.erase(found);
            current.insert(current.begin() + pos, k);
            ops.push_back({ReconcileOp::Move, i, pos});
        }
        ops.push_back({ReconcileOp::Update, i});
    }
    return ops;
}

// Applies a keyed list to the widgets of a box layout, from position `offset` on.
template <class Key, class Value, class W = QWidget>
class KeyedRows
{
public:
    using KeyOf = std::function<Key(const Value &)>;
    using Make = std::function<W *(const Value &)>;
    using Update = std::function<void(W *, const Value &)>;

    KeyedRows(QBoxLayout *layout, KeyOf keyOf, Make make, Update update, int offset = 0)
        : m_layout(layout), m_keyOf(std::move(keyOf)), m_make(std::move(make)), m_update(std::move(update)),
          m_offset(offset) {}

    void apply(const std::vector<Value> &values)
    {
        std::vector<Key> newKeys;
        newKeys.reserve(values.size());
        for (const Value &v : values)
            newKeys.push_back(m_keyOf(v));
        const auto ops = reconcileKeys(m_keys, newKeys);
        for (const ReconcileOp &op : ops) {
            switch (op.kind) {
            case ReconcileOp::Remove: {
                const Key &k = m_keys[size_t(op.key)];
                if (QPointer<W> w = m_rows.take(k)) {
                    m_layout->removeWidget(w);
                    w->hide();
                    w->deleteLater();
                }
                break;
            }
            case ReconcileOp::Insert: {
                const Value &v = values[size_t(op.key)];
                W *w = m_make(v);
                m_rows.insert(newKeys[size_t(op.key)], w);
                m_layout->insertWidget(m_offset + op.to, w);
                w->show();
                break;
            }
            case ReconcileOp::Move: {
                W *w = m_rows.value(newKeys[size_t(op.key)]);
                if (w) {
                    m_layout->removeWidget(w);
                    m_layout->insertWidget(m_offset + op.to, w);
                }
                break;
            }
            case ReconcileOp::Update:
                if (W *w = m_rows.value(newKeys[size_t(op.key)]))
                    m_update(w, values[size_t(op.key)]);
                break;
            }
        }
        m_keys = std::move(newKeys);
    }

    W *widget(const Key &k) const { return m_rows.value(k); }
    const std::vector<Key> &keys() const { return m_keys; }

private:
    QBoxLayout *m_layout;
    KeyOf m_keyOf;
    Make m_make;
    Update m_update;
    int m_offset;
    std::vector<Key> m_keys;
    QHash<Key, QPointer<W>> m_rows;
};

} // namespace kit
