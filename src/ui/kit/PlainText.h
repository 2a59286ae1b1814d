#pragma once
// Text from records shown on one line: flattened, elided at whole graphemes, painted as plain
// text (never rich text, never mnemonics).
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace varno::kit::PlainText {

// A line that names something (a folder, a person, a search) among words about it.
struct NamedLine {
    QString head, name, tail;
    QString text() const { return head + name + tail; }
    bool operator==(const NamedLine &) const = default;
};

// One line: each line break (CR LF counts once) and every other control character becomes a
// space; bidirectional embedding, override and isolate characters are dropped.
QString flatten(const QString &text);
// `text` flattened and cut at a grapheme boundary with "…" so it fits `width`.
QString elide(const QString &text, const QFontMetricsF &metrics, qreal width);
// `text` cut as `elide` does, but its ending `tail` (a verb after a name) kept whole: the start
// before it is cut instead, while "…" and the tail fit.
QString elideKeeping(const QString &text, const QString &tail, const QFontMetricsF &metrics, qreal width);
// `head + name + tail` on one line with only the name cut (at a grapheme, with "…") while the
// head, the "…" and the tail fit: what the line says about the name (its age, a verb, a key)
// stays whole. Narrower than that, the whole line is cut as `elide` does.
QString elideName(const NamedLine &line, const QFontMetricsF &metrics, qreal width);
// Paints `text` flattened and elided to `rect` with the painter's font, pen and `align`.
void paint(QPainter *painter, const QRectF &rect, const QString &text,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace varno::kit::PlainText
