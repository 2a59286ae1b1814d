#include "model/TextMerge.h"

#include "model/Memo.h"

#include <QHash>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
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
    // Only the stretch being cut: its ends are line edges, which no grapheme cluster crosses.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s.constData() + from, to - from);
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
        f.setPosition(p - from);
        const qsizetype found = f.toNextBoundary();
        qsizetype next = found < 0 ? -1 : from + found;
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

// The shortest edit script between two runs of ids (Myers' O(ND) search for the middle of the
// path, in linear space): marks the pieces of each run that the other does not share. Any length
// is searched; only a very long search settles for a near split, so the script stays valid.
class EditScript
{
public:
    EditScript(const Toks &a, const Toks &b)
        : gone(a.size(), 0), added(b.size(), 0), m_a(idsOf(a)), m_b(idsOf(b)), m_fwd(a.size() + b.size() + 3),
          m_bwd(a.size() + b.size() + 3)
    {
        compare(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    }

    std::vector<char> gone, added;

private:
    std::vector<int> m_a, m_b; // the pieces' ids, side by side for the search
    std::vector<qsizetype> m_fwd, m_bwd;

    static std::vector<int> idsOf(const Toks &x)
    {
        std::vector<int> out(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            out[i] = x[i].id;
        return out;
    }

    bool same(qsizetype i, qsizetype j) const { return m_a[size_t(i)] == m_b[size_t(j)]; }

    void compare(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1)
    {
        while (a0 < a1 && b0 < b1 && same(a0, b0))
            ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && same(a1 - 1, b1 - 1))
            --a1, --b1;
        if (a0 == a1 || b0 == b1) {
            std::fill(gone.begin() + a0, gone.begin() + a1, 1);
            std::fill(added.begin() + b0, added.begin() + b1, 1);
            return;
        }
        const auto [x, y] = split(a0, a1, b0, b1);
        compare(a0, a0 + x, b0, b0 + y);
        compare(a0 + x, a1, b0 + y, b1);
    }

    // A point (x, y), from (a0, b0), on a shortest path through the two runs, with steps on both
    // sides of it. The runs differ at both ends, so the path takes at least two steps.
    std::pair<qsizetype, qsizetype> split(qsizetype a0, qsizetype a1, qsizetype b0, qsizetype b1)
    {
        const qsizetype n = a1 - a0, m = b1 - b0, delta = n - m, off = m + 1;
        const bool odd = delta % 2 != 0;
        // Diagonal k is x - y; forward holds the furthest x reached on it from the start,
        // backward the nearest x reached from the end; -1: not reached.
        std::fill(m_fwd.begin(), m_fwd.begin() + n + m + 3, -1);
        std::fill(m_bwd.begin(), m_bwd.begin() + n + m + 3, -1);
        const auto F = [&](qsizetype k) -> qsizetype & { return m_fwd[size_t(k + off)]; };
        const auto B = [&](qsizetype k) -> qsizetype & { return m_bwd[size_t(k + off)]; };
        // Past this many steps the search takes the furthest point reached as the split.
        const qsizetype patience = std::max<qsizetype>(256, qsizetype(std::sqrt(double(n + m))));
        for (qsizetype d = 0;; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                if (k < -m || k > n)
                    continue;
                qsizetype x = 0;
                if (d > 0) {
                    const qsizetype down = F(k + 1) >= 0 && F(k + 1) - k <= m ? F(k + 1) : -1;
                    const qsizetype right = F(k - 1) >= 0 && F(k - 1) < n ? F(k - 1) + 1 : -1;
                    x = std::max(down, right);
                    if (x < 0)
                        continue;
                }
                qsizetype y = x - k;
                while (x < n && y < m && same(a0 + x, b0 + y))
                    ++x, ++y;
                F(k) = x;
                if (odd && k >= delta - (d - 1) && k <= delta + (d - 1) && B(k) >= 0 && x >= B(k))
                    return {x, y};
            }
            for (qsizetype k = delta - d; k <= delta + d; k += 2) {
                if (k < -m || k > n)
                    continue;
                qsizetype x = n;
                if (d > 0) {
                    const qsizetype up = B(k - 1) >= 0 && B(k - 1) - k >= 0 ? B(k - 1) : -1;
                    const qsizetype left = B(k + 1) >= 1 ? B(k + 1) - 1 : -1;
                    x = up < 0 ? left : left < 0 ? up : std::min(up, left);
                    if (x < 0)
                        continue;
                }
                qsizetype y = x - k;
                while (x > 0 && y > 0 && same(a0 + x - 1, b0 + y - 1))
                    --x, --y;
                B(k) = x;
                if (!odd && k >= -d && k <= d && F(k) >= 0 && F(k) >= x)
                    return {x, y};
            }
            if (d >= patience) {
                qsizetype best = -1, bestK = 0;
                for (qsizetype k = -d; k <= d; k += 2)
                    if (k >= -m && k <= n && F(k) >= 0 && 2 * F(k) - k > best)
                        best = 2 * F(k) - k, bestK = k;
                return {F(bestK), F(bestK) - bestK};
            }
        }
    }
};

