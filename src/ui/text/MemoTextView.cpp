#include "ui/text/MemoTextView.h"

#include "ui/kit/Shapes.h"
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

namespace text {

namespace {

// Fixed colours of the memo view (the palette's values, whatever the palette does later).
const QColor kInk(0x14, 0x13, 0x0F);
const QColor kDimInk(0xA9, 0xA2, 0x94);
const QColor kMarker(0x8E, 0x86, 0x77);
const QColor kTick(0xFC, 0xFB, 0xF9); // the window colour, on a ticked box
constexpr qreal kGutter = 25;
constexpr qreal kPlainLine = 25.375;
constexpr qreal kBodySize = 14.5;
constexpr qreal kBadgeFirst = 17, kBadgeOther = 27;

// The marks drawn in the gutter, relative to a line's box.
struct GutterLook {
    qreal hitRight = 21;        // clicks left of this may tick a box
    qreal hitSlop = 4;
    qreal boxTop = 5, boxSide = 16, boxRadius = 4.5;
    qreal boxStroke = 1.3, boxInset = 0.65, boxOpacity = 0.32;
    qreal tickWidth = 1.7;
    qreal numberRight = 16;     // numbers end here
    qreal bulletLeft = 5.5, bulletSide = 5;
    qreal badgeAbove = 19, badgeText = 16, badgeTick = 1.4, badgeSize = 11;
};
constexpr GutterLook kGutterLook;

QTextCharFormat lineFormat(Memo::Kind k, bool checked)
{
    const MemoLineStyle &st = memoStyle(k);
    QTextCharFormat f;
    f.setFont(Brand::nsFont(st.size, st.step), QTextCharFormat::FontPropertiesAll);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(st.size * -0.008);
    f.setForeground(checked ? kDimInk : kInk);
    // The strike of a ticked line is painted (paintStrike): a text strike takes the text colour.
    return f;
}

const QTextCharFormat &cachedLineFormat(Memo::Kind k, bool checked)
{
    // One set per (kind, tick) for the process, like the attribute cache of the toolkit views.
    static QHash<int, QTextCharFormat> cache;
    const int key = MemoStyler::stateOf(k, checked);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, lineFormat(k, checked));
    return it.value();
}

const QTextCharFormat &hiddenFormat()
{
    static const QTextCharFormat f = [] {
        QTextCharFormat h;
        QFont tiny = QFont(QStringLiteral("DejaVu Sans"));
        tiny.setPointSizeF(0.1);
        h.setFont(tiny, QTextCharFormat::FontPropertiesAll);
        h.setForeground(Qt::transparent);
        h.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        h.setFontLetterSpacing(0);
        return h;
    }();
    return f;
}

QString continuation(Memo::Kind k)
{
    switch (k) {
    case Memo::Kind::check: return QStringLiteral("- [ ] ");
    case Memo::Kind::bullet: return QStringLiteral("- ");
    case Memo::Kind::num: return QStringLiteral("1. ");
    default: return {};
    }
}

QString markerFor(Memo::Kind k)
{
    switch (k) {
    case Memo::Kind::check: return QStringLiteral("- [ ] ");
    case Memo::Kind::bullet: return QStringLiteral("- ");
    case Memo::Kind::num: return QStringLiteral("1. ");
    case Memo::Kind::h1: return QStringLiteral("# ");
    case Memo::Kind::h2: return QStringLiteral("## ");
    case Memo::Kind::h3: return QStringLiteral("### ");
    default: return {};
    }
}

bool blank(QStringView s)
{
    for (QChar c : s)
        if (!(c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space))
            return false;
    return true;
}

} // namespace

const MemoLineStyle &memoStyle(Memo::Kind k)
{
    static const MemoLineStyle text{kBodySize, 400, kPlainLine, 0, 0};
    static const MemoLineStyle check{kBodySize, 400, kPlainLine, 2, kGutter};
    static const MemoLineStyle bullet{kBodySize, 400, kPlainLine, 0, kGutter};
    static const MemoLineStyle h1{20, 600, 28, 14, 0};
    static const MemoLineStyle h2{17, 600, 24.65, 10, 0};
    static const MemoLineStyle h3{15, 600, 24, 6, 0};
    switch (k) {
    case Memo::Kind::check: return check;
    case Memo::Kind::bullet:
    case Memo::Kind::num: return bullet;
    case Memo::Kind::h1: return h1;
    case Memo::Kind::h2: return h2;
    case Memo::Kind::h3: return h3;
    default: return text;
    }
}

