/*
 * Turns keys, presses and menu actions on a memo into edits, then brings numbering, badge, metrics
 * and shared focus state into step. A key press opens a user-edit scope and changes the document;
 * the textChanged handler then runs afterEdit, while undo and redo come without that scope and
 * refresh just the badge. The styler writes each block's state, metricsFor reads it and the layout
 * asks metricsFor, so styling must precede a layout refresh. m_inEdit keeps the view's own changes
 * from counting as new edits, and m_chained ties renumbering steps to the edits below them.
 */
#include "ui/text/MemoTextView.h"

#include "model/Text.h"
#include "ui/text/MemoEditing.h"
#include "ui/text/MemoFocus.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <algorithm>
#include <memory>
#include <QFontMetricsF>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <optional>

namespace varno::text {

MemoTextView::MemoTextView(QWidget *parent) : CaretTextView(parent)
{
    // The styler must meet an empty document, so it styles every later change at once.
    m_styler = new MemoStyler(document());
    m_layout = new LineBoxLayout(document(), [this](const QTextBlock &b) { return metricsFor(b); });
    // The document deletes its previous layout here, so setting another one later would leave
    // m_layout dangling.
    document()->setDocumentLayout(m_layout);
    document()->setDefaultFont(Brand::nsFont(kMemoLook.bodySize, 400));
    setFont(Brand::nsFont(kMemoLook.bodySize, 400));
    document()->setUndoRedoEnabled(true);
    setFocusPolicy(Qt::TabFocus); // clicks take focus ourselves, so a tick does not
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setInsertionPointColor(kMemoLook.ink);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    resize(300, 30);

    connect(this, &QTextEdit::textChanged, this, [this] {
        // Ahead of the guards, because a programmatic replacement can empty or fill the memo too.
        updateReaderName();
        if (m_inEdit || m_programmatic)
            return;
        // Undo and redo restore text exactly: no shortcut or renumbering runs on them.
        if (userEditing())
            afterEdit();
        else
            updateBadge();
        // Sent after undo and redo as well, but not for changes stopped by the guards above.
        Q_EMIT edited();
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // A new step on top drops the redo branch, and with it the chaining of steps up there.
        const int steps = document()->availableUndoSteps();
        // With a pair (5, 6), undoing both steps leaves 4; a new edit makes the count 5, and since
        // 6 >= 5 the pair goes.
        m_chained.removeIf([steps](auto c) { return c.second >= steps; });
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &MemoTextView::onCursorMoved);
    connect(this, &QTextEdit::selectionChanged, this, &MemoTextView::onCursorMoved);
    connect(&MemoFocus::shared(), &MemoFocus::focusEndRequested, this, [this](const QString &id) {
        if (id != memoID || !isVisible())
            return;
        setFocus(Qt::OtherFocusReason);
        QTextCursor c(document());
        c.movePosition(QTextCursor::End);
        setTextCursor(c);
    });
}

QString MemoTextView::keptForm(const QString &s) const
{
    return Text::memoForm(s);
}

MemoTextView::~MemoTextView()
{
    // The application's filter list and the shared focus object must not be left holding a view
    // that is gone.
    removeMonitor();
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().ended(this);
}

void MemoTextView::setPlaceholder(const QString &p)
{
    if (p == m_placeholder)
        return;
    m_placeholder = p;
    updateReaderName();
    // The height of an empty memo follows its placeholder, so the size hint may have changed.
    updateGeometry();
    viewport()->update();
}

void MemoTextView::updateReaderName()
{
    // An unnamed memo is read as "메모", empty or not; while empty, its painted placeholder is
    // what it says of itself (a name an owner gave stays, and so does a description).
    // This runs on every keystroke, and each set tells a screen reader of a change: set only
    // what differs.
    if (accessibleName().isEmpty()) {
        m_readerName = QStringLiteral("메모");
        setAccessibleName(m_readerName);
    }
    // A description equal to the last hint is the view's own and may be replaced; one that differs
    // came from elsewhere.
    if (accessibleDescription().isEmpty() || accessibleDescription() == m_readerHint) {
        m_readerHint = document()->isEmpty() ? m_placeholder : QString();
        if (accessibleDescription() != m_readerHint)
            setAccessibleDescription(m_readerHint);
    }
}

BlockMetrics MemoTextView::metricsFor(const QTextBlock &b) const
{
    // The state is the one the styler last left; a block not yet styled has -1 and is measured as
    // plain text.
    const int state = b.userState();
    const Memo::Kind k = MemoStyler::kindOfState(state);
    const MemoLineStyle &st = memoStyle(k);
    const bool first = b.blockNumber() == 0;
    const bool badge = b.blockNumber() == m_badgeBlock;
    BlockMetrics m;
    m.lineHeight = st.lineHeight;
    m.indent = st.indent;
    // For a kind with 6 of space before, the badge line gets 6 + 17 = 23 at the top of the memo
    // and 6 + 27 = 33 further down. Without a badge the first line gets 0, so the text starts at
    // the top edge.
    m.spaceBefore = badge ? st.spaceBefore + (first ? kMemoLook.badgeFirst : kMemoLook.badgeOther) : (first ? 0 : st.spaceBefore);
    const QFontMetricsF fm(Brand::nsFont(st.size, st.step));
    m.ascent = fm.ascent();
    m.descent = fm.descent();
    return m;
}

Memo::Marker MemoTextView::caretMarker() const
{
    return Memo::marker(textCursor().block().text());
}

qreal MemoTextView::typingSize() const
{
    return memoStyle(caretMarker().kind).size;
}

QRectF MemoTextView::lineBoxOf(const QTextBlock &b) const
{
    // Document coordinates become viewport ones by taking off the scroll offsets. The left edge
    // then moves out by the block's indent, so the box takes in the gutter beside the text.
    const QRectF r = m_layout->lineBox(b, 0);
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .adjusted(-m_layout->metricsOf(b).indent, 0, 0, 0);
}

void MemoTextView::restyle()
{
    if (hasMarkedText())
        return;
    // Restyling reports a contents change to the widget; it is no edit of the user's.
    const bool was = m_inEdit;
    m_inEdit = true;
    // The order matters: rehighlighting renews the block states, updateBadge settles which block
    // carries the badge, and refreshAll then measures with both.
    m_styler->rehighlight();
    updateBadge();
    m_layout->refreshAll();
    m_inEdit = was;
    viewport()->update();
}

void MemoTextView::afterReplace()
{
    updateBadge();
    updateGeometry();
    viewport()->update();
}

void MemoTextView::updateBadge()
{
    const MemoEditing::Badge next = MemoEditing::badge(document());
    // Stored before the early return, since the progress can change while the badge stays on its
    // line.
    m_progress = next.progress;
    if (next.block == m_badgeBlock)
        return;
    const int old = m_badgeBlock;
    // Set before the refreshes, because metricsFor compares against it: the old line has to lose
    // the badge's room and the new one gain it.
    m_badgeBlock = next.block;
    if (old >= 0)
        m_layout->refreshBlock(document()->findBlockByNumber(old));
    if (next.block >= 0)
        m_layout->refreshBlock(document()->findBlockByNumber(next.block));
}

void MemoTextView::afterEdit()
{
    if (hasMarkedText() || m_inEdit)
        return;
    m_inEdit = true;
    // Shortcuts go first, as a conversion can change the line's kind and with it the numbering and
    // the badge.
    MemoEditing::convertShortcut(textCursor());
    renumber();
    updateBadge();
    m_inEdit = false;
    updateGeometry();
    const Memo::Kind k = caretMarker().kind;
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().setKind(k);
    viewport()->update();
}

void MemoTextView::renumber()
{
    // A new step added in the middle of an undo would throw away the redo branch.
    if (m_undoing)
        return;
    // Chained to the edit that caused it, so that Undo and Redo take both at once.
    const int before = document()->availableUndoSteps();
    if (const std::optional<QTextCursor> moved = MemoEditing::renumber(document(), textCursor())) {
        // Recorded after the edit: that edit's own undoCommandAdded would drop a pair whose second
        // count equals the new count. With no earlier step there is nothing to chain to.
        if (before > 0)
            m_chained.push_back({before, document()->availableUndoSteps()});
        setTextCursor(*moved);
    }
}

void MemoTextView::toggleKind(Memo::Kind kind)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    // Composition is ended before the edit, because afterEdit returns at once while marked text
    // remains.
    unmarkText();
    setTextCursor(MemoEditing::toggleKind(textCursor(), kind));
    afterEdit();
}

QTextCursor MemoTextView::clamp(const QTextCursor &proposed, int oldPos, int oldAnchor) const
{
    // While composing, the caret belongs to the input method and is left where it puts it.
    if (hasMarkedText())
        return proposed;
    return MemoEditing::clamp(proposed, oldPos, oldAnchor);
}

void MemoTextView::onCursorMoved()
{
    // setTextCursor below raises the same signals again, and this stops the handler from
    // re-entering itself.
    if (m_clamping)
        return;
    const QTextCursor cur = textCursor();
    const QTextCursor c = clamp(cur, m_prevPos, m_prevAnchor);
    if (c.position() != cur.position() || c.anchor() != cur.anchor()) {
        m_clamping = true;
        setTextCursor(c);
        m_clamping = false;
    }
    // Read back after the clamp, so the next move is judged from the selection that was accepted.
    m_prevPos = textCursor().position();
    m_prevAnchor = textCursor().anchor();
    if (MemoFocus::shared().editor() == this && !hasMarkedText())
        MemoFocus::shared().setKind(caretMarker().kind);
}

void MemoTextView::afterComposition()
{
    // The input method's own formats replaced the caret line's styling: put it back, merged.
    const bool was = m_inEdit;
    m_inEdit = true;
    m_styler->rehighlightBlock(textCursor().block());
    m_inEdit = was;
}

void MemoTextView::undoEdit()
{
    m_undoing = true;
    const int steps = document()->availableUndoSteps();
    // Looked up before undoing, while the count still names the top step. With the pair (5, 6) and
    // a count of 6, both steps are undone and the count ends at 4.
    const bool chained = std::any_of(m_chained.cbegin(), m_chained.cend(), [steps](auto c) { return c.second == steps; });
    undo();
    if (chained)
        undo();
    m_undoing = false;
}

void MemoTextView::redoEdit()
{
    m_undoing = true;
    redo();
    const int steps = document()->availableUndoSteps();
    // The mirror of undoEdit: from 4, the first redo brings the count to 5, the pair's first
    // number, so the renumbering is redone too and the count ends at 6.
    if (std::any_of(m_chained.cbegin(), m_chained.cend(), [steps](auto c) { return c.first == steps; }))
        redo();
    m_undoing = false;
}

QMenu *MemoTextView::createMemoContextMenu(const QPoint &pos)
{
    // The toolkit's Undo and Redo would step the document alone and split an edit from the
    // renumbering it caused.
    QMenu *menu = createStandardContextMenu(pos);
    for (QAction *a : menu->actions()) {
        const bool isUndo = a->objectName() == QLatin1String("edit-undo");
        if (!isUndo && a->objectName() != QLatin1String("edit-redo"))
            continue;
        // Without cutting the toolkit's own connection, one click would step the document twice.
        disconnect(a, &QAction::triggered, nullptr, nullptr);
        connect(a, &QAction::triggered, this, isUndo ? &MemoTextView::undoEdit : &MemoTextView::redoEdit);
    }
    return menu;
}

void MemoTextView::contextMenuEvent(QContextMenuEvent *e)
{
    std::unique_ptr<QMenu> menu(createMemoContextMenu(e->pos()));
    menu->exec(e->globalPos());
}

void MemoTextView::forgetUndo()
{
    CaretTextView::forgetUndo();
    // The pairs are bare undo counts; kept past a cleared history, they would match unrelated
    // later steps.
    m_chained.clear();
}

void MemoTextView::keyPressEvent(QKeyEvent *e)
{
    std::optional<EditScope> scope;
    // The scope lasts until the function returns, so the textChanged raised by the edits below
    // sees a user edit. Undo and Redo go without it.
    if (!(e == QKeySequence::Undo || e == QKeySequence::Redo))
        scope.emplace(m_userEdit);
    if (composing()) {
        CaretTextView::keyPressEvent(e);
        return;
    }
    if (e == QKeySequence::Undo || e == QKeySequence::Redo) {
        if (e == QKeySequence::Undo)
            undoEdit();
        else
            redoEdit();
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        setTextCursor(MemoEditing::newline(textCursor()));
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier) {
        // An empty result means there was no marker to delete, and the key falls through to an
        // ordinary Backspace.
        if (const std::optional<QTextCursor> after = MemoEditing::deleteMarkerBackward(textCursor())) {
            setTextCursor(*after);
            e->accept();
            return;
        }
    }
    CaretTextView::keyPressEvent(e);
}

void MemoTextView::toggleTickOf(const QTextBlock &line)
{
    // Stale blocks, blocks of another document and lines that are not checklist lines are ignored.
    if (!line.isValid() || line.document() != document() || Memo::marker(line.text()).kind != Memo::Kind::check)
        return;
    // Only the tick character changes, so the text and the selection stay in place.
    const QTextCursor before = textCursor();
    MemoEditing::toggleTick(document(), line);
    QTextCursor again(document());
    again.setPosition(before.anchor());
    again.setPosition(before.position(), QTextCursor::KeepAnchor);
    // The selection is put back as it was, without onCursorMoved clamping it.
    m_clamping = true;
    setTextCursor(again);
    m_clamping = false;
    afterEdit();
}

void MemoTextView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Tested before focus is taken, so a press on a box ends here and the caret does not move.
        if (const QTextBlock hit = tickBoxAt(e->position()); hit.isValid()) {
            toggleTickOf(hit);
            e->accept();
            return;
        }
    }
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    CaretTextView::mousePressEvent(e);
}

