#include "model/TextMerge.h"

#include <QHash>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace varno::text {

namespace {

enum class Level { lines, words };

// One piece of a text: [from, to) of it, and an id equal for equal pieces of all three texts.
struct Tok {
    qsizetype from, to;
    int id;
};
using Toks = std::vector<Tok>;

// The views point into the three texts being merged, which outlive the merge.
class Ids
{
public:
    int of(QStringView piece)
    {
        auto it = m_ids.constFind(piece);
        if (it == m_ids.cend())
            it = m_ids.insert(piece, int(m_ids.size()));
        return *it;
    }

private:
    QHash<QStringView, int> m_ids;
};

bool isBreak(QChar c)
{
    return c == u'\n';
}

// Lines: each run of characters between line breaks, and each line break on its own.
Toks cutLines(const QString &s, qsizetype from, qsizetype to, Ids &ids)
{
    Toks out;
    qsizetype start = from;
    for (qsizetype p = from; p < to; ++p) {
        if (!isBreak(s.at(p)))
            continue;
        if (p > start)
            out.push_back({start, p, ids.of(QStringView(s).mid(start, p - start))});
        out.push_back({p, p + 1, ids.of(QStringView(s).mid(p, 1))});
        start = p + 1;
    }
    if (to > start)
        out.push_back({start, to, ids.of(QStringView(s).mid(start, to - start))});
    return out;
}

// Words: a whitespace run with the word after it (a grapheme cluster is never split), whitespace
// left before a line break or the end on its own, and each line break on its own.
Toks cutWords(const QString &s, qsizetype from, qsizetype to, Ids &ids)
{
    Toks out;
    const auto add = [&](qsizetype a, qsizetype b) {
        if (b > a)
            out.push_back({a, b, ids.of(QStringView(s).mid(a, b - a))});
    };
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = from;
    bool inWord = false;
    for (qsizetype p = from; p < to;) {
        if (isBreak(s.at(p))) {
            add(start, p);
            add(p, p + 1);
            start = p + 1;
            inWord = false;
            ++p;
            continue;
        }
        f.setPosition(p);
        qsizetype next = f.toNextBoundary();
        if (next <= p || next > to)
            next = std::min(to, p + 1);
        const bool space = s.at(p).isSpace();
        if (space && inWord) {
            add(start, p);
            start = p;
            inWord = false;
        } else if (!space) {
            inWord = true;
        }
        p = next;
    }
    add(start, to);
    return out;
}

// Where `side` differs from `base`: base pieces [b0, b1) became side pieces [s0, s1).
struct Hunk {
    qsizetype b0, b1, s0, s1;
    bool mine;
};

// Beyond this many cells the middle of two texts is taken as one change rather than searched.
constexpr qsizetype kMaxCells = 4'000'000;

void diff(const Toks &a, const Toks &b, bool mine, std::vector<Hunk> &out)
{
    qsizetype pre = 0;
    const qsizetype n0 = qsizetype(a.size()), m0 = qsizetype(b.size());
    while (pre < n0 && pre < m0 && a[pre].id == b[pre].id)
        ++pre;
    qsizetype suf = 0;
    while (suf < n0 - pre && suf < m0 - pre && a[n0 - 1 - suf].id == b[m0 - 1 - suf].id)
        ++suf;
    const qsizetype n = n0 - pre - suf, m = m0 - pre - suf;
    if (n == 0 && m == 0)
        return;
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxCells) {
        out.push_back({pre, pre + n, pre, pre + m, mine});
        return;
    }
    // The longest common run of pieces, from the ends of both middles.
    std::vector<int> len(size_t((n + 1) * (m + 1)), 0);
    const auto L = [&](qsizetype i, qsizetype j) -> int & { return len[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            L(i, j) = a[pre + i].id == b[pre + j].id ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
    qsizetype i = 0, j = 0, hi = 0, hj = 0;
    const auto flush = [&] {
        if (hi != i || hj != j)
            out.push_back({pre + hi, pre + i, pre + hj, pre + j, mine});
    };
    while (i < n && j < m) {
        if (a[pre + i].id == b[pre + j].id) {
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

// A side's pieces [lo, hi) and their ids.
struct Run {
    const Toks *toks;
    qsizetype lo, hi;
    qsizetype size() const { return hi - lo; }
    int id(qsizetype i) const { return (*toks)[size_t(lo + i)].id; }
};

bool sameIds(const Run &a, const Run &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.id(i) != b.id(i))
            return false;
    return true;
}

// `inner` stands whole, in a row, inside `outer`.
bool holds(const Run &outer, const Run &inner)
{
    for (qsizetype at = 0; at + inner.size() <= outer.size(); ++at) {
        qsizetype i = 0;
        while (i < inner.size() && outer.id(at + i) == inner.id(i))
            ++i;
        if (i == inner.size())
            return true;
    }
    return false;
}

class Merger
{
public:
    Merger(const QString &base, const QString &mine, const QString &theirs, bool oneLine)
        : B(base), M(mine), T(theirs), m_oneLine(oneLine)
    {
    }

    void run(Level level, qsizetype bFrom, qsizetype bTo, qsizetype mFrom, qsizetype mTo, qsizetype tFrom,
             qsizetype tTo)
    {
        const auto cut = level == Level::lines ? cutLines : cutWords;
        const Toks b = cut(B, bFrom, bTo, ids), m = cut(M, mFrom, mTo, ids), t = cut(T, tFrom, tTo, ids);
        // Where piece i of a side starts; its end for i past the last.
        const auto posOf = [](const Toks &x, qsizetype i, qsizetype end) {
            return i < qsizetype(x.size()) ? x[size_t(i)].from : end;
        };
        std::vector<Hunk> hunks;
        diff(b, m, true, hunks);
        diff(b, t, false, hunks);
        std::stable_sort(hunks.begin(), hunks.end(),
                         [](const Hunk &x, const Hunk &y) { return x.b0 != y.b0 ? x.b0 < y.b0 : x.b1 < y.b1; });

        qsizetype mShift = 0, tShift = 0; // each side's pieces minus base's, over the groups done
        for (size_t k = 0; k < hunks.size();) {
            // A group: hunks whose base pieces overlap, or that both add pieces at one place.
            qsizetype lo = hunks[k].b0, hi = hunks[k].b1;
            qsizetype mGrow = 0, tGrow = 0;
            bool hasMine = false, hasTheirs = false;
            for (bool first = true; k < hunks.size(); ++k, first = false) {
                const Hunk &h = hunks[k];
                if (!first && !(h.b0 < hi || (h.b0 == hi && lo == hi && h.b0 == h.b1)))
                    break;
                hi = std::max(hi, h.b1);
                (h.mine ? mGrow : tGrow) += (h.s1 - h.s0) - (h.b1 - h.b0);
                (h.mine ? hasMine : hasTheirs) = true;
            }
            const Run mr{&m, lo + mShift, hi + mShift + mGrow};
            const Run tr{&t, lo + tShift, hi + tShift + tGrow};
            mShift += mGrow;
            tShift += tGrow;
            if (!hasTheirs || sameIds(mr, tr))
                continue;
            const qsizetype mAt = posOf(m, mr.lo, mTo), mEnd = posOf(m, mr.hi, mTo);
            const qsizetype tAt = posOf(t, tr.lo, tTo), tEnd = posOf(t, tr.hi, tTo);
            if (!hasMine || (lo == hi && holds(tr, mr))) {
                replaceWithTheirs(m, mr, t, tr, mTo, tTo);
                continue;
            }
            if (lo == hi) {
                if (holds(mr, tr))
                    continue;
                bothAdded(level, mAt, mEnd, tAt, tEnd);
                continue;
            }
            if (level == Level::lines) {
                // Both changed these lines: word by word inside them, their edges hard.
                run(Level::words, posOf(b, lo, bTo), posOf(b, hi, bTo), mAt, mEnd, tAt, tEnd);
                continue;
            }
            clash = true;
        }
    }

    QList<TextEdit> edits;
    bool clash = false;

private:
    // Mine's pieces `mr` become theirs' `tr`; only the pieces that differ are replaced, so a
    // caret in mine's own words keeps its place.
    void replaceWithTheirs(const Toks &m, const Run &mr, const Toks &t, const Run &tr, qsizetype mTo, qsizetype tTo)
    {
        qsizetype p = 0;
        while (p < mr.size() && p < tr.size() && mr.id(p) == tr.id(p))
            ++p;
        qsizetype s = 0;
        while (s < mr.size() - p && s < tr.size() - p && mr.id(mr.size() - 1 - s) == tr.id(tr.size() - 1 - s))
            ++s;
        const auto at = [](const Toks &x, qsizetype i, qsizetype end) {
            return i < qsizetype(x.size()) ? x[size_t(i)].from : end;
        };
        const qsizetype from = at(m, mr.lo + p, mTo), to = at(m, mr.hi - s, mTo);
        const qsizetype tFrom = at(t, tr.lo + p, tTo), tTo2 = at(t, tr.hi - s, tTo);
        edits.append(TextEdit{from, to - from, T.mid(tFrom, tTo2 - tFrom)});
    }

    // Both added something different at one place: both stand whole, apart from each other,
    // mine first: the person's caret is in their words there, and their next word follows them.
    void bothAdded(Level level, qsizetype mAt, qsizetype mEnd, qsizetype tAt, qsizetype tEnd)
    {
        const QStringView mine = QStringView(M).mid(mAt, mEnd - mAt);
        const QStringView theirs = QStringView(T).mid(tAt, tEnd - tAt);
        QString gap;
        if (!mine.back().isSpace() && !theirs.front().isSpace())
            gap = !m_oneLine && (level == Level::lines || mine.contains(u'\n') || theirs.contains(u'\n'))
                      ? QStringLiteral("\n")
                      : QStringLiteral(" ");
        edits.append(TextEdit{mEnd, 0, gap + theirs.toString()});
    }

    const QString &B, &M, &T;
    bool m_oneLine;
    Ids ids;
};

} // namespace

TextMerge mergeText(const QString &base, const QString &mine, const QString &theirs, bool oneLine)
{
    TextMerge r;
    r.text = mine;
    if (theirs == base || theirs == mine)
        return r;
    Merger m(base, mine, theirs, oneLine);
    m.run(Level::lines, 0, base.size(), 0, mine.size(), 0, theirs.size());
    r.edits = std::move(m.edits);
    r.clash = m.clash;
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
