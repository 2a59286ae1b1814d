#pragma once
// Text from records shown on one line: flattened, elided at whole graphemes, painted as plain
// text (never rich text, never mnemonics).
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace varno::kit::PlainText {

// One line: each line break (CR LF counts once) and every other control character becomes a
// space; bidirectional embedding, override and isolate characters are dropped.
QString flatten(const QString &text);
// `text` flattened and cut at a grapheme boundary with "…" so it fits `width`.
QString elide(const QString &text, const QFontMetricsF &metrics, qreal width);
// `text` cut as `elide` does, but its ending `tail` (a verb after a name) kept whole: the start
// before it is cut instead, while "…" and the tail fit.
QString elideKeeping(const QString &text, const QString &tail, const QFontMetricsF &metrics, qreal width);
// Paints `text` flattened and elided to `rect` with the painter's font, pen and `align`.
void paint(QPainter *painter, const QRectF &rect, const QString &text,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace varno::kit::PlainText