void diff(const Toks &a, const Toks &b, bool mine, std::vector<Hunk> &out)
{
    const EditScript e(a, b);
    const size_t n = a.size(), m = b.size();
    for (size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && !e.gone[i] && !e.added[j]) {
            ++i, ++j;
            continue;
        }
        const size_t i0 = i, j0 = j;
        while (i < n && e.gone[i])
            ++i;
        while (j < m && e.added[j])
            ++j;
        out.push_back({qsizetype(i0), qsizetype(i), qsizetype(j0), qsizetype(j), mine});
    }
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

// A stretch's words, split at whitespace.
QList<QStringView> wordsOf(QStringView s)
{
    QList<QStringView> out;
    qsizetype start = -1;
    for (qsizetype p = 0; p <= s.size(); ++p) {
        const bool space = p == s.size() || s.at(p).isSpace();
        if (!space && start < 0)
            start = p;
        else if (space && start >= 0) {
            out.append(s.mid(start, p - start));
            start = -1;
        }
    }
    return out;
}

bool sameWords(QStringView a, QStringView b)
{
    return wordsOf(a) == wordsOf(b);
}

// The lines of a stretch that hold words.
QList<QStringView> wordedLines(QStringView s)
{
    QList<QStringView> out;
    for (const QStringView line : s.tokenize(u'\n'))
        if (!line.trimmed().isEmpty())
            out.append(line);
    return out;
}

// `side` is still the item the line `was` is: past its list or checklist marker it keeps at least
// half of its words (an item ticked, a word or two changed or added). A line without words is any
// item.
bool sameItem(QStringView was, QStringView side)
{
    const QList<QStringView> before = wordsOf(was.mid(Memo::marker(was).length));
    if (before.isEmpty())
        return true;
    QHash<QStringView, int> left;
    for (const QStringView w : wordsOf(side.mid(Memo::marker(side).length)))
        ++left[w];
    qsizetype kept = 0;
    for (const QStringView w : before)
        if (int &n = left[w]; n > 0) {
            --n;
            ++kept;
        }
    return 2 * kept >= before.size();
}

