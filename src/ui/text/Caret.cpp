#include "ui/text/Caret.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/text/PendingEdits.h"

#include "ui/text/LineBoxLayout.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace varno::text {

namespace {
qreal roundHalfAway(qreal v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}
// How long after an editor's own commit the engine's resend of the syllable is still expected.
constexpr qint64 kResendMs = 1500;
} // namespace

bool compositionKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

QString documentText(const QTextDocument *doc)
{
    // toPlainText would turn no-break spaces into spaces and line separators into line feeds;
    // in a plain document the raw text's paragraph separators are exactly the block breaks.
    QString t = doc->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

QString asDocumentText(const QString &s)
{
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QChar::ParagraphSeparator))
        return s;
    QString t = s;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

bool isComposing(const QWidget *w)
{
    if (auto *v = qobject_cast<const CaretTextView *>(w))
        return v->composing();
    if (auto *f = qobject_cast<const RuledField *>(w))
        return f->composing();
    return false;
}

QRectF caretGeometry(qreal x, qreal baseline, qreal size)
{
    return QRectF(std::floor(x + 1), roundHalfAway(baseline - 0.9 * size), 1.5, roundHalfAway(1.1 * size));
}

CaretPainter::CaretPainter(QWidget *target, std::function<bool()> active, std::function<Spot()> locate)
    : QObject(target), m_target(target), m_active(std::move(active)), m_locate(std::move(locate))
{
    m_timer.setInterval(blinkMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CaretPainter::tick);
}

std::optional<QRectF> CaretPainter::rect() const
{
    const Spot s = m_locate ? m_locate() : Spot{};
    if (!s.valid)
        return std::nullopt;
    return caretGeometry(s.x, s.baseline, s.size);
}

void CaretPainter::invalidate(const QRectF &r)
{
    if (m_target && !r.isNull())
        m_target->update(r.adjusted(-2, -2, 2, 2).toAlignedRect());
}

void CaretPainter::poke()
{
    m_on = true;
    const bool active = m_active && m_active();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (!active || flash == 0)
        m_timer.stop();
    else
        m_timer.start(); // restarts the phase: solid for a full period after each change
    invalidate(m_last);
    if (auto r = rect())
        invalidate(*r);
}

void CaretPainter::stop()
{
    m_timer.stop();
    invalidate(m_last);
    if (auto r = rect())
        invalidate(*r);
}

void CaretPainter::tick()
{
    if (m_active && m_active()) {
        m_on = !m_on;
        invalidate(m_last);
    } else {
        m_timer.stop();
        m_on = true;
    }
}

void CaretPainter::draw(QPainter &p, QPointF offset)
{
    if (!m_on || !(m_active && m_active()))
        return;
    auto r = rect();
    if (!r)
        return;
    m_last = *r;
    p.fillRect(r->translated(offset), color);
}