void MemoTextView::focusInEvent(QFocusEvent *e)
{
    CaretTextView::focusInEvent(e);
    MemoFocus::shared().began(this);
    installMonitor();
}

void MemoTextView::focusOutEvent(QFocusEvent *e)
{
    CaretTextView::focusOutEvent(e);
    MemoFocus::shared().ended(this);
    removeMonitor();
}

void MemoTextView::hideEvent(QHideEvent *e)
{
    CaretTextView::hideEvent(e);
    removeMonitor();
    // The focus-out path may have done this already; both steps check first, so a repeat does
    // nothing.
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().ended(this);
}

void MemoTextView::installMonitor()
{
    if (m_monitor)
        return;
    // On the application object the filter sees events of other widgets too, which is how a press
    // outside the view is noticed.
    qApp->installEventFilter(this);
    m_monitor = true;
}

void MemoTextView::removeMonitor()
{
    if (!m_monitor)
        return;
    qApp->removeEventFilter(this);
    m_monitor = false;
}

bool MemoTextView::eventFilter(QObject *o, QEvent *e)
{
    if (m_monitor && e->type() == QEvent::MouseButtonPress && o->isWidgetType()) {
        auto *w = static_cast<QWidget *>(o);
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::LeftButton && w->window() == window() && hasFocus() &&
            w->property(focusEndProperty).toString() != memoID) {
            const QPoint g = me->globalPosition().toPoint();
            // Measured from the text's height, not the widget's, so blank space below the text
            // counts as outside. A 300-wide memo of one plain line gives 300 x 25, and 308 x 33
            // with the margin.
            const QRect mine = QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), int(heightFor(width()))))
                                   .adjusted(-4, -4, 4, 4);
            if (!MemoFocus::onPill(window(), g) && !mine.contains(g)) {
                QPointer<MemoTextView> self(this);
                // Deferred so that the press is delivered first; focus may have moved by then,
                // hence the second check.
                QTimer::singleShot(0, this, [self] {
                    if (self && self->hasFocus())
                        self->clearFocus();
                });
            }
        }
    }
    // The press is not consumed here and still reaches the widget under it.
    return CaretTextView::eventFilter(o, e);
}

