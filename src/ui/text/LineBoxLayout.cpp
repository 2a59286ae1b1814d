#include "ui/text/LineBoxLayout.h"

#include <QPainter>
#include <algorithm>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

namespace varno::text {

namespace {

bool hangul(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F);
}

// Per-block layout facts, kept on the block (not in the document's undo history).
struct BlockInfo : QTextBlockUserData {
    BlockMetrics m;
    qreal height = 0;
    qreal y = 0;
    bool exact = false; // laid out, not estimated
    // The text the lines were made for: a block's layout keeps its old lines when only its text
    // changes (nothing restyles a title), so a changed text is how a stale layout shows.
    size_t text = 0;
};

size_t textKey(const QTextBlock &b)
{
    return qHash(b.text(), size_t(b.length()));
}

BlockInfo *infoOf(const QTextBlock &b)
{
    return static_cast<BlockInfo *>(b.userData());
}

} // namespace

// Korean words stay whole: a line that would end between two syllables of one word ends at the
// last space before it instead (when there is one on the line).
void keepHangulWords(QTextLine &line, const QString &text, qreal width)
{
    const int start = line.textStart();
    const int end = start + line.textLength();
    if (end <= start || end >= text.size() || !hangul(text.at(end - 1)) || !hangul(text.at(end)))
        return;
    for (int j = end - 1; j > start; --j) {
        if (text.at(j).isSpace()) {
            line.setNumColumns(j + 1 - start, width);
            return;
        }
    }
}

LineBoxLayout::LineBoxLayout(QTextDocument *doc, MetricsFn metrics)
    : QAbstractTextDocumentLayout(doc), m_metrics(std::move(metrics))
{
}

void LineBoxLayout::setMetrics(MetricsFn fn)
{
    m_metrics = std::move(fn);
    refreshAll();
}

qreal LineBoxLayout::width() const
{
    const qreal w = document()->textWidth();
    return w > 0 ? w : 1e6;
}

BlockMetrics LineBoxLayout::metricsOf(const QTextBlock &b) const
{
    if (BlockInfo *i = infoOf(b))
        return i->m;
    return m_metrics ? m_metrics(b) : BlockMetrics{};
}

void LineBoxLayout::layoutBlock(const QTextBlock &b)
{
    ++m_layouts;
    BlockInfo *info = infoOf(b);
    if (!info) {
        info = new BlockInfo;
        const_cast<QTextBlock &>(b).setUserData(info);
    } else if (!info->exact) {
        --m_estimated;
    }
    info->exact = true;
    info->text = textKey(b);
    info->m = m_metrics ? m_metrics(b) : BlockMetrics{};
    const BlockMetrics &m = info->m;
    QTextLayout *tl = b.layout();
    QTextOption opt = document()->defaultTextOption();
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setAlignment(m.align);
    tl->setTextOption(opt);
    tl->setCacheEnabled(true);
    const qreal avail = qMax<qreal>(1, width() - m.indent);
    qreal y = m.spaceBefore;
    const QString text = tl->preeditAreaText().isEmpty() ? b.text() : QString();
    tl->beginLayout();
    for (;;) {
        QTextLine line = tl->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(avail);
        if (!text.isEmpty())
            keepHangulWords(line, text, avail);
        qreal shift;
        if (m.baselineShift >= 0)
            shift = m.baselineShift;
        else if (m.ascent > 0)
            shift = (m.lineHeight - (m.ascent + m.descent)) / 2 + m.ascent - line.ascent();
        else
            shift = (m.lineHeight - (line.ascent() + line.descent())) / 2;
        line.setPosition(QPointF(m.indent, y + shift));
        y += m.lineHeight;
    }
    tl->endLayout();
    info->height = qMax(y, m.spaceBefore + m.lineHeight);
}

void LineBoxLayout::estimateBlock(const QTextBlock &b)
{
    BlockInfo *info = infoOf(b);
    if (!info) {
        info = new BlockInfo;
        const_cast<QTextBlock &>(b).setUserData(info);
        ++m_estimated;
    } else if (info->exact) {
        ++m_estimated;
    }
    info->exact = false;
    info->m = m_metrics ? m_metrics(b) : BlockMetrics{};
    // Wide (Hangul, CJK) letters take about a full em, others about half of one.
    const qreal em = qMax<qreal>(8, info->m.lineHeight * 0.6);
    qreal w = 0;
    const QString t = b.text();
    for (QChar c : t)
        w += c.unicode() >= 0x1100 ? em : em * 0.5;
    const qreal avail = qMax<qreal>(1, width() - info->m.indent);
    const int lines = qMax(1, int(std::ceil(w / avail)));
    info->height = info->m.spaceBefore + lines * info->m.lineHeight;
}

bool LineBoxLayout::complete() const
{
    return m_estimated == 0;
}

