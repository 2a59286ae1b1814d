#include "ui/text/TextMerge.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace varno::text {

namespace {

// A text cut into words: each the whitespace before it and the word, as ranges of the text and
// as ids equal for equal words (of both texts being compared).
struct Words {
    QList<qsizetype> starts; // one more than the words: the text's end
    std::vector<int> ids;
    qsizetype count() const { return qsizetype(ids.size()); }
    qsizetype at(qsizetype i) const { return starts.at(i); }
};

class WordIds
{
public:
    Words cut(const QString &s)
    {
        Words w;
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
        qsizetype start = 0;
        bool inWord = false;
        for (qsizetype p = 0; p < s.size();) {
            qsizetype next = f.toNextBoundary();
            if (next < 0 || next <= p)
                next = s.size();
            const bool space = s.at(p).isSpace();
            if (space && inWord) {
                add(w, s, start, p);
                start = p;
                inWord = false;
            } else if (!space) {
                inWord = true;
            }
            p = next;
        }
        if (start < s.size())
            add(w, s, start, s.size());
        w.starts.append(s.size());
        return w;
    }

private:
    void add(Words &w, const QString &s, qsizetype from, qsizetype to)
    {
        const QStringView word = QStringView(s).mid(from, to - from);
        auto it = m_ids.constFind(word);
        if (it == m_ids.cend()) {
            m_keep.append(word.toString());
            it = m_ids.insert(QStringView(m_keep.constLast()), int(m_ids.size()));
        }
        w.starts.append(from);
        w.ids.push_back(*it);
    }
    QList<QString> m_keep; // the views in m_ids point into these
    QHash<QStringView, int> m_ids;
};

// Where `side` differs from `base`: base words [b0, b1) became side words [s0, s1).
struct Hunk {
    qsizetype b0, b1, s0, s1;
    bool mine;
};

// Beyond this many cells the middle of two texts is taken as one change rather than searched.
constexpr qsizetype kMaxCells = 4'000'000;

void diff(const Words &base, const Words &side, bool mine, std::vector<Hunk> &out)
{
    const std::vector<int> &a = base.ids, &b = side.ids;
    qsizetype pre = 0;
    const qsizetype n0 = qsizetype(a.size()), m0 = qsizetype(b.size());
    while (pre < n0 && pre < m0 && a[pre] == b[pre])
        ++pre;
    qsizetype suf = 0;
    while (suf < n0 - pre && suf < m0 - pre && a[n0 - 1 - suf] == b[m0 - 1 - suf])
        ++suf;
    const qsizetype n = n0 - pre - suf, m = m0 - pre - suf;
    if (n == 0 && m == 0)
        return;
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxCells) {
        out.push_back({pre, pre + n, pre, pre + m, mine});
        return;
    }
    // The longest common run of words, from the ends of both middles.
    std::vector<int> len(size_t((n + 1) * (m + 1)), 0);
    const auto L = [&](qsizetype i, qsizetype j) -> int & { return len[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            L(i, j) = a[pre + i] == b[pre + j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
    qsizetype i = 0, j = 0, hi = 0, hj = 0;
    const auto flush = [&] {
        if (hi != i || hj != j)
            out.push_back({pre + hi, pre + i, pre + hj, pre + j, mine});
    };
    while (i < n && j < m) {
        if (a[pre + i] == b[pre + j]) {
            flush();
            hi = ++i;
            hj = ++j;
        } else if (L(i + 1, j) >= L(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    i = n;
    j = m;
    flush();
}

// The words of one side over base words [lo, hi), its hunks there applied.
std::vector<int> sideRegion(const Words &base, const Words &side, const std::vector<Hunk> &group, bool mine,
                            qsizetype lo, qsizetype hi)
{
    std::vector<int> out;
    qsizetype b = lo;
    for (const Hunk &h : group) {
        if (h.mine != mine)
            continue;
        out.insert(out.end(), base.ids.begin() + b, base.ids.begin() + h.b0);
        out.insert(out.end(), side.ids.begin() + h.s0, side.ids.begin() + h.s1);
        b = h.b1;
    }
    out.insert(out.end(), base.ids.begin() + b, base.ids.begin() + hi);
    return out;
}

} // namespace

TextMerge mergeWords(const QString &base, const QString &mine, const QString &theirs)
{
    TextMerge r;
    r.text = mine;
    if (theirs == base || theirs == mine)
        return r;
    WordIds ids;
    const Words b = ids.cut(base), m = ids.cut(mine), t = ids.cut(theirs);
    // The text of each id, for what theirs brings.
    QHash<int, QString> textOf;
    for (qsizetype i = 0; i < t.count(); ++i)
        textOf.insert(t.ids[size_t(i)], theirs.mid(t.at(i), t.at(i + 1) - t.at(i)));
    for (qsizetype i = 0; i < m.count(); ++i)
        textOf.insert(m.ids[size_t(i)], mine.mid(m.at(i), m.at(i + 1) - m.at(i)));

    std::vector<Hunk> hunks;
    diff(b, m, true, hunks);
    diff(b, t, false, hunks);
    std::stable_sort(hunks.begin(), hunks.end(),
                     [](const Hunk &x, const Hunk &y) { return x.b0 != y.b0 ? x.b0 < y.b0 : x.b1 < y.b1; });

    qsizetype mineShift = 0; // mine's words minus base's, over the groups done
    for (size_t k = 0; k < hunks.size();) {
        // A group: hunks whose base words overlap, or that both add words at one place.
        std::vector<Hunk> group{hunks[k]};
        qsizetype lo = hunks[k].b0, hi = hunks[k].b1;
        for (++k; k < hunks.size(); ++k) {
            const Hunk &h = hunks[k];
            if (!(h.b0 < hi || (h.b0 == hi && lo == hi && h.b0 == h.b1)))
                break;
            group.push_back(h);
            hi = std::max(hi, h.b1);
        }
        const bool hasMine = std::any_of(group.begin(), group.end(), [](const Hunk &h) { return h.mine; });
        const bool hasTheirs = std::any_of(group.begin(), group.end(), [](const Hunk &h) { return !h.mine; });
        const std::vector<int> mineWords = sideRegion(b, m, group, true, lo, hi);
        std::vector<int> result = mineWords;
        if (hasTheirs) {
            const std::vector<int> theirWords = sideRegion(b, t, group, false, lo, hi);
            if (!hasMine) {
                result = theirWords;
            } else if (mineWords != theirWords) {
                if (lo == hi) {
                    // Both only added words here: what both added once, then theirs, then mine.
                    size_t p = 0;
                    while (p < mineWords.size() && p < theirWords.size() && mineWords[p] == theirWords[p])
                        ++p;
                    size_t s = 0;
                    while (s < mineWords.size() - p && s < theirWords.size() - p
                           && mineWords[mineWords.size() - 1 - s] == theirWords[theirWords.size() - 1 - s])
                        ++s;
                    result.assign(theirWords.begin(), theirWords.end() - qsizetype(s));
                    result.insert(result.end(), mineWords.begin() + qsizetype(p), mineWords.end());
                } else {
                    r.clash = true;
                }
            }
        }
        const qsizetype mLo = lo + mineShift;
        mineShift += qsizetype(mineWords.size()) - (hi - lo);
        if (result == mineWords)
            continue;
        // Only the words that differ from mine are replaced, so a caret in mine's own words
        // keeps its place.
        size_t p = 0;
        while (p < mineWords.size() && p < result.size() && mineWords[p] == result[p])
            ++p;
        size_t s = 0;
        while (s < mineWords.size() - p && s < result.size() - p
               && mineWords[mineWords.size() - 1 - s] == result[result.size() - 1 - s])
            ++s;
        TextEdit e;
        e.at = m.at(mLo + qsizetype(p));
        e.removed = m.at(mLo + qsizetype(mineWords.size() - s)) - e.at;
        for (size_t i = p; i < result.size() - s; ++i)
            e.inserted += textOf.value(result[i]);
        r.edits.append(e);
    }
    r.text = applyEdits(mine, r.edits);
    return r;
}

QString applyEdits(const QString &text, const QList<TextEdit> &edits)
{
    QString out = text;
    for (qsizetype i = edits.size() - 1; i >= 0; --i)
        out.replace(edits.at(i).at, edits.at(i).removed, edits.at(i).inserted);
    return out;
}

} // namespace varno::text
