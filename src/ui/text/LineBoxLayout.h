#pragma once
// A document layout for the editors: every line of a block sits in a fixed line box (glyphs
// centred in it), blocks may have spacing before and a head indent, all decided per block by
// the editor. Styling never touches the document: block metrics come from here and character
// looks from a per-block styler, so no style change is an undo step.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextLine>
#include <functional>

namespace varno::text {

// Format property of a character that is a hidden marker (drawn transparent, taking no room):
// selections leave it unpainted.
inline constexpr int kHiddenMarker = QTextFormat::UserProperty + 1;

struct BlockMetrics {
    qreal lineHeight = 20;   // height of each line box
    qreal spaceBefore = 0;   // space above the block's first line
    qreal indent = 0;        // head indent of every line
    qreal baselineShift = -1; // glyph offset inside the box; < 0 centres the glyphs
    // The block's reference font extent: with it, every line's baseline sits where this font's
    // glyphs would be centred, even on a line that holds only hidden or smaller text.
    qreal ascent = 0, descent = 0;
    Qt::Alignment align = Qt::AlignLeft;
    bool operator==(const BlockMetrics &) const = default;
};

// Korean words stay whole: a line that would end between two syllables of one word ends at the
// last space before it instead (when the line has one).
void keepHangulWords(QTextLine &line, const QString &text, qreal width);

class LineBoxLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    using MetricsFn = std::function<BlockMetrics(const QTextBlock &)>;
    explicit LineBoxLayout(QTextDocument *doc, MetricsFn metrics = {});

    void setMetrics(MetricsFn fn);
    // Lays out one block again (its metrics changed for reasons outside its own text).
    void refreshBlock(const QTextBlock &b);
    void refreshAll();

    // The box of line `line` of a block, in document coordinates.
    QRectF lineBox(const QTextBlock &b, int line) const;
    // Metrics last used for a block.
    BlockMetrics metricsOf(const QTextBlock &b) const;

    void draw(QPainter *p, const PaintContext &ctx) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    int layoutCount() const { return m_layouts; } // blocks laid out so far (tests, bench)
    // Blocks below the first screens get an estimated height and are laid out in idle time
    // (or at once when something needs them), so opening a long memo costs one screenful.
    static constexpr qreal eagerHeight = 1600;
    static constexpr int idleChunk = 150;
    bool complete() const; // every block laid out exactly
    void finish();         // lays out everything now

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal width() const;
    void layoutBlock(const QTextBlock &b);
    void estimateBlock(const QTextBlock &b);
    // Lays out a block whose height is only estimated, moving the blocks below it.
    void ensureExact(const QTextBlock &b) const;
    void scheduleIdle();
    void idleStep();
    void reposition(QTextBlock from, int lastDirty);
    QTextBlock blockAtY(qreal y) const;

    MetricsFn m_metrics;
    qreal m_height = 0;
    qreal m_lastWidth = -1;
    int m_layouts = 0;
    int m_estimated = 0;
    bool m_idleQueued = false;
    int m_idleFrom = 0; // where the next idle step goes on (a position in the document)
};

} // namespace varno::text
