#include "ui/text/NoteEditor.h"

#include "ui/text/CheckBoxMark.h"
#include "ui/text/FormatItems.h"
#include "ui/theme/Theme.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrlQuery>
#include <cmath>
#include <limits>

namespace text {

namespace {

const QColor kDim(0xB3, 0xAB, 0x9B);
const QColor kQuote(0x8E, 0x86, 0x77);
const QColor kPlaceholder(0xA9, 0xA2, 0x94);
const QColor kInk(0x14, 0x13, 0x0F);
constexpr qreal kIndentStep = 18;
constexpr qreal kQuoteIndent = 14;

// Decorations drawn over the text.
struct NoteLook {
    qreal boxInset = 0.6, boxRadius = 3.5, boxStroke = 1.2, boxOpacity = 0.28;
    qreal tickWidth = 1.7;
    QPointF tick[3] = {{0.25, 0.51}, {0.42, 0.72}, {0.76, 0.31}}; // fractions of the box side
    qreal quoteBar = 2, quoteInset = 2, quoteOpacity = 0.35;
    qreal ruleHeight = 0.5, ruleOpacity = 0.14;
};
constexpr NoteLook kLook;
const QString kCardScheme = QStringLiteral("ormyn-card");

const QRegularExpression &re(int which)
{
    using O = QRegularExpression;
    static const QRegularExpression all[] = {
        O(QStringLiteral("\\*\\*(.+?)\\*\\*")),
        O(QStringLiteral("(?<![\\w*])[_*](?![_*\\s])(.+?)(?<![\\s_*])[_*](?![\\w*])"), O::UseUnicodePropertiesOption),
        O(QStringLiteral("~~(.+?)~~")),
        O(QStringLiteral("==(.+?)==")),
        O(QStringLiteral("`([^`\\n]+?)`")),
        O(QStringLiteral("\\[\\[([^\\[\\]\\n]+?)\\]\\]")),
        O(QStringLiteral("^(\\d+)\\. ")),
        O(QStringLiteral("^#{1,3} ")),
        // web addresses and mail addresses
        O(QStringLiteral("\\b(?:https?://|www\\.)[^\\s<>\"]+|\\b[\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+"),
          O::UseUnicodePropertiesOption),
    };
    return all[which];
}
enum { Bold, Italic, Strike, Mark, Code, Card, Numbered, Heading, Link };

QTextCharFormat hiddenFormat()
{
    QTextCharFormat h;
    QFont tiny = Brand::nsFont(0.1, 400);
    h.setFont(tiny, QTextCharFormat::FontPropertiesAll);
    h.setForeground(Qt::transparent);
    h.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    h.setFontLetterSpacing(0);
    return h;
}

} // namespace

namespace NoteSyntax {

LineInfo classify(QStringView line)
{
    LineInfo info;
    int s = 0;
    while (s < line.size() && line[s] == u' ')
        ++s;
    info.lead = s;
    const QStringView rest = line.mid(s);
    const auto h = re(Heading).match(rest);
    if (h.hasMatch()) {
        info.kind = Line::heading;
        info.level = int(h.capturedLength()) - 1;
        info.markerLength = int(h.capturedLength());
        return info;
    }
    if (rest == u"☐" || rest.startsWith(u"☐ ")) {
        info.kind = Line::uncheckedBox;
        info.markerLength = 1;
        return info;
    }
    if (rest == u"☑" || rest.startsWith(u"☑ ")) {
        info.kind = Line::checkedBox;
        info.markerLength = 1;
        return info;
    }
    if (rest.startsWith(u"• ")) {
        info.kind = Line::bullet;
        info.markerLength = 1;
        return info;
    }
    const auto n = re(Numbered).match(rest);
    if (n.hasMatch()) {
        info.kind = Line::numbered;
        info.markerLength = int(n.capturedLength()) - 1;
        return info;
    }
    if (rest.startsWith(u"> ")) {
        info.kind = Line::quote;
        info.markerLength = 2;
        return info;
    }
    if (rest == u"---") {
        info.kind = Line::rule;
        info.markerLength = 3;
    }
    return info;
}

std::optional<bool> checkbox(QStringView line)
{
    if (line == u"☐" || line.startsWith(u"☐ "))
        return false;
    if (line == u"☑" || line.startsWith(u"☑ "))
        return true;
    return std::nullopt;
}

QString stripLineMarker(const QString &line)
{
    for (const QString &m : {QStringLiteral("☐"), QStringLiteral("☑"), QStringLiteral("•"), QStringLiteral(">")}) {
        if (line == m)
            return QString();
        if (line.startsWith(m + QLatin1Char(' ')))
            return line.mid(m.size() + 1);
    }
    const auto h = re(Heading).match(line);
    if (h.hasMatch())
        return line.mid(h.capturedLength());
    const auto n = re(Numbered).match(line);
    if (n.hasMatch())
        return line.mid(n.capturedLength());
    return line;
}

std::optional<ListMarker> listMarker(QStringView body)
{
    for (const char16_t *m : {u"☐ ", u"☑ ", u"• "}) {
        const QStringView mv(m);
        if (body.startsWith(mv)) {
            const QString marker = mv.toString();
            return ListMarker{marker, marker == QStringLiteral("☑ ") ? QStringLiteral("☐ ") : marker};
        }
    }
    const auto n = re(Numbered).match(body);
    if (n.hasMatch()) {
        bool ok = false;
        const qint64 v = n.capturedView(1).toLongLong(&ok);
        // A number too large to read counts as 0; the largest one does not overflow when continued.
        const qint64 base = ok ? v : 0;
        const qint64 next = base == std::numeric_limits<qint64>::max() ? base : base + 1;
        return ListMarker{n.captured(0), QString::number(next) + QStringLiteral(". ")};
    }
    return std::nullopt;
}

QList<Replacement> shortcuts(const QString &text)
{
    static const std::pair<QRegularExpression, QString> rules[] = {
        {QRegularExpression(QStringLiteral("(?m)^( *)\\[ \\] ")), QStringLiteral("☐ ")},
        {QRegularExpression(QStringLiteral("(?m)^( *)\\[[xX]\\] ")), QStringLiteral("☑ ")},
        {QRegularExpression(QStringLiteral("(?m)^( *)- ")), QStringLiteral("• ")},
    };
    QList<Replacement> out;
    for (const auto &[rx, glyph] : rules) {
        auto it = rx.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out.push_back({int(m.capturedStart()), int(m.capturedLength()), m.captured(1) + glyph});
        }
    }
    std::sort(out.begin(), out.end(), [](const Replacement &a, const Replacement &b) { return a.pos > b.pos; });
    return out;
}

QString cardLink(const QString &title)
{
    QString enc;
    for (int i = 0; i < title.size(); ++i) {
        const char32_t c = title.at(i).isHighSurrogate() && i + 1 < title.size()
                               ? QChar::surrogateToUcs4(title.at(i), title.at(i + 1))
                               : title.at(i).unicode();
        const int len = c > 0xFFFF ? 2 : 1;
        const QString piece = title.mid(i, len);
        const auto cat = QChar::category(c);
        const bool keep = QChar::isLetter(c) || QChar::isDigit(c) || cat == QChar::Mark_NonSpacing ||
                          cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
        if (keep) {
            enc += piece;
        } else {
            for (char b : piece.toUtf8())
                enc += QLatin1Char('%') + QString::number(uchar(b), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
        i += len - 1;
    }
    return kCardScheme + QStringLiteral("://open?name=") + enc;
}

QString cardTitle(const QString &link)
{
    const qsizetype q = link.indexOf(QStringLiteral("?"));
    if (q < 0)
        return QString();
    const QUrlQuery query(link.mid(q + 1));
    return query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
}

bool safeToOpen(const QUrl &url)
{
    const QString s = url.scheme().toLower();
    return url.isValid() && (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto"));
}

} // namespace NoteSyntax

NoteStyler::NoteStyler(NoteEditor *editor, QTextDocument *doc) : QSyntaxHighlighter(doc), m_editor(editor) {}

void NoteStyler::highlightBlock(const QString &line)
{
    if (!m_editor->m_rich || line.isEmpty())
        return;
    const qreal base = m_editor->m_size;
    const bool active = currentBlock().blockNumber() == m_editor->m_active;
    const QTextCharFormat hidden = hiddenFormat();
    QTextCharFormat dimF;
    dimF.setForeground(kDim);
    dimF.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    dimF.setFontLetterSpacing(0);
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
            setFormat(start, len, hidden);
    };
    const NoteSyntax::LineInfo info = NoteSyntax::classify(line);
    const int s = info.lead;
    using NoteSyntax::Line;
    switch (info.kind) {
    case Line::heading: {
        const int step = info.level == 1 ? 600 : 500;
        const qreal size = base + (info.level == 1 ? 6 : info.level == 2 ? 3 : 1);
        QTextCharFormat h;
        h.setFont(Brand::nsFont(size, step), QTextCharFormat::FontPropertiesAll);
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
        box.setFontLetterSpacing(std::floor(0.86 * base + 0.5) + 3 - glyph);
        setFormat(s, 1, box);
        break;
    }
    case Line::bullet:
        add(s, 1, dimF);
        break;
    case Line::numbered:
        add(s, info.markerLength, dimF);
        break;
    case Line::quote: {
        QTextCharFormat q;
        q.setForeground(kQuote);
        add(0, int(line.size()), q);
        setFormat(s, 2, hidden);
        break;
    }
    case Line::rule:
        if (active)
            add(0, int(line.size()), dimF);
        else
            setFormat(0, int(line.size()), hidden);
        break;
    case Line::plain:
        break;
    }
    // Spans, each on top of the earlier ones.
    auto spans = [&](int which, auto &&apply, int markerLen) {
        auto it = re(which).globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            apply(int(m.capturedStart(1)), int(m.capturedLength(1)), m);
            if (markerLen > 0) {
                marker(int(m.capturedStart(0)), markerLen);
                marker(int(m.capturedEnd(0)) - markerLen, markerLen);
            }
        }
    };
    auto sizeAt = [&](int i) {
        const QTextCharFormat f = format(i);
        return f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0.5
                   ? f.fontPointSize() / Brand::toPointSize(1)
                   : base;
    };
    spans(Code, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat c;
        const QFont mono = Brand::monoFont(sizeAt(st) - 1.5);
        c.setFont(mono, QTextCharFormat::FontPropertiesAll);
        c.setBackground(T::alpha(kInk, 0.05));
        c.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        c.setFontLetterSpacing(0);
        add(st, len, c);
    }, 1);
    spans(Bold, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat b;
        b.setFont(Brand::nsFont(sizeAt(st), 700), QTextCharFormat::FontPropertiesAll);
        add(st, len, b);
    }, 2);
    spans(Italic, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat i;
        i.setFontItalic(true);
        add(st, len, i);
    }, 1);
    spans(Strike, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat x;
        x.setFontStrikeOut(true);
        x.setForeground(kQuote);
        add(st, len, x);
    }, 2);
    spans(Mark, [&](int st, int len, const QRegularExpressionMatch &) {
        QTextCharFormat m;
        m.setBackground(T::alpha(T::accent(), 0.16));
        add(st, len, m);
    }, 2);
    spans(Card, [&](int st, int len, const QRegularExpressionMatch &m) {
        QTextCharFormat c;
        c.setForeground(T::accent());
        c.setAnchor(true);
        c.setAnchorHref(NoteSyntax::cardLink(m.captured(1)));
        add(st, len, c);
    }, 2);
    auto it = re(Link).globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        QString target = m.captured(0);
        int len = int(target.size());
        while (len > 0 && QStringLiteral(".,;:!?)").contains(target.at(len - 1)))
            --len;
        target.truncate(len);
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
}

