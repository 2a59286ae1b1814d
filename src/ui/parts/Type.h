#pragma once
// Type helpers shared by the screens: the style-sheet-like line box of a text, the monospaced
// face and the small monospaced caption.
#include <QColor>
#include <QFont>

class QLabel;

namespace varno::parts {

// The box of a text line: spacing between lines and extra room above the first and below the
// last. Room may be negative, which tightens the box.
struct LineBox {
    qreal spacing = 0;
    qreal above = 0;
    qreal below = 0;

    // Height of `lines` lines whose natural height is `natural` each.
    qreal height(qreal natural, int lines = 1) const;
    // Baseline of the first line, from the box's top, for a font of that natural height.
    qreal firstBaseline(const QFont &font, qreal natural) const;
    bool operator==(const LineBox &) const = default;
};

// The line box used across the views for text of `size`: spacing 0.28 × size, 0.115 × size
// above and 0.165 × size below.
LineBox cssLine(qreal size);
// A line height of `factor` × `size`: spacing max(0, (factor − 1) × size) and half of
// (factor − 1) × size above and below (negative under 1).
LineBox cssLine(qreal factor, qreal size);

// The natural height of one line of the scheme's text at `size` (Latin or Korean, the taller).
qreal naturalLine(qreal size);

// The monospaced face at `size` points.
QFont monoFont(qreal size, QFont::Weight weight = QFont::Normal);
// The small caption: monospaced, regular, letter spacing 0.14 × size.
QFont microFont(qreal size);
// Line breaks turned into spaces, for texts shown on one line.
QString flatLine(QString s);

// Styles a label as that caption in `color` (plain text).
void microLabel(QLabel *label, const QColor &color, qreal size);

} // namespace varno::parts