// Lines changed on both sides hold at most one line of words each, the same item on both.
bool oneItem(QStringView was, QStringView mine, QStringView theirs)
{
    const QList<QStringView> w = wordedLines(was), m = wordedLines(mine), t = wordedLines(theirs);
    if (w.size() > 1 || m.size() > 1 || t.size() > 1)
        return false;
    if (w.isEmpty())
        return true;
    return m.size() == 1 && t.size() == 1 && sameItem(w.front(), m.front()) && sameItem(w.front(), t.front());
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
        std::vector<Hunk> hunks;
        diff(b, m, true, hunks);
        diff(b, t, false, hunks);
        if (level == Level::lines)
            countChanged(b, m, t, hunks, bTo, mTo, tTo);
        std::stable_sort(hunks.begin(), hunks.end(),
                         [](const Hunk &x, const Hunk &y) { return x.b0 != y.b0 ? x.b0 < y.b0 : x.b1 < y.b1; });

        qsizetype mShift = 0, tShift = 0; // each side's pieces minus base's, over the groups done
        for (size_t k = 0; k < hunks.size();) {
            // A group: hunks whose base pieces overlap, that both add pieces at one place, or
            // that meet where applying both would join two lines or two words into one.
            Group g{hunks[k].b0, hunks[k].b1};
            const qsizetype editsBefore = edits.size();
            const bool clashBefore = clash;
            for (bool first = true;;) {
                for (; k < hunks.size(); ++k, first = false) {
                    const Hunk &h = hunks[k];
                    if (!first && !(h.b0 < g.hi || (h.b0 == g.hi && g.lo == g.hi && h.b0 == h.b1)))
                        break;
                    g.take(h);
                }
                const Run mr{&m, g.lo + mShift, g.hi + mShift + g.mGrow};
                const Run tr{&t, g.lo + tShift, g.hi + tShift + g.tGrow};
                settle(level, g, b, m, t, mr, tr, bTo, mTo, tTo);
                // The next change starts where this group ends, made on the other side: if the
                // two would run together as merged, they are one group.
                if (k < hunks.size()) {
                    const Hunk &h = hunks[k];
                    const Hunk *before = g.last[h.mine ? 0 : 1];
                    if (h.b0 == g.hi && before && before->b1 == g.hi
                        && joins(mergedBefore(posOf(m, mr.hi, mTo)), *before, h, b, m, t, mTo, tTo)) {
                        edits.resize(editsBefore);
                        clash = clashBefore;
                        g.take(h);
                        ++k;
                        first = false;
                        continue;
                    }
                }
                break;
            }
            mShift += g.mGrow;
            tShift += g.tGrow;
        }
    }

    QList<TextEdit> edits;
    bool clash = false;
    // Each word's count in mine and theirs less its count in base, and in the merged text less
    // in mine; only words in changed lines are counted, so a long text with few changes costs
    // little.
    struct Counts {
        int mine = 0, theirs = 0, merged = 0;
    };
    QHash<QStringView, Counts> changedWords;

    // No word stands in the merged text more often than the two sides leave it: a word one side
    // took out and the other kept (or only moved, with its line or to another line) is gone, and
    // one both kept is there as often as they have it, plus what each added. A line moved on one
    // side and changed or taken out on the other lands as two changes of their own; counted, it
    // shows.
    bool noWordBack()
    {
        // What the edits change in mine, widened to whole words.
        for (qsizetype i = 0; i < edits.size();) {
            const qsizetype first = i;
            qsizetype lo = edits.at(i).at, hi = lo + edits.at(i).removed;
            while (lo > 0 && !M.at(lo - 1).isSpace())
                --lo;
            for (;;) {
                hi = std::max(hi, edits.at(i).at + edits.at(i).removed);
                while (hi < M.size() && !M.at(hi).isSpace())
                    ++hi;
                if (++i >= edits.size() || edits.at(i).at > hi)
                    break;
            }
            const QStringView was = QStringView(M).mid(lo, hi - lo);
            count(was, &Counts::merged, -1, false);
            QList<TextEdit> here = edits.mid(first, i - first);
            for (TextEdit &e : here)
                e.at -= lo;
            m_merged.push_back(applyEdits(was.toString(), here));
            count(m_merged.back(), &Counts::merged, 1, false);
        }
        for (const Counts &c : std::as_const(changedWords)) {
            const int merged = c.mine + c.merged;
            int most = c.mine > 0 && c.theirs > 0 ? c.mine + c.theirs : std::max(c.mine, c.theirs);
            if ((c.mine < 0 && c.theirs <= 0) || (c.theirs < 0 && c.mine <= 0))
                most = std::min(c.mine, c.theirs);
            if (merged > most)
                return false;
        }
        return true;
    }