qreal NoteEditor::lineBox(qreal size)
{
    return Brand::lineBox(size);
}

NoteEditor::NoteEditor(qreal size, qreal lineHeight, QColor color, bool rich, QWidget *parent)
    : CaretTextView(parent), m_size(size), m_lineHeight(lineHeight), m_color(color), m_rich(rich)
{
    m_styler = new NoteStyler(this, document());
    m_layout = new LineBoxLayout(document(), [this](const QTextBlock &b) { return metricsFor(b); });
    document()->setDocumentLayout(m_layout);
    const QFont f = Brand::nsFont(size, 400);
    setBareLook(f, color);
    setInsertionPointColor(T::ink());
    viewport()->setMouseTracking(true);
    openUrl = [](const QUrl &u) { QDesktopServices::openUrl(u); };
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_inEdit || m_programmatic || hasMarkedText())
            return;
        if (userEditing()) {
            m_inEdit = true;
            convertShortcuts();
            m_inEdit = false;
        }
        if (onChange)
            onChange(documentText(document()));
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteEditor::onCursor);
    // An input method may finish its syllable after focus has gone: outside text waited for that.
    connect(this, &CaretTextView::compositionChanged, this, [this](bool c) {
        if (!c)
            applyPending();
    });
}

BlockMetrics NoteEditor::metricsFor(const QTextBlock &b) const
{
    BlockMetrics m;
    const qreal box = Brand::lineBox(m_size);
    m.lineHeight = box + qMax<qreal>(0, m_size * m_lineHeight - box);
    const QFontMetricsF fm(Brand::nsFont(m_size, 400));
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    if (m_rich) {
        const NoteSyntax::LineInfo info = NoteSyntax::classify(b.text());
        m.indent = (info.lead / 2) * kIndentStep + (info.kind == NoteSyntax::Line::quote ? kQuoteIndent : 0);
    }
    // Glyphs sit in the line box; extra spacing goes below, as line spacing does.
    m.baselineShift = -1;
    return m;
}