MemoStyler::MemoStyler(QTextDocument *doc) : QSyntaxHighlighter(doc) {}

void MemoStyler::highlightBlock(const QString &line)
{
    ++styledBlocks;
    const Memo::Marker m = Memo::marker(line);
    setCurrentBlockState(stateOf(m.kind, m.checked));
    const int len = int(line.size());
    if (len > m.length)
        setFormat(int(m.length), len - int(m.length), cachedLineFormat(m.kind, m.checked));
    if (m.length > 0)
        setFormat(0, int(m.length), hiddenFormat());
}

MemoTextView::MemoTextView(QWidget *parent) : CaretTextView(parent)
{
    // The styler must meet an empty document, so it styles every later change at once.
    m_styler = new MemoStyler(document());
    m_layout = new LineBoxLayout(document(), [this](const QTextBlock &b) { return metricsFor(b); });
    document()->setDocumentLayout(m_layout);
    document()->setDefaultFont(Brand::nsFont(kBodySize, 400));
    setFont(Brand::nsFont(kBodySize, 400));
    document()->setUndoRedoEnabled(true);
    setFocusPolicy(Qt::TabFocus); // clicks take focus ourselves, so a tick does not
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setInsertionPointColor(kInk);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    resize(300, 30);

    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_inEdit || m_programmatic)
            return;
        // Undo and redo restore text exactly: no shortcut or renumbering runs on them.
        if (userEditing())
            afterEdit();
        else
            updateBadge();
        Q_EMIT edited();
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        // A new step on top drops the redo branch, and with it the chaining of steps up there.
        const int steps = document()->availableUndoSteps();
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

MemoTextView::~MemoTextView()
{
    removeMonitor();
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().ended(this);
}

void MemoTextView::setPlaceholder(const QString &p)
{
    if (p == m_placeholder)
        return;
    // The painted placeholder names an unnamed memo for assistive technology.
    if (accessibleName().isEmpty() || accessibleName() == m_placeholder)
        setAccessibleName(p);
    m_placeholder = p;
    updateGeometry();
    viewport()->update();
}

BlockMetrics MemoTextView::metricsFor(const QTextBlock &b) const
{
    const int state = b.userState();
    const Memo::Kind k = MemoStyler::kindOfState(state);
    const MemoLineStyle &st = memoStyle(k);
    const bool first = b.blockNumber() == 0;
    const bool badge = b.blockNumber() == m_badgeBlock;
    BlockMetrics m;
    m.lineHeight = st.lineHeight;
    m.indent = st.indent;
    m.spaceBefore = badge ? st.spaceBefore + (first ? kBadgeFirst : kBadgeOther) : (first ? 0 : st.spaceBefore);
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
    const QRectF r = m_layout->lineBox(b, 0);
    return r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value())
        .adjusted(-m_layout->metricsOf(b).indent, 0, 0, 0);
}

void MemoTextView::replaceRange(int from, int len, const QString &with)
{
    // Every follow-up edit is an edit block of its own: joined to a keystroke, the next keystroke
    // could merge into a closed group and leave the undo history with stale ranges.
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(from);
    c.setPosition(from + len, QTextCursor::KeepAnchor);
    c.insertText(with);
    c.endEditBlock();
}