CaretTextView::CaretTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(0);
    setAttribute(Qt::WA_InputMethodEnabled);
    document()->setDocumentMargin(0);
    m_painter = new CaretPainter(
        viewport(), [this] { return caretActive(); }, [this] { return caretSpot(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { m_painter->poke(); });
    connect(this, &QTextEdit::selectionChanged, this, [this] { m_painter->poke(); });
    connect(this, &QTextEdit::textChanged, this, [this] {
        // Before anyone else hears of the change: listeners meet only the kept form.
        if (!m_programmatic)
            keepForm();
        m_painter->poke();
    });
    PendingEdits::watch(this, [this] { flushPendingEdit(); });
    // Inside a popover, Escape is the editor's only where it has a use for it; otherwise what it
    // holds is handed over and the popover closes.
    kit::OverlayLayer::setFieldEscape(this, {[this] { return !composing() && ownsEscape(); },
                                             [this] { flushPendingEdit(); }});
}

void CaretTextView::setBareLook(const QFont &font, const QColor &color)
{
    document()->setDefaultFont(font);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CaretTextView::setInsertionPointColor(const QColor &c)
{
    m_painter->color = c.isValid() ? c : T::ink();
    m_painter->poke();
}

QString CaretTextView::markedText() const
{
    const QTextBlock b = textCursor().block();
    return b.isValid() && b.layout() ? b.layout()->preeditAreaText() : QString();
}

bool ImeResend::drops(const QInputMethodEvent *e, bool composing)
{
    if (m_text.isEmpty() || (e->preeditString().isEmpty() && e->commitString().isEmpty()))
        return false;
    // Only the engine's bare resend of the syllable is dropped.
    const bool resend = !composing && e->preeditString().isEmpty() && e->replacementLength() == 0 &&
                        e->commitString() == m_text && m_age.elapsed() < kResendMs;
    m_text.clear();
    return resend;
}

void CaretTextView::unmarkText()
{
    const QString marked = markedText();
    if (marked.isEmpty())
        return;
    // Committed here, synchronously, so the command that follows sees it. Asking the input method
    // to commit instead types it twice under an engine that also commits what it holds when it
    // is reset (the Hangul one does, some time later): that second copy is dropped on arrival.
    QInputMethodEvent done;
    done.setCommitString(marked);
    inputMethodEvent(&done);
    m_resend.expect(marked);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
}

void CaretTextView::forgetUndo()
{
    // Dropping the history is the only way to keep a programmatic text out of Undo.
    const bool was = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(was);
}

void CaretTextView::setPlainTextQuietly(const QString &s)
{
    m_programmatic = true;
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(s);
    c.endEditBlock();
    m_programmatic = false;
    forgetUndo();
}

void CaretTextView::replaceQuietly(int at, int removed, const QString &inserted)
{
    replaceRange(at, removed, inserted, false);
}

void CaretTextView::replaceRange(int at, int removed, const QString &inserted, bool joinUndo)
{
    // Where the caret and the anchor go: a place before the change or at its start stays (text
    // arriving at the caret goes after it), one past it moves with the text, one inside the
    // words replaced goes after the words that replaced them (never glued in front of them).
    const int delta = int(inserted.size()) - removed;
    auto moved = [&](int p) { return p <= at ? p : p >= at + removed ? p + delta : at + int(inserted.size()); };
    const QTextCursor was = textCursor();
    const int pos = moved(was.position()), anchor = moved(was.anchor());
    const bool wasProgrammatic = m_programmatic;
    m_programmatic = true;
    QTextCursor c(document());
    if (joinUndo)
        c.joinPreviousEditBlock();
    else
        c.beginEditBlock();
    c.setPosition(at);
    c.setPosition(at + removed, QTextCursor::KeepAnchor);
    c.insertText(inserted);
    c.endEditBlock();
    QTextCursor now(document());
    now.setPosition(anchor);
    now.setPosition(pos, QTextCursor::KeepAnchor);
    setTextCursor(now);
    m_programmatic = wasProgrammatic;
    if (!joinUndo)
        forgetUndo();
}

void CaretTextView::keepForm()
{
    const QString doc = documentText(document());
    const QString kept = keptForm(doc);
    if (kept == doc)
        return;
    // Only the stretch that differs is replaced, so the caret keeps its place in the rest.
    const qsizetype n = std::min(doc.size(), kept.size());
    qsizetype from = 0, tail = 0;
    while (from < n && doc.at(from) == kept.at(from))
        ++from;
    while (tail < n - from && doc.at(doc.size() - 1 - tail) == kept.at(kept.size() - 1 - tail))
        ++tail;
    replaceRange(int(from), int(doc.size() - from - tail), kept.mid(from, kept.size() - from - tail), true);
}

namespace {
// `e` without the characters it takes out and puts back at either end: the same text, and a
// caret in what it leaves alone keeps its place.
TextEdit trimmed(const QString &doc, TextEdit e)
{
    qsizetype head = 0;
    while (head < e.removed && head < e.inserted.size() && doc.at(e.at + head) == e.inserted.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < e.removed - head && tail < e.inserted.size() - head
           && doc.at(e.at + e.removed - 1 - tail) == e.inserted.at(e.inserted.size() - 1 - tail))
        ++tail;
    return TextEdit{e.at + head, e.removed - head - tail, e.inserted.mid(head, e.inserted.size() - head - tail)};
}

// An insertion slid right through equal characters until it stands at `caret`, if it can.
std::optional<TextEdit> slidTo(const QString &doc, TextEdit e, int caret)
{
    if (e.removed != 0 || e.inserted.isEmpty())
        return std::nullopt;
    while (e.at < caret && doc.at(e.at) == e.inserted.front()) {
        e.inserted = e.inserted.mid(1) + doc.at(e.at);
        ++e.at;
    }
    if (e.at != caret)
        return std::nullopt;
    return e;
}
} // namespace

void CaretTextView::mergeQuietly(const QList<TextEdit> &edits)
{
    // The caret stays after the person's own words, so their next word follows them, whatever
    // arrived behind. Text from elsewhere that comes to stand right at a caret after a space or
    // a line break goes after the caret, apart from it: the next key neither glues to its front
    // nor follows it, and the person's consecutive words stay together.
    for (qsizetype i = edits.size() - 1; i >= 0; --i) {
        const QString doc = documentText(document());
        const TextEdit e = trimmed(doc, edits.at(i));
        if (e.isEmpty())
            continue;
        const QTextCursor cur = textCursor();
        const int caret = cur.position();
        std::optional<TextEdit> here;
        if (!cur.hasSelection() && caret > 0 && doc.at(caret - 1).isSpace())
            here = slidTo(doc, e, caret);
        if (!here) {
            replaceQuietly(int(e.at), int(e.removed), e.inserted);
            continue;
        }
        // After a line break, text arriving as a line of its own stays one; else a space.
        const bool ownLine = doc.at(caret - 1) == u'\n' && (caret == doc.size() || doc.at(caret) == u'\n');
        const QString gap = here->inserted.front().isSpace() ? QString()
                            : ownLine                        ? QStringLiteral("\n")
                                                             : QStringLiteral(" ");
        replaceQuietly(caret, 0, gap + here->inserted);
    }
}

qreal CaretTextView::typingSize() const
{
    const qreal pt = textCursor().charFormat().fontPointSize() > 0 ? textCursor().charFormat().fontPointSize()
                                                                    : document()->defaultFont().pointSizeF();
    const qreal design = pt > 0 ? pt / Brand::toPointSize(1) : 0;
    return design > 1 ? design : 13;
}

bool CaretTextView::caretActive() const
{
    return hasFocus() && window() && window()->isActiveWindow() && !textCursor().hasSelection();
}

CaretPainter::Spot CaretTextView::caretSpot() const
{
    CaretPainter::Spot s;
    const QTextCursor cur = textCursor();
    const QTextBlock b = cur.block();
    auto *lay = qobject_cast<LineBoxLayout *>(document()->documentLayout());
    if (!b.isValid() || !b.layout() || !lay)
        return s;
    QTextLayout *tl = b.layout();
    if (tl->lineCount() == 0)
        return s;
    int rel = cur.position() - b.position();
    const int pre = tl->preeditAreaPosition();
    const QString preText = tl->preeditAreaText();
    if (!preText.isEmpty() && rel >= pre) {
        // The composition sits at the caret; stand after what is being composed.
        rel += preText.size();
    }
    // A block's layout holds no text of its own: the block's text plus any composition.
    const int textLen = b.length() - 1 + int(preText.size());
    QTextLine line = tl->lineForTextPosition(qMin(rel, textLen));
    if (!line.isValid())
        line = tl->lineAt(tl->lineCount() - 1);
    // Size: the character before the caret, unless the caret starts a wrapped line.
    int ref = rel > 0 ? rel - 1 : 0;
    if (rel > 0) {
        const QTextLine prevLine = tl->lineForTextPosition(rel - 1);
        if (prevLine.isValid() && prevLine.lineNumber() != line.lineNumber())
            ref = rel;
    }
    // Font size of the reference character as styled; tiny (hidden) text does not count.
    qreal design = 0;
    const auto formats = tl->formats();
    for (const auto &r : formats) {
        if (ref >= r.start && ref < r.start + r.length && r.format.hasProperty(QTextFormat::FontPointSize))
            design = r.format.fontPointSize() / Brand::toPointSize(1);
    }
    if (design <= 1)
        design = typingSize();
    const QPointF origin = tl->position();
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    s.x = origin.x() + line.cursorToX(qMin(rel, textLen)) - scroll.x();
    s.baseline = origin.y() + line.y() + line.ascent() - scroll.y();
    s.size = design > 1 ? design : 13;
    s.valid = true;
    return s;
}

void CaretTextView::paintEvent(QPaintEvent *e)
{
    QTextEdit::paintEvent(e);
    QPainter p(viewport());
    m_painter->draw(p);
}

void CaretTextView::focusInEvent(QFocusEvent *e)
{
    QTextEdit::focusInEvent(e);
    m_painter->poke();
}

void CaretTextView::focusOutEvent(QFocusEvent *e)
{
    QTextEdit::focusOutEvent(e);
    m_painter->stop();
}

void CaretTextView::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_resend.drops(e, m_composing)) {
        e->accept();
        return;
    }
    if (const QString typed = e->commitString(); !typed.isEmpty() && keptForm(typed) != typed) {
        // What an input method commits goes in as the editor keeps it.
        QInputMethodEvent kept(e->preeditString(), e->attributes());
        kept.setCommitString(keptForm(typed), e->replacementStart(), e->replacementLength());
        inputMethodEvent(&kept);
        e->accept();
        return;
    }
    const bool was = m_composing;
    ++m_userEdit;
    QTextEdit::inputMethodEvent(e);
    --m_userEdit;
    m_composing = !e->preeditString().isEmpty();
    if (was && !m_composing) {
        // Keys the input method forwards right after finishing a syllable still belong to it.
        m_justCommitted = true;
        // The end is told once those keys are past, so that listeners see composing() false.
        QTimer::singleShot(0, this, [this] {
            m_justCommitted = false;
            if (!composing())
                Q_EMIT compositionChanged(false);
        });
    }
    afterComposition();
    m_painter->poke();
    if (!was && m_composing)
        Q_EMIT compositionChanged(true);
}

