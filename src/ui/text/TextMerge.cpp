#include "ui/text/TextMerge.h"

#include <QTextBoundaryFinder>

namespace varno::text {

namespace {

// Where `changed` differs from `base`: [start, baseEnd) of base became [start, changedEnd).
struct Span {
    qsizetype start = 0, baseEnd = 0, changedEnd = 0;
};

// A position moved back to a grapheme boundary, so a span never splits a surrogate pair or a
// syllable being composed of jamo.
qsizetype boundaryAtOrBefore(const QString &s, qsizetype at)
{
    if (at <= 0 || at >= s.size())
        return at;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    f.setPosition(at);
    return f.isAtBoundary() ? at : qMax<qsizetype>(0, f.toPreviousBoundary());
}

Span diff(const QString &base, const QString &changed)
{
    const qsizetype n = qMin(base.size(), changed.size());
    qsizetype pre = 0;
    while (pre < n && base.at(pre) == changed.at(pre))
        ++pre;
    pre = boundaryAtOrBefore(base, pre);
    qsizetype suf = 0;
    while (suf < n - pre && base.at(base.size() - 1 - suf) == changed.at(changed.size() - 1 - suf))
        ++suf;
    // The suffix starts at a boundary of both texts.
    while (suf > 0 && (boundaryAtOrBefore(base, base.size() - suf) != base.size() - suf
                       || boundaryAtOrBefore(changed, changed.size() - suf) != changed.size() - suf))
        --suf;
    return {pre, base.size() - suf, changed.size() - suf};
}

} // namespace

TextEdit mergeEdit(const QString &base, const QString &mine, const QString &theirs)
{
    if (theirs == base || theirs == mine)
        return {};
    if (mine == base) {
        const Span t = diff(mine, theirs);
        return {t.start, t.baseEnd - t.start, theirs.mid(t.start, t.changedEnd - t.start)};
    }
    const Span m = diff(base, mine);
    const Span t = diff(base, theirs);
    const QString added = theirs.mid(t.start, t.changedEnd - t.start);
    const qsizetype shift = (m.changedEnd - m.start) - (m.baseEnd - m.start);
    if (m.baseEnd <= t.start) // theirs after mine, or at the same place
        return {t.start + shift, t.baseEnd - t.start, added};
    if (t.baseEnd <= m.start) // theirs before mine
        return {t.start, t.baseEnd - t.start, added};
    // Both changed the same stretch: mine stands, and what theirs wrote there follows it.
    if (added.isEmpty())
        return {};
    return {m.changedEnd, 0, added};
}

QString applyEdit(const QString &text, const TextEdit &edit)
{
    QString out = text;
    out.replace(edit.at, edit.removed, edit.inserted);
    return out;
}

} // namespace varno::text