void MemoTextView::restyle()
{
    if (hasMarkedText())
        return;
    // Restyling reports a contents change to the widget; it is no edit of the user's.
    const bool was = m_inEdit;
    m_inEdit = true;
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
    // The badge stands above the first checklist line while some item has text.
    int first = -1;
    Memo::Progress prog;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const int state = b.userState();
        if (MemoStyler::kindOfState(state) != Memo::Kind::check)
            continue;
        if (first < 0)
            first = b.blockNumber();
        const QString t = b.text();
        if (!blank(QStringView(t).mid(Memo::marker(t).length))) {
            ++prog.total;
            if (MemoStyler::checkedOfState(state))
                ++prog.done;
        }
    }
    m_progress = prog;
    const int badge = prog.total > 0 ? first : -1;
    if (badge == m_badgeBlock)
        return;
    const int old = m_badgeBlock;
    m_badgeBlock = badge;
    if (old >= 0)
        m_layout->refreshBlock(document()->findBlockByNumber(old));
    if (badge >= 0)
        m_layout->refreshBlock(document()->findBlockByNumber(badge));
}

void MemoTextView::afterEdit()
{
    if (hasMarkedText() || m_inEdit)
        return;
    m_inEdit = true;
    convertShortcut();
    renumber();
    updateBadge();
    m_inEdit = false;
    updateGeometry();
    const Memo::Kind k = caretMarker().kind;
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().setKind(k);
    viewport()->update();
}

void MemoTextView::convertShortcut()
{
    const QTextBlock b = textCursor().block();
    const QString t = b.text();
    for (const char *prefix : {"[] ", "[ ] ", "- [] "}) {
        const QString p = QString::fromLatin1(prefix);
        if (t.startsWith(p)) {
            replaceRange(b.position(), int(p.size()), QStringLiteral("- [ ] "));
            return;
        }
    }
}