void LineBoxLayout::ensureExact(const QTextBlock &b) const
{
    BlockInfo *info = infoOf(b);
    if (!info || info->exact || m_lastWidth < 0)
        return;
    auto *self = const_cast<LineBoxLayout *>(this);
    self->layoutBlock(b);
    self->reposition(b, b.blockNumber());
}

void LineBoxLayout::scheduleIdle()
{
    if (m_idleQueued || m_estimated == 0)
        return;
    m_idleQueued = true;
    QTimer::singleShot(0, this, &LineBoxLayout::idleStep);
}

void LineBoxLayout::idleStep()
{
    m_idleQueued = false;
    if (m_lastWidth < 0)
        return;
    // Each step goes on where the last one ended, not from the top: a long memo is laid out in
    // one walk, not one walk per step. Blocks before that point that an edit left estimated are
    // found by a walk from the top once nothing is left after it.
    int done = 0;
    QTextBlock first, last;
    const auto walk = [&](QTextBlock b) {
        for (; b.isValid() && done < idleChunk; b = b.next()) {
            BlockInfo *info = infoOf(b);
            if (info && info->exact && b.layout()->lineCount() > 0)
                continue;
            layoutBlock(b);
            if (!first.isValid())
                first = b;
            last = b;
            ++done;
        }
    };
    QTextBlock from = m_idleFrom > 0 ? document()->findBlock(m_idleFrom) : QTextBlock();
    if (from.isValid())
        walk(from);
    if (!first.isValid())
        walk(document()->firstBlock());
    if (first.isValid()) {
        m_idleFrom = last.position();
        // Only the blocks laid out changed height: those below keep their estimates and move.
        reposition(first, last.blockNumber());
        Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
    } else {
        m_idleFrom = 0;
        m_estimated = 0; // estimated blocks that were deleted leave nothing to do
    }
    scheduleIdle();
}

void LineBoxLayout::finish()
{
    while (m_estimated > 0 && m_lastWidth >= 0) {
        m_idleQueued = false;
        idleStep();
    }
}

void LineBoxLayout::reposition(QTextBlock b, int lastDirty)
{
    qreal y = 0;
    if (b.previous().isValid()) {
        if (BlockInfo *p = infoOf(b.previous()))
            y = p->y + p->height;
    }
    // Counted along rather than asked of each block: a block's number is a search of its own.
    for (int n = b.isValid() ? b.blockNumber() : 0; b.isValid(); b = b.next(), ++n) {
        BlockInfo *info = infoOf(b);
        if (!info && y >= eagerHeight) {
            estimateBlock(b);
            info = infoOf(b);
        } else if (!info || (info->exact && b.layout()->lineCount() == 0) || (!info->exact && y < eagerHeight)) {
            layoutBlock(b);
            info = infoOf(b);
        } else if (!info->exact && n <= lastDirty) {
            estimateBlock(b);
        } else if (n > lastDirty && qFuzzyCompare(info->y + 1, y + 1)) {
            // Past the changed blocks and already in place: everything below is too.
            break;
        }
        info->y = y;
        b.layout()->setPosition(QPointF(0, y));
        y += info->height;
    }
    const QTextBlock last = document()->lastBlock();
    qreal h = 0;
    if (BlockInfo *i = infoOf(last))
        h = i->y + i->height;
    if (!qFuzzyCompare(h + 1, m_height + 1)) {
        m_height = h;
        Q_EMIT documentSizeChanged(documentSize());
    }
    scheduleIdle();
}

void LineBoxLayout::documentChanged(int from, int /*charsRemoved*/, int charsAdded)
{
    QTextDocument *doc = document();
    // Without a width nothing can be laid out usefully; the first width lays out everything.
    if (doc->textWidth() <= 0) {
        m_lastWidth = -1;
        return;
    }
    if (width() != m_lastWidth) {
        m_lastWidth = width();
        refreshAll();
        return;
    }
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->firstBlock();
    QTextBlock last = doc->findBlock(qMax(from, from + charsAdded));
    if (!last.isValid())
        last = doc->lastBlock();
    // A block whose text, formats or composition changed has lost its lines; the others in the
    // range (a whole-document notice after a size change, say) are already right.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        BlockInfo *info = infoOf(b);
        if (info && info->exact && (b.layout()->lineCount() == 0 || info->text != textKey(b)))
            layoutBlock(b);
        if (b == last)
            break;
    }
    // Metrics that depend on the position (the first block) may change without its text.
    const QTextBlock top = doc->firstBlock();
    if (m_metrics && infoOf(top) && !(infoOf(top)->m == m_metrics(top))) {
        layoutBlock(top);
        first = top;
    }
    reposition(first, last.blockNumber());
    Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
}

void LineBoxLayout::refreshBlock(const QTextBlock &b)
{
    if (!b.isValid() || b.document() != document() || m_lastWidth < 0)
        return;
    layoutBlock(b);
    reposition(b, b.blockNumber());
    Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
}

