#pragma once
// Text from records shown on one line: flattened, elided at whole graphemes, painted as plain
// text (never rich text, never mnemonics).
#include "model/Korean.h"

#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QFontMetricsF;
class QPainter;

namespace varno::kit::PlainText {

// A line that names something (a folder, a person, a search) among words about it.
struct NamedLine {
    QString head, name, tail;
    QString text() const { return head + name + tail; }
    bool operator==(const NamedLine &) const = default;
};

// A sentence about one or more names: fixed words and names in turn, as written. The words say
// what the sentence is about (a verb, a question, a particle); the names are what give way.
struct Piece {
    QString text;
    bool name = false;
    bool operator==(const Piece &) const = default;
};
using Sentence = QList<Piece>;
Sentence sentence(const NamedLine &line);
QString wholeText(const Sentence &s);

// One line: each line break (CR LF counts once) and every other control character becomes a
// space; bidirectional embedding, override and isolate characters are dropped.
QString flatten(const QString &text);
// `text` for a place outside this process that may read markup (a tray host's tooltip): '&', '<'
// and '>' as entities, so the words show as written where markup is read, and a text without
// them reaches a plain host unchanged.
QString forMarkupHost(const QString &text);
// `text` flattened and cut at a grapheme boundary with "…" so it fits `width`.
QString elide(const QString &text, const QFontMetricsF &metrics, qreal width);
// `text` cut as `elide` does, but its ending `tail` (a verb after a name) kept whole: the start
// before it is cut instead, while "…" and the tail fit.
QString elideKeeping(const QString &text, const QString &tail, const QFontMetricsF &metrics, qreal width);
// `head + name + tail` on one line with only the name cut (at a grapheme, with "…") while the
// head, the "…" and the tail fit: what the line says about the name (its age, a verb, a key)
// stays whole. Narrower than that, the whole line is cut as `elide` does.
QString elideName(const NamedLine &line, const QFontMetricsF &metrics, qreal width);
// `s` laid out in at most `lines` lines of `width` in `font` (wrapped as a QTextLayout wraps at
// words or anywhere, the words' own line breaks kept; one line: flattened), with only its names
// cut: each name to at most as many whole graphemes as any other, with "…", the words whole.
// When even names of a bare "…" need more lines, that is the answer: the words are kept and the
// text takes a line more (on one line it is cut as one text, as `elide` does).
QString fitNames(const Sentence &s, const QFont &font, qreal width, int lines = 1);
// A name put into a sentence that is wrapped where its width is not known (a toast, a coach's
// body): flattened, and past `graphemes` whole graphemes cut with "…" (Korean::shortened).
inline constexpr int kNameInSentence = Korean::kNameInSentence;
QString shortName(const QString &name, int graphemes = kNameInSentence);
// Lines `text` takes at `width` in `font`, laid out as `fitNames` lays it out.
int lineCount(const QString &text, const QFont &font, qreal width);
// Paints `text` flattened and elided to `rect` with the painter's font, pen and `align`.
void paint(QPainter *painter, const QRectF &rect, const QString &text,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace varno::kit::PlainText