void MemoTextView::renumber()
{
    if (m_undoing)
        return;
    struct Rep { int pos, len; QString text; };
    QList<Rep> reps;
    int n = 0;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (MemoStyler::kindOfState(b.userState()) != Memo::Kind::num) {
            n = 0;
            continue;
        }
        ++n;
        const QString t = b.text();
        const Memo::Marker m = Memo::marker(t);
        const QString want = QString::number(n) + QStringLiteral(". ");
        if (QStringView(t).left(m.length) != want)
            reps.push_back({b.position(), int(m.length), want});
    }
    if (reps.isEmpty())
        return;
    const QTextCursor sel = textCursor();
    int pos = sel.position(), anchor = sel.anchor();
    for (const Rep &r : reps) {
        const int d = int(r.text.size()) - r.len;
        if (r.pos < pos) pos += d;
        if (r.pos < anchor) anchor += d;
    }
    // An undo step of its own (see replaceRange), chained to the edit that caused it so that
    // Undo and Redo take both at once.
    const int before = document()->availableUndoSteps();
    QTextCursor c(document());
    c.beginEditBlock();
    for (auto it = reps.crbegin(); it != reps.crend(); ++it) {
        c.setPosition(it->pos);
        c.setPosition(it->pos + it->len, QTextCursor::KeepAnchor);
        c.insertText(it->text);
    }
    c.endEditBlock();
    if (before > 0)
        m_chained.push_back({before, document()->availableUndoSteps()});
    QTextCursor restored(document());
    restored.setPosition(qBound(0, anchor, document()->characterCount() - 1));
    restored.setPosition(qBound(0, pos, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

void MemoTextView::insertNewline()
{
    QTextCursor c = textCursor();
    const QTextBlock b = document()->findBlock(c.selectionStart());
    const QString t = b.text();
    const Memo::Marker m = Memo::marker(t);
    if (m.kind == Memo::Kind::check || m.kind == Memo::Kind::bullet || m.kind == Memo::Kind::num) {
        if (t.size() > m.length) {
            c.insertText(QStringLiteral("\n") + continuation(m.kind));
            setTextCursor(c);
        } else {
            // An empty item ends the list.
            replaceRange(b.position(), int(m.length), QString());
            QTextCursor at(document());
            at.setPosition(b.position());
            setTextCursor(at);
        }
        return;
    }
    c.insertText(QStringLiteral("\n"));
    setTextCursor(c);
}

bool MemoTextView::deleteMarkerBackward()
{
    const QTextCursor c = textCursor();
    if (c.hasSelection())
        return false;
    const QTextBlock b = c.block();
    const Memo::Marker m = Memo::marker(b.text());
    if (m.length == 0 || c.position() != b.position() + m.length)
        return false;
    replaceRange(b.position(), int(m.length), QString());
    QTextCursor at(document());
    at.setPosition(b.position());
    setTextCursor(at);
    return true;
}

void MemoTextView::toggleKind(Memo::Kind kind)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    unmarkText();
    const QTextCursor c = textCursor();
    const QTextBlock b = c.block();
    const Memo::Marker m = Memo::marker(b.text());
    const QString fresh = (kind == m.kind || kind == Memo::Kind::text) ? QString() : markerFor(kind);
    const int caret = c.position();
    replaceRange(b.position(), int(m.length), fresh);
    QTextCursor at(document());
    at.setPosition(qMax(b.position() + int(fresh.size()), caret + int(fresh.size()) - int(m.length)));
    setTextCursor(at);
    afterEdit();
}

QTextCursor MemoTextView::clamp(const QTextCursor &proposed, int oldPos, int oldAnchor) const
{
    if (hasMarkedText())
        return proposed;
    const int start = proposed.selectionStart(), end = proposed.selectionEnd();
    const QTextBlock b = document()->findBlock(start);
    const qsizetype m = Memo::marker(b.text()).length;
    if (m == 0)
        return proposed;
    const int lineStart = b.position();
    const int body = lineStart + int(m);
    if (start < lineStart || start >= body)
        return proposed;
    QTextCursor out(proposed);
    if (start == end) {
        const bool cameFromBody = oldPos == oldAnchor && oldPos == body;
        out.setPosition(lineStart >= 1 && cameFromBody ? lineStart - 1 : body);
        return out;
    }
    // A selection starting in the marker starts at the text instead.
    if (proposed.anchor() <= proposed.position()) {
        out.setPosition(body);
        out.setPosition(qMax(body, end), QTextCursor::KeepAnchor);
    } else {
        out.setPosition(qMax(body, end));
        out.setPosition(body, QTextCursor::KeepAnchor);
    }
    return out;
}

void MemoTextView::onCursorMoved()
{
    if (m_clamping)
        return;
    const QTextCursor cur = textCursor();
    const QTextCursor c = clamp(cur, m_prevPos, m_prevAnchor);
    if (c.position() != cur.position() || c.anchor() != cur.anchor()) {
        m_clamping = true;
        setTextCursor(c);
        m_clamping = false;
    }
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
    m_chained.clear();
}

void MemoTextView::keyPressEvent(QKeyEvent *e)
{
    std::optional<EditScope> scope;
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
        insertNewline();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Backspace && e->modifiers() == Qt::NoModifier && deleteMarkerBackward()) {
        e->accept();
        return;
    }
    CaretTextView::keyPressEvent(e);
}

void MemoTextView::mousePressEvent(QMouseEvent *e)
{
    const QPointF pt = e->position();
    const GutterLook &g = kGutterLook;
    if (e->button() == Qt::LeftButton && pt.x() < g.hitRight) {
        QTextBlock hit;
        for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
            if (MemoStyler::kindOfState(b.userState()) != Memo::Kind::check)
                continue;
            const QRectF box = lineBoxOf(b);
            if (box.top() > pt.y() + 30)
                break;
            const QRectF area = QRectF(box.x(), box.y() + g.boxTop, g.boxSide, g.boxSide)
                                    .adjusted(-g.hitSlop, -g.hitSlop, g.hitSlop, g.hitSlop);
            if (area.contains(pt))
                hit = b;
        }
        if (hit.isValid()) {
            // Only the tick character changes, so the text and the selection stay in place.
            const QString t = hit.text();
            const Memo::Marker m = Memo::marker(t);
            const QTextCursor before = textCursor();
            replaceRange(hit.position() + 3, 1, m.checked ? QStringLiteral(" ") : QStringLiteral("x"));
            QTextCursor again(document());
            again.setPosition(before.anchor());
            again.setPosition(before.position(), QTextCursor::KeepAnchor);
            m_clamping = true;
            setTextCursor(again);
            m_clamping = false;
            afterEdit();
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
    if (MemoFocus::shared().editor() == this)
        MemoFocus::shared().ended(this);
}

void MemoTextView::installMonitor()
{
    if (m_monitor)
        return;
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
            const QRect mine = QRect(mapToGlobal(QPoint(0, 0)), QSize(width(), int(heightFor(width()))))
                                   .adjusted(-4, -4, 4, 4);
            if (!MemoFocus::shared().onPill(window(), g) && !mine.contains(g)) {
                QPointer<MemoTextView> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self && self->hasFocus())
                        self->clearFocus();
                });
            }
        }
    }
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
    const QFontMetricsF fm(Brand::nsFont(kBodySize, 400));
    const QString text = tl.text();
    const qreal avail = qMax<qreal>(1, width);
    int n = 0;
    tl.beginLayout();
    for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine(), ++n) {
        l.setLineWidth(avail);
        keepHangulWords(l, text, avail);
        l.setPosition(QPointF(0, n * kPlainLine + (kPlainLine - (fm.ascent() + fm.descent())) / 2 + fm.ascent() - l.ascent()));
    }
    tl.endLayout();
    return qMax(1, n);
}