private:
    std::list<QString> m_merged; // merged stretches the counts point into

    // Only words in changed lines that the side which changed less touched are counted: a word
    // one side never touched cannot come back or stand twice by the other's changes alone, and a
    // long text the other side rewrote whole costs only look-ups.
    void countChanged(const Toks &b, const Toks &m, const Toks &t, const std::vector<Hunk> &hunks, qsizetype bTo,
                      qsizetype mTo, qsizetype tTo)
    {
        qsizetype changed[2] = {0, 0};
        for (const Hunk &h : hunks)
            changed[h.mine] += posOf(b, h.b1, bTo) - posOf(b, h.b0, bTo) + posOf(h.mine ? m : t, h.s1, h.mine ? mTo : tTo)
                               - posOf(h.mine ? m : t, h.s0, h.mine ? mTo : tTo);
        const bool keyMine = changed[1] <= changed[0];
        for (const bool keys : {true, false})
            for (const Hunk &h : hunks) {
                if (h.mine != (keys == keyMine))
                    continue;
                const Toks &side = h.mine ? m : t;
                const QString &text = h.mine ? M : T;
                const qsizetype end = h.mine ? mTo : tTo;
                const qsizetype b0 = posOf(b, h.b0, bTo), b1 = posOf(b, h.b1, bTo);
                const qsizetype s0 = posOf(side, h.s0, end), s1 = posOf(side, h.s1, end);
                count(QStringView(B).mid(b0, b1 - b0), h.mine ? &Counts::mine : &Counts::theirs, -1, keys);
                count(QStringView(text).mid(s0, s1 - s0), h.mine ? &Counts::mine : &Counts::theirs, 1, keys);
            }
    }

    void count(QStringView s, int Counts::*n, int by, bool add)
    {
        for (const QStringView w : wordsOf(s)) {
            if (add) {
                changedWords[w].*n += by;
            } else if (const auto it = changedWords.find(w); it != changedWords.end()) {
                (*it).*n += by;
            }
        }
    }

    struct Group {
        qsizetype lo, hi;
        qsizetype mGrow = 0, tGrow = 0; // each side's pieces minus base's
        const Hunk *last[2] = {nullptr, nullptr}; // theirs' and mine's latest hunk in it
        void take(const Hunk &h)
        {
            hi = std::max(hi, h.b1);
            (h.mine ? mGrow : tGrow) += (h.s1 - h.s0) - (h.b1 - h.b0);
            last[h.mine ? 1 : 0] = &h;
        }
    };

    // Where piece i of a side starts; its end for i past the last.
    static qsizetype posOf(const Toks &x, qsizetype i, qsizetype end)
    {
        return i < qsizetype(x.size()) ? x[size_t(i)].from : end;
    }

    void settle(Level level, const Group &g, const Toks &b, const Toks &m, const Toks &t, const Run &mr,
                const Run &tr, qsizetype bTo, qsizetype mTo, qsizetype tTo)
    {
        const bool hasMine = g.last[1], hasTheirs = g.last[0];
        if (!hasTheirs || sameIds(mr, tr))
            return;
        const qsizetype mAt = posOf(m, mr.lo, mTo), mEnd = posOf(m, mr.hi, mTo);
        const qsizetype tAt = posOf(t, tr.lo, tTo), tEnd = posOf(t, tr.hi, tTo);
        if (!hasMine || (g.lo == g.hi && holds(tr, mr))) {
            replaceWithTheirs(m, mr, t, tr, mTo, tTo);
            return;
        }
        if (g.lo == g.hi) {
            if (!holds(mr, tr))
                bothAdded(level, mAt, mEnd, tAt, tEnd);
            return;
        }
        if (level == Level::lines) {
            const qsizetype bAt = posOf(b, g.lo, bTo), bEnd = posOf(b, g.hi, bTo);
            const QStringView was = QStringView(B).mid(bAt, bEnd - bAt);
            const QStringView mine = QStringView(M).mid(mAt, mEnd - mAt);
            const QStringView theirs = QStringView(T).mid(tAt, tEnd - tAt);
            // Both changed these lines. Word by word inside them, their edges hard, only where
            // they are still one item on both sides: words merged into a line the diff happened
            // to pair with another item would land on that item.
            if (oneItem(was, mine, theirs)) {
                run(Level::words, bAt, bEnd, mAt, mEnd, tAt, tEnd);
                return;
            }
            // A side that only moved spaces or line breaks here gives way to the other's lines,
            // whole: no word is lost, none comes back, none is written twice.
            if (sameWords(was, theirs))
                return;
            if (sameWords(was, mine)) {
                replaceWithTheirs(m, mr, t, tr, mTo, tTo);
                return;
            }
            clash = true;
            return;
        }
        // A side that only took out spaces or line breaks here gives way to the other's words,
        // which stand whole with the breaks between them: no one's words are lost.
        if (onlyDropsSpace(b, g.lo, g.hi, tr))
            return;
        if (onlyDropsSpace(b, g.lo, g.hi, mr)) {
            replaceWithTheirs(m, mr, t, tr, mTo, tTo);
            return;
        }
        clash = true;
    }

    // The merged text's character just before `at` in mine, with the edits so far.
    QChar mergedBefore(qsizetype at) const
    {
        for (qsizetype i = edits.size() - 1; i >= 0 && edits.at(i).at + edits.at(i).removed >= at; --i) {
            const TextEdit &e = edits.at(i);
            if (e.at + e.removed > at)
                break;
            if (!e.inserted.isEmpty())
                return e.inserted.back();
            at = e.at;
        }
        return at > 0 ? M.at(at - 1) : QChar();
    }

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

    // Whether `right` (made on one side, starting at a base piece) runs into the merged text
    // before it, which ends in `l` where `left` (made on the other side) ends: what stands on
    // each side of the meeting point is neither a line break nor, unless a line break there
    // went, a space.
    bool joins(QChar l, const Hunk &left, const Hunk &right, const Toks &b, const Toks &m, const Toks &t, qsizetype mTo,
               qsizetype tTo) const
    {
        const Toks &x = right.mine ? m : t;
        const QString &text = right.mine ? M : T;
        const qsizetype end = right.mine ? mTo : tTo;
        const qsizetype from = posOf(x, right.s0, end), to = posOf(x, right.s1, end);
        const QChar none;
        const QChar r = to > from ? text.at(from) : to < text.size() ? text.at(to) : none;
        if (l == none || r == none || isBreak(l) || isBreak(r))
            return false;
        const auto breakAt = [&](qsizetype i) { return isBreak(B.at(b[size_t(i)].from)); };
        const bool breakGone =
            (left.b1 > left.b0 && breakAt(left.b1 - 1)) || (right.b1 > right.b0 && breakAt(right.b0));
        return breakGone || (!l.isSpace() && !r.isSpace());
    }

    // `side` holds the base pieces [lo, hi) in order, less some made only of spaces or breaks.
    bool onlyDropsSpace(const Toks &b, qsizetype lo, qsizetype hi, const Run &side) const
    {
        qsizetype j = 0;
        for (qsizetype i = lo; i < hi; ++i) {
            if (j < side.size() && side.id(j) == b[size_t(i)].id) {
                ++j;
                continue;
            }
            for (qsizetype p = b[size_t(i)].from; p < b[size_t(i)].to; ++p)
                if (!B.at(p).isSpace())
                    return false;
        }
        return j == side.size();
    }

    const QString &B, &M, &T;
    bool m_oneLine;
    Ids ids;
};

} // namespace