void CaretTextView::mousePressEvent(QMouseEvent *e)
{
    // The base would ask the input method to commit, and the engine's second copy would land
    // where the click put the caret.
    unmarkText();
    QTextEdit::mousePressEvent(e);
}

bool CaretTextView::event(QEvent *e)
{
    // While composing, Tab, Return and Escape belong to the input method: they neither move
    // focus nor reach a shortcut of the window (claiming the override keeps shortcuts away).
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && composing() &&
        compositionKey(static_cast<QKeyEvent *>(e)->key())) {
        e->accept();
        return true;
    }
    return QTextEdit::event(e);
}

void CaretTextView::keyPressEvent(QKeyEvent *e)
{
    const bool history = e == QKeySequence::Undo || e == QKeySequence::Redo;
    if (!history)
        ++m_userEdit;
    QTextEdit::keyPressEvent(e);
    if (!history)
        --m_userEdit;
}

void CaretTextView::insertFromMimeData(const QMimeData *source)
{
    ++m_userEdit;
    if (source && source->hasText() && keptForm(source->text()) != source->text()) {
        // Pasted or dropped words go in as the editor keeps them, in one undo step.
        QMimeData plain;
        plain.setText(keptForm(source->text()));
        QTextEdit::insertFromMimeData(&plain);
    } else {
        QTextEdit::insertFromMimeData(source);
    }
    --m_userEdit;
}

void CaretTextView::changeEvent(QEvent *e)
{
    QTextEdit::changeEvent(e);
    if (e->type() == QEvent::ActivationChange)
        m_painter->poke();
}

void CaretTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    m_painter->poke();
}

} // namespace varno::text