void NoteEditor::setText(const QString &given)
{
    const QString t = asDocumentText(given);
    if (documentText(document()) == t) {
        m_pending.reset();
        return;
    }
    if (hasFocus() || composing()) {
        m_pending = t;
        return;
    }
    m_pending.reset();
    setPlainTextQuietly(t);
    restyle();
}

void NoteEditor::restyle()
{
    if (hasMarkedText())
        return;
    const bool was = m_inEdit;
    m_inEdit = true;
    m_styler->rehighlight();
    m_inEdit = was;
}

void NoteEditor::setActive(int block)
{
    if (block == m_active)
        return;
    const int old = m_active;
    m_active = block;
    const bool was = m_inEdit;
    m_inEdit = true;
    if (old >= 0)
        m_styler->rehighlightBlock(document()->findBlockByNumber(old));
    if (block >= 0)
        m_styler->rehighlightBlock(document()->findBlockByNumber(block));
    m_inEdit = was;
}

void NoteEditor::onCursor()
{
    if (!m_rich || hasMarkedText())
        return;
    setActive(hasFocus() ? textCursor().blockNumber() : -1);
}

void NoteEditor::focusInEvent(QFocusEvent *e)
{
    CaretTextView::focusInEvent(e);
    onCursor();
}

void NoteEditor::setPlaceholder(const QString &p)
{
    if (p == m_placeholder)
        return;
    m_placeholder = p;
    viewport()->update();
}

