/*
 * Edits a note as plain text, with a rich mode that adds list keys, clickable links and tick
 * boxes, and painted quotes and rules. keyPressEvent handles list Returns, Tabs and style keys
 * itself and hands the rest to the base class; the textChanged that follows converts shortcuts,
 * then reports the text through onChange. Text set from outside waits in m_pending while the
 * editor has focus or is composing, and is tried again when either ends. m_inEdit marks the
 * editor's own changes, so the textChanged handler skips them.
 */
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

namespace varno::text {

namespace {

// One step stands for two leading spaces, the amount insertTab adds or removes.
constexpr qreal kIndentStep = 18;
constexpr qreal kQuoteIndent = 14;

// Decorations drawn over the text.
struct NoteLook {
    // The inset is half the stroke, 0.6 of 1.2, so the outline's outer edge falls on the box's
    // square and not beyond it.
    qreal boxInset = 0.6, boxRadius = 3.5, boxStroke = 1.2, boxOpacity = 0.28;
    qreal tickWidth = 1.7;
    // On a box of side 20 the tick runs from (5, 10.2) down to (8.4, 14.4) and up to (15.2, 6.2).
    QPointF tick[3] = {{0.25, 0.51}, {0.42, 0.72}, {0.76, 0.31}}; // fractions of the box side
    qreal quoteBar = 2, quoteInset = 2, quoteOpacity = 0.35;
    qreal ruleHeight = 0.5, ruleOpacity = 0.14;
};
constexpr NoteLook kLook;

} // namespace

qreal NoteEditor::lineBox(qreal size)
{
    return Brand::lineBox(size);
}

NoteEditor::NoteEditor(qreal size, qreal lineHeight, QColor color, bool rich, QWidget *parent)
    : CaretTextView(parent), m_size(size), m_lineHeight(lineHeight), m_color(color), m_rich(rich)
{
    m_styler = new NoteStyler(this, document());
    m_layout = new LineBoxLayout(document(), [this](const QTextBlock &b) { return metricsFor(b); });
    // The document deletes its previous layout here, so setting another one later would leave
    // m_layout dangling.
    document()->setDocumentLayout(m_layout);
    const QFont f = Brand::nsFont(size, 400);
    setBareLook(f, color);
    setInsertionPointColor(T::ink());
    // Moves must arrive with no button held, or the hand cursor over links would not show.
    viewport()->setMouseTracking(true);
    openUrl = [](const QUrl &u) { QDesktopServices::openUrl(u); };
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_inEdit || m_programmatic || hasMarkedText())
            return;
        if (userEditing()) {
            // The conversion raises textChanged again; the flag makes that inner call return, so
            // onChange runs once, with the converted text.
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
    // The larger of the font's own box and size times line height: a small factor cannot squeeze
    // lines below the box.
    m.lineHeight = box + qMax<qreal>(0, m_size * m_lineHeight - box);
    const QFontMetricsF fm(Brand::nsFont(m_size, 400));
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    if (m_rich) {
        const NoteSyntax::LineInfo info = NoteSyntax::classify(b.text());
        // Four leading spaces give 2 x 18 = 36, and a quote at that depth 36 + 14 = 50, which
        // leaves room for the bar painted at 36.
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
        // The document already holds the newest text, so an older one still waiting must not
        // replace it later.
        m_pending.reset();
        return;
    }
    if (hasFocus() || composing()) {
        // A later call overwrites the waiting text, so the last one given wins.
        m_pending = t;
        return;
    }
    m_pending.reset();
    setPlainTextQuietly(t);
    restyle();
}

void NoteEditor::restyle()
{
    // Marked text is left alone here; afterComposition restyles the caret's line once composing is
    // done.
    if (hasMarkedText())
        return;
    // Saved and restored, not simply cleared, so a call from inside another guarded edit leaves
    // the guard on.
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
    // Restyling is asked for just the line left and the line entered, which keeps caret moves
    // cheap in a long note. A block number of -1 means no line is active.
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
    // The caret may not move when focus arrives, so its line is made active here and not left to
    // the cursor signal.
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
    // Emptied before setText, which may store the text again; clearing it afterwards would lose
    // that.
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
    // Found on the plain text, whose indexes match document positions one for one.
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
        // Replaces the selection: with a two-character marker, three selected characters become
        // seven. Paragraph separators in the selected text turn back into line breaks on
        // insertion.
        c.insertText(marker + sel + marker);
    } else {
        c.insertText(marker + marker);
        // With nothing selected the caret goes between the two markers, ready for typing.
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
    // False leaves the key to the base class, which inserts an ordinary line break.
    if (!lm)
        return false;
    QStringView after = QStringView(body).mid(lm->marker.size());
    // Spaces and tabs after the marker do not count as text, so an item holding just those is
    // treated as empty.
    bool hasText = false;
    for (QChar ch : after)
        if (ch != u' ' && ch != u'\t')
            hasText = true;
    if (hasText) {
        c.beginEditBlock();
        // The new line repeats the indent and takes the next marker; text to the right of the
        // caret moves down with it.
        c.insertText(QStringLiteral("\n") + lead + lm->next);
        c.endEditBlock();
        setTextCursor(c);
    } else {
        // Return on an empty item ends the list: indent and marker are removed, and the caret
        // stays on the emptied line with no new one added.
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
    // A cursor of its own edits the line's start, so the view's caret keeps its place in the text.
    QTextCursor c(document());
    if (back) {
        // Five leading spaces become three; a single one stays, as there is no full step to take
        // away.
        if (s >= 2) {
            c.setPosition(b.position());
            c.setPosition(b.position() + 2, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        return;
    }
    // List and quote lines move in as a whole, wherever the caret is; other lines get a tab
    // character at the caret.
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
    // Undo and Redo go without the scope, so shortcuts are not converted in the text they restore.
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
        // The key code gives the letter whatever Shift does to the typed text, and lower case
        // gives one form to match.
        const QString key = QKeySequence(e->key()).toString().toLower();
        if (const auto st = InlineStyle::match(key, e->modifiers() & Qt::ShiftModifier)) {
            wrapSelection(st->marker);
            return;
        }
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return continues a list too; with Control or Alt the key goes to the base class.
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
        // Taken even on a line with nothing to remove, so Shift-Tab does not move focus out of a
        // rich note.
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
    // Highlighter formats live in the block's layout and not in the document's own character
    // formats, so links are looked up there.
    for (const auto &r : b.layout()->formats()) {
        // The range is half open: a link starting at 3 with length 4 covers 3 to 6, and 7 is
        // outside.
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
    if (NoteSyntax::isCardLink(href)) {
        // A card link counts as handled even with no callback set, so it never falls through to
        // openUrl.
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
    // A hit past the last character is brought back onto it.
    pos = qMin(pos, int(all.size()) - 1);
    // A fuzzy hit gives the nearest caret position, which for the right half of a glyph is the one
    // after it. For a box at 4, a press there gives 5, so 4 is tried next.
    for (int at : {pos, pos - 1}) {
        if (at < 0)
            continue;
        const QChar ch = all.at(at);
        if (ch != QChar(0x2610) && ch != QChar(0x2611))
            continue;
        const QTextBlock b = document()->findBlock(at);
        bool onlySpaces = true;
        // A box glyph counts as a tick box just at the start of its line, after nothing but
        // spaces; elsewhere it is ordinary text.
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
        // No user-edit scope is open on a press, so the change is reported through onChange
        // without converting shortcuts.
        c.insertText(ch == QChar(0x2610) ? QStringLiteral("☑") : QStringLiteral("☐"));
        QTextCursor again(document());
        // Anchor first, then position, which keeps the direction of a selection made backwards.
        again.setPosition(before.anchor());
        again.setPosition(before.position(), QTextCursor::KeepAnchor);
        setTextCursor(again);
        return true;
    }
    return false;
}

void NoteEditor::mousePressEvent(QMouseEvent *e)
{
    // Forgotten on each press, so a release cannot follow a link left from an earlier one.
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
    // A link opens when press and release fall on the same one and nothing is selected, so
    // dragging across a link selects its text. The base class runs first to settle that selection.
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
    // Placed from the text's baseline, so the box stays level with its line whatever the line
    // height is.
    const QRectF sq(x, baseline - CheckBox::baselineFromTop(m_size), side, side);
    const NoteLook &k = kLook;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(sq.adjusted(k.boxInset, k.boxInset, -k.boxInset, -k.boxInset), k.boxRadius, k.boxRadius);
    p.setPen(QPen(checked ? T::accent() : T::alpha(kNoteColours.ink, k.boxOpacity), k.boxStroke));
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
    // The base class paints the text first; the decorations go on top of it.
    CaretTextView::paintEvent(e);
    QPainter p(viewport());
    if (document()->isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            p.setFont(Brand::nsFont(m_size, 400));
            p.setPen(kNoteColours.placeholder);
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
        // Blocks run from top to bottom, so the first one below the dirty area ends the loop.
        if (br.top() > dirty.bottom())
            break;
        const QString line = b.text();
        const NoteSyntax::LineInfo info = NoteSyntax::classify(line);
        using NoteSyntax::Line;
        if (info.kind == Line::checkedBox || info.kind == Line::uncheckedBox) {
            drawCheckbox(p, b, info.lead, info.kind == Line::checkedBox);
        } else if (info.kind == Line::quote) {
            const qreal x = (info.lead / 2) * kIndentStep;
            // The bar stops 2 short of the block at each end: a block 40 tall gets a bar of 36.
            p.fillRect(QRectF(x, br.top() + kLook.quoteInset, kLook.quoteBar, br.height() - 2 * kLook.quoteInset),
                       T::alpha(T::accent(), kLook.quoteOpacity));
        } else if (info.kind == Line::rule) {
            p.fillRect(QRectF(0, br.center().y(), viewport()->width(), kLook.ruleHeight), T::alpha(kNoteColours.ink, kLook.ruleOpacity));
        }
    }
}

} // namespace varno::text