namespace {

// One side only reordered the lines (sorted, reversed, moved some), the other only changed lines
// in place, each still its item: the changed lines go where the reordering put them.
std::optional<QString> reorderedWithChanges(const QString &base, const QString &changed, const QString &reordered)
{
    // Reordered lines add up to the same length; anything else is turned away at once.
    if (reordered.size() != base.size() || reordered == base || base.count(u'\n') != reordered.count(u'\n')
        || base.count(u'\n') != changed.count(u'\n'))
        return std::nullopt;
    const QList<QStringView> b = QStringView(base).split(u'\n'), c = QStringView(changed).split(u'\n'),
                             r = QStringView(reordered).split(u'\n');
    if (b.size() < 2)
        return std::nullopt;
    QHash<QStringView, int> inBase, count;
    for (const QStringView line : b)
        ++inBase[line];
    count = inBase;
    for (const QStringView line : r)
        if (--count[line] < 0)
            return std::nullopt;
    QHash<QStringView, QStringView> now; // a changed base line, by its text: how it reads now
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b.at(i) == c.at(i))
            continue;
        // A line that stands twice cannot say which of the two the reordering moved where; one
        // that reads as another line now was moved here too.
        if (inBase.value(b.at(i)) != 1 || inBase.contains(c.at(i)) || !sameItem(b.at(i), c.at(i))
            || wordedLines(b.at(i)).size() != 1 || wordedLines(c.at(i)).size() != 1)
            return std::nullopt;
        now.insert(b.at(i), c.at(i));
    }
    QString out;
    out.reserve(reordered.size() + changed.size() - base.size());
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (i > 0)
            out += u'\n';
        out += now.value(r.at(i), r.at(i));
    }
    return out;
}