void MemoTextView::resizeEvent(QResizeEvent *e)
{
    CaretTextView::resizeEvent(e);
    updateGeometry();
}

int MemoTextView::layoutPlaceholder(QTextLayout &tl, qreal width)
{
    // Wrapped like the memo's own lines, each in the plain line box.
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    tl.setTextOption(opt);
    const QFontMetricsF fm(Brand::nsFont(kMemoLook.bodySize, 400));
    const QString text = tl.text();
    const qreal avail = qMax<qreal>(1, width);
    int n = 0;
    tl.beginLayout();
    for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine(), ++n) {
        l.setLineWidth(avail);
        keepHangulWords(l, text, avail);
        // Centres the font's height in the line box and aligns baselines. With ascent 14 and
        // descent 4 the baseline lies (25.375 - 18) / 2 + 14 = 17.6875 below the box top; a line
        // whose own ascent is 16, say from a fallback font, starts at 1.6875.
        l.setPosition(QPointF(0, n * kMemoLook.plainLine + (kMemoLook.plainLine - (fm.ascent() + fm.descent())) / 2 + fm.ascent() - l.ascent()));
    }
    tl.endLayout();
    return qMax(1, n);
}

qreal MemoTextView::heightFor(int w) const
{
    if (w > 0 && document()->isEmpty() && !m_placeholder.isEmpty()) {
        // An empty memo is as tall as its placeholder, so a narrow panel shows all of it.
        QTextLayout tl(m_placeholder, Brand::nsFont(kMemoLook.bodySize, 400));
        return layoutPlaceholder(tl, w) * kMemoLook.plainLine;
    }
    if (w <= 0 || document()->isEmpty())
        return kMemoLook.plainLine;
    QTextDocument *doc = document();
    // Setting the width lays the document out again, so differences of up to half a pixel are let
    // be.
    if (qAbs(doc->textWidth() - w) > 0.5)
        doc->setTextWidth(w);
    return qMax(kMemoLook.plainLine, std::ceil(m_layout->documentSize().height()));
}

QSize MemoTextView::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, int(std::ceil(heightFor(w))));
}

QSize MemoTextView::minimumSizeHint() const
{
    return QSize(50, int(kMemoLook.plainLine));
}

void MemoTextView::paintEvent(QPaintEvent *e)
{
    CaretTextView::paintEvent(e);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (document()->isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            QTextLayout tl(m_placeholder, Brand::nsFont(kMemoLook.bodySize, 400));
            // The same layout heightFor measures with, so the painted lines fit the height asked
            // for.
            layoutPlaceholder(tl, viewport()->width());
            p.setPen(kMemoLook.dimInk);
            tl.draw(&p, QPointF(0, 0));
        }
        return;
    }
    paintMarks(p, e->rect());
}

} // namespace varno::text