void NoteEditor::focusOutEvent(QFocusEvent *e)
{
    CaretTextView::focusOutEvent(e);
    setActive(-1);
    applyPending();
}

void NoteEditor::applyPending()
{
    if (!m_pending)
        return;
    const QString t = *m_pending;
    m_pending.reset();
    setText(t); // waits once more while focused or composing
}

void NoteEditor::afterComposition()
{
    const bool was = m_inEdit;
    m_inEdit = true;
    m_styler->rehighlightBlock(textCursor().block());
    m_inEdit = was;
}

void NoteEditor::convertShortcuts()
{
    if (!m_rich || hasMarkedText())
        return;
    const auto reps = NoteSyntax::shortcuts(toPlainText());
    if (reps.isEmpty())
        return;
    // Through the undoable cursor path as an edit of its own: joining it to the keystroke would
    // let the next keystroke merge into a closed group and leave stale undo ranges.
    QTextCursor c(document());
    c.beginEditBlock();
    for (const auto &r : reps) {
        c.setPosition(r.pos);
        c.setPosition(r.pos + r.len, QTextCursor::KeepAnchor);
        c.insertText(r.with);
    }
    c.endEditBlock();
}

void NoteEditor::wrapSelection(const QString &marker)
{
    if (!m_rich)
        return;
    QTextCursor c = textCursor();
    if (c.hasSelection()) {
        const QString sel = c.selectedText();
        c.insertText(marker + sel + marker);
    } else {
        c.insertText(marker + marker);
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, int(marker.size()));
    }
    setTextCursor(c);
}

bool NoteEditor::insertNewline()
{
    QTextCursor c = textCursor();
    const QTextBlock b = c.block();
    const QString line = b.text();
    int s = 0;
    while (s < line.size() && line[s] == u' ')
        ++s;
    const QString lead = line.left(s);
    const QString body = line.mid(s);
    const auto lm = NoteSyntax::listMarker(body);
    if (!lm)
        return false;
    QStringView after = QStringView(body).mid(lm->marker.size());
    bool hasText = false;
    for (QChar ch : after)
        if (ch != u' ' && ch != u'\t')
            hasText = true;
    if (hasText) {
        c.beginEditBlock();
        c.insertText(QStringLiteral("\n") + lead + lm->next);
        c.endEditBlock();
        setTextCursor(c);
    } else {
        QTextCursor x(document());
        x.setPosition(b.position());
        x.setPosition(b.position() + int(line.size()), QTextCursor::KeepAnchor);
        x.removeSelectedText();
        setTextCursor(x);
    }
    return true;
}

