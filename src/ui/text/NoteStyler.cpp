/*
 * Turns one line of a note into character formats and leaves its text alone. The line's kind sets
 * the first look, the inline spans are merged over it in a fixed order, and runs to hide are
 * collected on the way and formatted last. Which markers hide depends on the editor's active
 * block, read during highlighting, so a change of that block shows only once the blocks concerned
 * are highlighted again. Link and card targets are stored in the formats as anchors.
 */
#include "ui/text/NoteStyler.h"

#include "ui/text/MemoStyle.h"
#include "ui/text/NoteEditor.h"
#include "ui/text/NoteSyntax.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <cmath>

namespace varno::text {

// The document becomes the styler's parent and deletes it; the editor is only pointed at and must
// exist whenever a block is highlighted.
NoteStyler::NoteStyler(NoteEditor *editor, QTextDocument *doc) : QSyntaxHighlighter(doc), m_editor(editor) {}

void NoteStyler::highlightBlock(const QString &line)
{
    if (!m_editor->m_rich || line.isEmpty())
        return;
    const qreal base = m_editor->m_size;
    const bool active = currentBlock().blockNumber() == m_editor->m_active;
    // Markers are hidden last, in the font their place ends up with (see hiddenMarkerFormat).
    QList<std::pair<int, int>> hiddenRuns;
    QTextCharFormat dimF;
    dimF.setForeground(kNoteColours.dim);
    dimF.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    dimF.setFontLetterSpacing(0);
    // setFormat replaces what a character had, so the new format is merged into the current one,
    // one character at a time because a range may already hold several looks. Runs past the line's
    // end are cut.
    auto add = [&](int start, int len, const QTextCharFormat &f) {
        for (int i = start; i < start + len && i < line.size(); ++i) {
            QTextCharFormat cur = format(i);
            cur.merge(f);
            setFormat(i, 1, cur);
        }
    };
    auto marker = [&](int start, int len) {
        if (active)
            add(start, len, dimF);
        else
            hiddenRuns.append({start, len});
    };
    const NoteSyntax::LineInfo info = NoteSyntax::classify(line);
    const int s = info.lead;
    using NoteSyntax::Line;
    switch (info.kind) {
    case Line::heading: {
        const int step = info.level == 1 ? 600 : 500;
        // With a base of 15, levels 1 to 3 come out at 21, 18 and 16.
        const qreal size = base + (info.level == 1 ? 6 : info.level == 2 ? 3 : 1);
        QTextCharFormat h;
        h.setFont(Brand::nsFont(size, step), QTextCharFormat::FontPropertiesAll);
        // Has to follow setFont, which with FontPropertiesAll writes the letter spacing too.
        h.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        h.setFontLetterSpacing(size * -0.02);
        add(0, int(line.size()), h);
        marker(s, info.markerLength);
        break;
    }
    case Line::checkedBox:
    case Line::uncheckedBox: {
        if (info.kind == Line::checkedBox) {
            add(0, int(line.size()), dimF);
            // The strike starts after the glyph and its space; a box with nothing behind them gets
            // none.
            if (line.size() > s + 2) {
                QTextCharFormat st;
                st.setFontStrikeOut(true);
                add(s + 2, int(line.size()) - s - 2, st);
            }
        }
        // The glyph is drawn over by a box: make it transparent and exactly as wide as the box.
        QTextCharFormat box;
        QFont sym(Brand::symbolFamily().isEmpty() ? Brand::latinFamily() : Brand::symbolFamily());
        sym.setPointSizeF(Brand::toPointSize(base));
        box.setFont(sym, QTextCharFormat::FontPropertiesAll);
        box.setForeground(Qt::transparent);
        box.setFontStrikeOut(false);
        const qreal glyph = QFontMetricsF(sym).horizontalAdvance(line.at(s));
        box.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Letter spacing adds to the glyph's own advance, so the two sum to the box width: for a
        // base of 15 that is floor(12.9 + 0.5) + 3 = 16, and a glyph 12 wide gets 4.
        box.setFontLetterSpacing(std::floor(0.86 * base + 0.5) + 3 - glyph);
        setFormat(s, 1, box);
        break;
    }
    case Line::bullet:
        // Bullets and numbers stay visible, dimmed, with or without the caret on the line.
        add(s, 1, dimF);
        break;
    case Line::numbered:
        add(s, info.markerLength, dimF);
        break;
    case Line::quote: {
        QTextCharFormat q;
        q.setForeground(kNoteColours.quote);
        add(0, int(line.size()), q);
        // Bypasses marker(), so the quote sign and its space stay hidden on the active line too.
        hiddenRuns.append({s, 2});
        break;
    }
    case Line::rule:
        if (active)
            add(0, int(line.size()), dimF);
        else
            hiddenRuns.append({0, int(line.size())});
        break;
    case Line::plain:
        break;
    }
    // Spans, each on top of the earlier ones.
    auto spans = [&](NoteSyntax::Span which, auto &&apply, int markerLen) {
        auto it = NoteSyntax::spanPattern(which).globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            apply(int(m.capturedStart(1)), int(m.capturedLength(1)), m);
            if (markerLen > 0) {
                marker(int(m.capturedStart(0)), markerLen);
                marker(int(m.capturedEnd(0)) - markerLen, markerLen);
            }
        }
    };
    // The size already set at a character, so a span follows its heading: in a level 1 heading on
    // base 15, bold is 21 and code 19.5. Without a usable point size the base counts.
    auto sizeAt = [&](int i) {
        const QTextCharFormat f = format(i);
        return f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0.5
                   ? f.fontPointSize() / Brand::toPointSize(1)
                   : base;
    };
    spans(NoteSyntax::Span::code, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat c;
        const QFont mono = Brand::codeFont(sizeAt(st) - 1.5);
        c.setFont(mono, QTextCharFormat::FontPropertiesAll);
        c.setBackground(T::alpha(kNoteColours.ink, 0.05));
        c.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        c.setFontLetterSpacing(0);
        add(st, len, c);
    }, 1);
    spans(NoteSyntax::Span::bold, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat b;
        // Writes every font property, so bold has to run before italic and strike; after them it
        // would overwrite the slant and the line through.
        b.setFont(Brand::nsFont(sizeAt(st), 700), QTextCharFormat::FontPropertiesAll);
        add(st, len, b);
    }, 2);
    spans(NoteSyntax::Span::italic, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat i;
        i.setFontItalic(true);
        add(st, len, i);
    }, 1);
    spans(NoteSyntax::Span::strike, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat x;
        x.setFontStrikeOut(true);
        x.setForeground(kNoteColours.quote);
        add(st, len, x);
    }, 2);
    spans(NoteSyntax::Span::mark, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat m;
        m.setBackground(T::alpha(T::accent(), 0.16));
        add(st, len, m);
    }, 2);
    spans(NoteSyntax::Span::card, [&](int st, int len, const QRegularExpressionMatch &m) {
        QTextCharFormat c;
        c.setForeground(T::accent());
        c.setAnchor(true);
        c.setAnchorHref(NoteSyntax::cardLink(m.captured(1)));
        add(st, len, c);
    }, 2);
    auto it = NoteSyntax::spanPattern(NoteSyntax::Span::link).globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        QString target = m.captured(0);
        int len = int(target.size());
        // Closing punctuation is not part of the link: a match ending in ")." loses both
        // characters, and the anchor covers only the shortened length.
        while (len > 0 && QStringLiteral(".,;:!?)").contains(target.at(len - 1)))
            --len;
        target.truncate(len);
        // An @ without a slash is taken for mail. A web address with a scheme has slashes, so an @
        // in it does not turn it into mail.
        if (target.contains(QLatin1Char('@')) && !target.contains(QLatin1Char('/')))
            target = QStringLiteral("mailto:") + target;
        else if (target.startsWith(QStringLiteral("www.")))
            target = QStringLiteral("https://") + target;
        QTextCharFormat l;
        l.setAnchor(true);
        l.setAnchorHref(target);
        l.setForeground(T::accent());
        l.setFontUnderline(true);
        l.setUnderlineColor(T::alpha(T::accent(), 0.4));
        add(int(m.capturedStart()), len, l);
    }
    const QFont docFont = document()->defaultFont();
    for (const auto &[start, len] : hiddenRuns) {
        for (int i = start; i < start + len && i < line.size(); ++i) {
            QTextCharFormat cur = format(i);
            // Font properties not set on the character are filled from the document's font, so the
            // hidden format starts from a complete one. With bold around code, the code markers
            // are queued first and bold changes their font afterwards, which this late pass picks
            // up.
            cur.setFont(cur.font().resolve(docFont), QTextCharFormat::FontPropertiesAll);
            setFormat(i, 1, hiddenMarkerFormat(cur, line.at(i)));
        }
    }
}

} // namespace varno::text