// `from` becoming `to`, as replacements of the lines that differ.
QList<TextEdit> lineEdits(const QString &from, const QString &to)
{
    Ids ids;
    const Toks a = cutLines(from, 0, from.size(), ids), b = cutLines(to, 0, to.size(), ids);
    std::vector<Hunk> hunks;
    diff(a, b, true, hunks);
    const auto at = [](const Toks &x, qsizetype i, qsizetype end) {
        return i < qsizetype(x.size()) ? x[size_t(i)].from : end;
    };
    QList<TextEdit> out;
    for (const Hunk &h : hunks) {
        const qsizetype f0 = at(a, h.b0, from.size()), f1 = at(a, h.b1, from.size());
        const qsizetype t0 = at(b, h.s0, to.size()), t1 = at(b, h.s1, to.size());
        out.append(TextEdit{f0, f1 - f0, to.mid(t0, t1 - t0)});
    }
    return out;
}

} // namespace

TextMerge mergeText(const QString &base, const QString &mine, const QString &theirs, bool oneLine)
{
    TextMerge r;
    r.text = mine;
    if (theirs == base || theirs == mine)
        return r;
    if (!oneLine) {
        std::optional<QString> moved = reorderedWithChanges(base, mine, theirs);
        if (!moved)
            moved = reorderedWithChanges(base, theirs, mine);
        if (moved) {
            r.edits = lineEdits(mine, *moved);
            r.text = *moved;
            return r;
        }
    }
    Merger m(base, mine, theirs, oneLine);
    m.run(Level::lines, 0, base.size(), 0, mine.size(), 0, theirs.size());
    r.text = applyEdits(mine, m.edits);
    // Where both changed the same words, or the merge would bring back a word one side took out
    // or write one twice, the person's text stays whole; the other goes down the clash path.
    if (m.clash || !m.noWordBack()) {
        r.clash = true;
        r.text = mine;
        return r;
    }
    r.edits = std::move(m.edits);
    return r;
}

QString applyEdits(const QString &text, const QList<TextEdit> &edits)
{
    // Built in one pass: a rewritten long memo brings thousands of edits.
    qsizetype size = text.size();
    for (const TextEdit &e : edits)
        size += e.inserted.size() - e.removed;
    QString out;
    out.reserve(size);
    qsizetype done = 0;
    for (const TextEdit &e : edits) {
        out += QStringView(text).mid(done, e.at - done);
        out += e.inserted;
        done = e.at + e.removed;
    }
    out += QStringView(text).mid(done);
    return out;
}

} // namespace varno::text