qreal MemoTextView::heightFor(int w) const
{
    if (w > 0 && document()->isEmpty() && !m_placeholder.isEmpty()) {
        // An empty memo is as tall as its placeholder, so a narrow panel shows all of it.
        QTextLayout tl(m_placeholder, Brand::nsFont(kBodySize, 400));
        return layoutPlaceholder(tl, w) * kPlainLine;
    }
    if (w <= 0 || document()->isEmpty())
        return kPlainLine;
    QTextDocument *doc = document();
    if (qAbs(doc->textWidth() - w) > 0.5)
        doc->setTextWidth(w);
    return qMax(kPlainLine, std::ceil(m_layout->documentSize().height()));
}

QSize MemoTextView::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, int(std::ceil(heightFor(w))));
}

QSize MemoTextView::minimumSizeHint() const
{
    return QSize(50, int(kPlainLine));
}

void MemoTextView::paintEvent(QPaintEvent *e)
{
    CaretTextView::paintEvent(e);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (document()->isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            QTextLayout tl(m_placeholder, Brand::nsFont(kBodySize, 400));
            layoutPlaceholder(tl, viewport()->width());
            p.setPen(kDimInk);
            tl.draw(&p, QPointF(0, 0));
        }
        return;
    }
    paintMarks(p, e->rect());
}

void MemoTextView::paintStrike(QPainter &p, const QTextBlock &b) const
{
    // Ink at 30 % across the item's text on each of its lines, at the font's strike position.
    const QTextLayout *tl = b.layout();
    const QString t = b.text();
    const int from = Memo::marker(t).length;
    const MemoLineStyle &st = memoStyle(Memo::Kind::check);
    const QFontMetricsF fm(Brand::nsFont(st.size, st.step));
    const QPointF origin = tl->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.save();
    p.setPen(QPen(T::alpha(kInk, 0.3), qMax<qreal>(1, fm.lineWidth())));
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine l = tl->lineAt(i);
        const int start = qMax(l.textStart(), from);
        int end = l.textStart() + l.textLength();
        while (end > start && t.at(end - 1).isSpace())
            --end;
        if (end <= start)
            continue;
        const qreal y = std::floor(origin.y() + l.y() + l.ascent() - fm.strikeOutPos()) + 0.5 - origin.y(); // crisp
        p.drawLine(origin + QPointF(l.cursorToX(start), y), origin + QPointF(l.cursorToX(end), y));
    }
    p.restore();
}