void NoteEditor::insertTab(bool back)
{
    const QTextBlock b = textCursor().block();
    const QString line = b.text();
    int s = 0;
    while (s < line.size() && line[s] == u' ')
        ++s;
    const QStringView body = QStringView(line).mid(s);
    QTextCursor c(document());
    if (back) {
        if (s >= 2) {
            c.setPosition(b.position());
            c.setPosition(b.position() + 2, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        return;
    }
    if (NoteSyntax::listMarker(body) || body.startsWith(u"> ")) {
        c.setPosition(b.position());
        c.insertText(QStringLiteral("  "));
    } else {
        textCursor().insertText(QStringLiteral("\t"));
    }
}

void NoteEditor::keyPressEvent(QKeyEvent *e)
{
    std::optional<EditScope> scope;
    if (!(e == QKeySequence::Undo || e == QKeySequence::Redo))
        scope.emplace(m_userEdit);
    if (!m_rich || composing()) {
        if (!m_rich && e->key() == Qt::Key_Backtab)
            return; // Shift-Tab does nothing in plain mode either
        CaretTextView::keyPressEvent(e);
        return;
    }
    const bool cmd = e->modifiers() & Qt::ControlModifier;
    if (cmd) {
        const QString key = QKeySequence(e->key()).toString().toLower();
        if (const auto st = InlineStyle::match(key, e->modifiers() & Qt::ShiftModifier)) {
            wrapSelection(st->marker);
            return;
        }
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && insertNewline())
            return;
        break;
    case Qt::Key_Tab:
        if (e->modifiers() == Qt::NoModifier) {
            insertTab(false);
            return;
        }
        break;
    case Qt::Key_Backtab:
        insertTab(true);
        return;
    default:
        break;
    }
    CaretTextView::keyPressEvent(e);
}

QString NoteEditor::linkAt(QPoint vp) const
{
    const QPointF docPt(vp.x() + horizontalScrollBar()->value(), vp.y() + verticalScrollBar()->value());
    const int pos = m_layout->hitTest(docPt, Qt::ExactHit);
    if (pos < 0)
        return QString();
    const QTextBlock b = document()->findBlock(pos);
    const int rel = pos - b.position();
    for (const auto &r : b.layout()->formats()) {
        if (r.format.isAnchor() && rel >= r.start && rel < r.start + r.length)
            return r.format.anchorHref();
    }
    return QString();
}

bool NoteEditor::clickLink(QPoint vp)
{
    const QString href = linkAt(vp);
    if (href.isEmpty())
        return false;
    const QUrl url(href);
    if (href.startsWith(kCardScheme + QLatin1Char(':'))) {
        if (onOpenCard)
            onOpenCard(NoteSyntax::cardTitle(href));
        return true;
    }
    // Only web and mail links leave the app: a note must not open files or run handlers.
    if (NoteSyntax::safeToOpen(url)) {
        if (openUrl)
            openUrl(url);
        return true;
    }
    return false;
}

bool NoteEditor::toggleBoxAt(QPoint vp)
{
    if (document()->isEmpty())
        return false;
    const QPointF docPt(vp.x() + horizontalScrollBar()->value(), vp.y() + verticalScrollBar()->value());
    int pos = m_layout->hitTest(docPt, Qt::FuzzyHit);
    const QString all = toPlainText();
    pos = qMin(pos, int(all.size()) - 1);
    for (int at : {pos, pos - 1}) {
        if (at < 0)
            continue;
        const QChar ch = all.at(at);
        if (ch != QChar(0x2610) && ch != QChar(0x2611))
            continue;
        const QTextBlock b = document()->findBlock(at);
        bool onlySpaces = true;
        for (int i = b.position(); i < at; ++i)
            if (all.at(i) != u' ')
                onlySpaces = false;
        if (!onlySpaces)
            continue;
        // One glyph for another: the text and the selection stay where they were.
        const QTextCursor before = textCursor();
        QTextCursor c(document());
        c.setPosition(at);
        c.setPosition(at + 1, QTextCursor::KeepAnchor);
        c.insertText(ch == QChar(0x2610) ? QStringLiteral("☑") : QStringLiteral("☐"));
        QTextCursor again(document());
        again.setPosition(before.anchor());
        again.setPosition(before.position(), QTextCursor::KeepAnchor);
        setTextCursor(again);
        return true;
    }
    return false;
}

void NoteEditor::mousePressEvent(QMouseEvent *e)
{
    m_pressLink.clear();
    if (m_rich && e->button() == Qt::LeftButton) {
        if (toggleBoxAt(e->position().toPoint())) {
            e->accept();
            return;
        }
        m_pressLink = linkAt(e->position().toPoint());
    }
    CaretTextView::mousePressEvent(e);
}

void NoteEditor::mouseReleaseEvent(QMouseEvent *e)
{
    CaretTextView::mouseReleaseEvent(e);
    if (m_rich && e->button() == Qt::LeftButton && !m_pressLink.isEmpty() &&
        linkAt(e->position().toPoint()) == m_pressLink && !textCursor().hasSelection())
        clickLink(e->position().toPoint());
    m_pressLink.clear();
}

void NoteEditor::mouseMoveEvent(QMouseEvent *e)
{
    CaretTextView::mouseMoveEvent(e);
    viewport()->setCursor(m_rich && !linkAt(e->position().toPoint()).isEmpty() ? Qt::PointingHandCursor
                                                                                 : Qt::IBeamCursor);
}

void NoteEditor::drawCheckbox(QPainter &p, const QTextBlock &b, int rel, bool checked)
{
    QTextLayout *tl = b.layout();
    const QTextLine line = tl->lineForTextPosition(rel);
    if (!line.isValid())
        return;
    const QPointF origin = tl->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const qreal x = origin.x() + line.cursorToX(rel);
    const qreal baseline = origin.y() + line.y() + line.ascent();
    const qreal side = CheckBox::side(m_size);
    const QRectF sq(x, baseline - CheckBox::baselineFromTop(m_size), side, side);
    const NoteLook &k = kLook;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(sq.adjusted(k.boxInset, k.boxInset, -k.boxInset, -k.boxInset), k.boxRadius, k.boxRadius);
    p.setPen(QPen(checked ? T::accent() : T::alpha(kInk, k.boxOpacity), k.boxStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(sq.topLeft() + k.tick[0] * side);
        tick.lineTo(sq.topLeft() + k.tick[1] * side);
        tick.lineTo(sq.topLeft() + k.tick[2] * side);
        p.setPen(QPen(T::accent(), k.tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    p.restore();
}

void NoteEditor::paintEvent(QPaintEvent *e)
{
    CaretTextView::paintEvent(e);
    QPainter p(viewport());
    if (document()->isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            p.setFont(Brand::nsFont(m_size, 400));
            p.setPen(kPlaceholder);
            const qreal h = Brand::lineBox(m_size);
            p.drawText(QRectF(0, 0, viewport()->width(), h), Qt::AlignLeft | Qt::AlignVCenter, m_placeholder);
        }
        return;
    }
    if (!m_rich)
        return;
    p.setRenderHint(QPainter::Antialiasing); // the rule is half a point thick
    const QRect dirty = e->rect();
    const qreal sy = verticalScrollBar()->value();
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const QRectF br = m_layout->blockBoundingRect(b).translated(0, -sy);
        if (br.bottom() < dirty.top())
            continue;
        if (br.top() > dirty.bottom())
            break;
        const QString line = b.text();
        const NoteSyntax::LineInfo info = NoteSyntax::classify(line);
        using NoteSyntax::Line;
        if (info.kind == Line::checkedBox || info.kind == Line::uncheckedBox) {
            drawCheckbox(p, b, info.lead, info.kind == Line::checkedBox);
        } else if (info.kind == Line::quote) {
            const qreal x = (info.lead / 2) * kIndentStep;
            p.fillRect(QRectF(x, br.top() + kLook.quoteInset, kLook.quoteBar, br.height() - 2 * kLook.quoteInset),
                       T::alpha(T::accent(), kLook.quoteOpacity));
        } else if (info.kind == Line::rule) {
            p.fillRect(QRectF(0, br.center().y(), viewport()->width(), kLook.ruleHeight), T::alpha(kInk, kLook.ruleOpacity));
        }
    }
}

} // namespace text