void LineBoxLayout::refreshAll()
{
    QTextDocument *doc = document();
    if (doc->textWidth() <= 0)
        return;
    m_lastWidth = width();
    qreal y = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (y < eagerHeight)
            layoutBlock(b);
        else
            estimateBlock(b);
        y += infoOf(b)->height;
    }
    reposition(doc->firstBlock(), doc->blockCount());
    Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
}

QRectF LineBoxLayout::lineBox(const QTextBlock &b, int line) const
{
    ensureExact(b);
    BlockInfo *info = infoOf(b);
    if (!info)
        return {};
    return QRectF(info->m.indent, info->y + info->m.spaceBefore + line * info->m.lineHeight,
                  width() - info->m.indent, info->m.lineHeight);
}

QTextBlock LineBoxLayout::blockAtY(qreal y) const
{
    QTextDocument *doc = document();
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(mid);
        BlockInfo *i = infoOf(b);
        if (i && i->y <= y)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

namespace {
// Selections skip hidden markers: a selection's colour would otherwise paint their glyphs, which
// take no room, over the text beside them.
QList<QTextLayout::FormatRange> withoutHiddenMarkers(const QList<QTextLayout::FormatRange> &sel,
                                                     const QList<QTextLayout::FormatRange> &formats)
{
    QList<std::pair<int, int>> hidden; // [start, end)
    for (const QTextLayout::FormatRange &f : formats) {
        if (f.format.boolProperty(kHiddenMarker))
            hidden.append({f.start, f.start + f.length});
    }
    if (hidden.isEmpty())
        return sel;
    std::sort(hidden.begin(), hidden.end());
    QList<QTextLayout::FormatRange> out;
    for (const QTextLayout::FormatRange &r : sel) {
        int at = r.start;
        const int end = r.start + r.length;
        if (r.length <= 0) {
            out << r;
            continue;
        }
        for (const auto &[hs, he] : hidden) {
            if (he <= at || hs >= end)
                continue;
            if (hs > at)
                out << QTextLayout::FormatRange{at, hs - at, r.format};
            at = qMax(at, he);
        }
        if (at < end)
            out << QTextLayout::FormatRange{at, end - at, r.format};
    }
    return out;
}
} // namespace

void LineBoxLayout::draw(QPainter *p, const PaintContext &ctx)
{
    const QRectF clip = ctx.clip.isValid() ? ctx.clip : QRectF(0, 0, 1e9, 1e9);
    for (QTextBlock b = blockAtY(clip.top()); b.isValid(); b = b.next()) {
        ensureExact(b);
        BlockInfo *info = infoOf(b);
        if (!info)
            continue;
        if (info->y > clip.bottom())
            break;
        QList<QTextLayout::FormatRange> sel;
        const int bpos = b.position(), blen = b.length();
        for (const Selection &s : ctx.selections) {
            const int start = qMax(s.cursor.selectionStart(), bpos) - bpos;
            const int end = qMin(s.cursor.selectionEnd(), bpos + blen) - bpos;
            if (end <= start && !(s.format.boolProperty(QTextFormat::FullWidthSelection)))
                continue;
            QTextLayout::FormatRange r;
            r.start = start;
            r.length = end - start;
            r.format = s.format;
            sel << r;
        }
        if (!sel.isEmpty())
            sel = withoutHiddenMarkers(sel, b.layout()->formats());
        b.layout()->draw(p, QPointF(0, 0), sel, clip);
    }
}

int LineBoxLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument *doc = document();
    if (doc->isEmpty())
        return 0;
    QTextBlock b = blockAtY(point.y());
    ensureExact(b);
    b = blockAtY(point.y());
    ensureExact(b);
    BlockInfo *info = infoOf(b);
    if (!info)
        return -1;
    QTextLayout *tl = b.layout();
    const int n = tl->lineCount();
    if (n == 0)
        return b.position();
    qreal ly = point.y() - info->y - info->m.spaceBefore;
    int li = qBound(0, int(std::floor(ly / info->m.lineHeight)), n - 1);
    if (accuracy == Qt::ExactHit && (ly < 0 || ly >= n * info->m.lineHeight))
        return -1;
    const QTextLine line = tl->lineAt(li);
    if (accuracy == Qt::ExactHit && (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()))
        return -1;
    int pos = line.xToCursor(point.x());
    // A hit after the last character of a wrapped line belongs before its trailing space.
    return b.position() + qMin(pos, b.length() - 1);
}

QSizeF LineBoxLayout::documentSize() const
{
    return QSizeF(document()->textWidth() > 0 ? document()->textWidth() : 0, m_height);
}

QRectF LineBoxLayout::frameBoundingRect(QTextFrame *) const
{
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF LineBoxLayout::blockBoundingRect(const QTextBlock &block) const
{
    ensureExact(block);
    BlockInfo *info = infoOf(block);
    if (!info)
        return {};
    return QRectF(0, info->y, width(), info->height);
}

} // namespace varno::text