void MemoTextView::paintMarks(QPainter &p, const QRect &dirty)
{
    const GutterLook &g = kGutterLook;
    const QRectF area = QRectF(dirty).adjusted(0, -27, 0, 27);
    int counter = 0;
    bool badgeDone = false;
    const QColor accent = T::accent();
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const int state = b.userState();
        const Memo::Kind k = MemoStyler::kindOfState(state);
        counter = k == Memo::Kind::num ? counter + 1 : 0;
        const QRectF box = lineBoxOf(b);
        if (box.y() - 15 - 12 > dirty.bottom())
            break;
        if (k == Memo::Kind::check && !badgeDone) {
            badgeDone = true;
            if (b.blockNumber() == m_badgeBlock && b.blockNumber() != 0) {
                // Count as the model does.
                const auto prog = &m_progress;
                if (prog->total > 0) {
                    const QPointF pt(box.x(), box.y() - g.badgeAbove);
                    p.save();
                    QPen pen(kDimInk, g.badgeTick, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                    p.setPen(pen);
                    QPainterPath tick;
                    tick.moveTo(pt + QPointF(0.909, 7.589));
                    tick.lineTo(pt + QPointF(3.636, 10.167));
                    tick.lineTo(pt + QPointF(9.091, 4.567));
                    p.drawPath(tick);
                    QFont f = Brand::nsFont(g.badgeSize, 400);
                    p.setFont(f);
                    const QString s = QString::number(prog->done) + QStringLiteral(" / ") + QString::number(prog->total);
                    p.drawText(QRectF(pt.x() + g.badgeText, pt.y(), 80, 14), Qt::AlignLeft | Qt::AlignTop, s);
                    p.restore();
                }
            }
        }
        if (!box.intersects(area) && !(box.bottom() >= area.top() && box.top() <= area.bottom()))
            continue;
        const qreal h = box.height();
        switch (k) {
        case Memo::Kind::num: {
            QFont f = Brand::nsFont(kBodySize, 400);
            p.setFont(f);
            p.setPen(kMarker);
            const QString s = QString::number(counter) + QLatin1Char('.');
            const qreal w = QFontMetricsF(f).horizontalAdvance(s);
            p.drawText(QRectF(box.x() + g.numberRight - w, box.y(), w + 2, h), Qt::AlignLeft | Qt::AlignVCenter, s);
            break;
        }
        case Memo::Kind::bullet:
            p.setPen(Qt::NoPen);
            p.setBrush(kMarker);
            p.drawEllipse(QRectF(box.x() + g.bulletLeft, box.center().y() - g.bulletSide / 2, g.bulletSide, g.bulletSide));
            break;
        case Memo::Kind::check: {
            const QRectF sq(box.x(), box.y() + g.boxTop, g.boxSide, g.boxSide);
            if (MemoStyler::checkedOfState(state)) {
                QPainterPath path;
                path.addRoundedRect(sq, g.boxRadius, g.boxRadius);
                p.fillPath(path, accent);
                QPen pen(kTick, g.tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                QPainterPath tick;
                const QPointF o = sq.topLeft();
                tick.moveTo(o + QPointF(3.5 + 1, 4.5 + 3.6));
                tick.lineTo(o + QPointF(3.5 + 3.4, 4.5 + 5.8));
                tick.lineTo(o + QPointF(3.5 + 8, 4.5 + 1.2));
                p.drawPath(tick);
                paintStrike(p, b);
            } else {
                QPainterPath path;
                const qreal in = g.boxInset;
                path.addRoundedRect(sq.adjusted(in, in, -in, -in), g.boxRadius, g.boxRadius);
                p.setPen(QPen(T::alpha(kInk, g.boxOpacity), g.boxStroke));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            }
            break;
        }
        default:
            break;
        }
        // Hint on an item or heading that holds only its marker.
        if (k == Memo::Kind::check || k == Memo::Kind::h1 || k == Memo::Kind::h2 || k == Memo::Kind::h3) {
            const QString t = b.text();
            if (t.size() == Memo::marker(t).length) {
                const MemoLineStyle &st = memoStyle(k);
                const QString hint = k == Memo::Kind::check ? QStringLiteral("할 일") : QStringLiteral("제목");
                const qreal x = box.x() + (k == Memo::Kind::check ? kGutter : 0);
                p.setFont(Brand::nsFont(st.size, st.step));
                p.setPen(kDimInk);
                p.drawText(QRectF(x, box.y(), qMax(box.width() - x, 10.0), h), Qt::AlignLeft | Qt::AlignVCenter, hint);
            }
        }
    }
}

} // namespace text
