#include "ui/text/RuledField.h"

#include "platform/X11.h"
#include "ui/kit/FieldKeyHold.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/text/CaretOverlay.h"
#include "ui/text/PendingEdits.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>

namespace varno::text {

namespace {
const QColor kPlaceholder(0xB3, 0xAB, 0x9B);
} // namespace

RuledField::RuledField(const Look &look, QWidget *parent) : QLineEdit(parent)
{
    hideToolkitCaret(this); // ours is painted over the field
    varno::platform::x11::watchKeyTimes();
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, T::ink());
    setPalette(pal);
    m_painter = new CaretPainter(
        this,
        [this] { return !m_invisible && hasFocus() && window()->isActiveWindow() && !hasSelectedText(); },
        [this] { return spot(); });
    m_painter->color = T::ink();
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { m_painter->poke(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { m_painter->poke(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_painter->poke();
        if (onText)
            onText(t);
    });
    PendingEdits::watch(this, [this] { commitComposition(); });
    // Inside a popover, Escape is this field's only where its owner gave it a use; otherwise the
    // syllable being composed is committed and the popover closes.
    kit::OverlayLayer::setFieldEscape(this, {[this] { return onEscape && !composing(); },
                                             [this] { commitComposition(); }});
    m_look = look;
    m_look.placeholder += QLatin1Char('\x01'); // force the first apply
    setLook(look);
}

QFont RuledField::fieldFont() const
{
    QFont f;
    if (m_look.mono) {
        f = Brand::monoFont(m_look.size, QFont::Weight(m_look.weight));
    } else {
        f = Brand::nsFont(m_look.size, Brand::stepFor(m_look.weight));
    }
    f.setLetterSpacing(QFont::AbsoluteSpacing, m_look.size * m_look.tracking);
    return f;
}

QFont RuledField::placeholderFont() const
{
    const qreal size = m_look.placeholderSize.value_or(m_look.size);
    const int weight = m_look.placeholderSize ? m_look.placeholderWeight : m_look.weight;
    QFont f;
    if (m_look.mono) {
        f = Brand::monoFont(size, QFont::Weight(weight));
    } else {
        f = Brand::nsFont(size, Brand::stepFor(weight));
    }
    f.setLetterSpacing(QFont::AbsoluteSpacing, size * m_look.tracking);
    return f;
}

void RuledField::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // The painted placeholder names an unnamed field for assistive technology.
    if (accessibleName().isEmpty() || accessibleName() == m_placeholderName) {
        m_placeholderName = look.placeholder;
        setAccessibleName(look.placeholder);
    }
    m_look = look;
    setFont(fieldFont());
    setAlignment(look.align | Qt::AlignVCenter);
    updateGeometry();
    update();
}

void RuledField::setInvisible(bool on)
{
    m_invisible = on;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, on ? QColor(Qt::transparent) : T::ink());
    pal.setColor(QPalette::HighlightedText, on ? QColor(Qt::transparent) : pal.color(QPalette::HighlightedText));
    pal.setColor(QPalette::Highlight, on ? QColor(Qt::transparent) : pal.color(QPalette::Highlight));
    setPalette(pal);
    update();
}

void RuledField::setFieldText(const QString &t)
{
    if (t == text()) {
        m_pending.reset();
        return;
    }
    if (composing()) {
        m_pending = t;
        return;
    }
    m_pending.reset();
    setText(t);
}

void RuledField::requestFocus(int tries)
{
    // Asked for: the keys typed from now on wait for it (the kit's rule for every field).
    if (tries == 6)
        kit::holdKeysFor(this);
    QPointer<RuledField> self(this);
    QTimer::singleShot(tries == 6 ? 0 : 60, this, [self, tries] {
        if (!self)
            return;
        // The field becomes its own window's focus; which window is active stays the user's.
        // Taken from the stand-in that held the keys meanwhile: the syllable open there goes on
        // here (the toolkit finishes an open syllable on any other change of focus).
        if (self->isVisible() && !self->firstResponder()) {
            QWidget *from = QApplication::focusWidget();
            const bool handsOn = from && from != self && from->property(kit::kHandsOnComposition).toBool();
            self->setFocus(handsOn ? Qt::PopupFocusReason : Qt::OtherFocusReason);
        }
        if (self->firstResponder()) {
            // Look again twice: something else may take the focus right back.
            if (tries > 4)
                self->requestFocus(tries - 1);
            return;
        }
        if (tries > 0)
            self->requestFocus(tries - 1);
    });
}

void RuledField::setFocusTick(int tick)
{
    if (tick == m_focusTick)
        return;
    m_focusTick = tick;
    QPointer<RuledField> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->setFocus(Qt::OtherFocusReason);
        if (self->firstResponder())
            self->setCursorPosition(int(self->text().size()));
    });
}

bool RuledField::placeholderShown() const
{
    return text().isEmpty() && m_preedit.isEmpty() && !m_look.placeholder.isEmpty() &&
           (!hasFocus() || m_look.keepPlaceholder);
}

QSize RuledField::sizeHint() const
{
    const QSize s = QLineEdit::sizeHint();
    return QSize(s.width(), int(Brand::lineBox(m_look.size)) + 2);
}

QSize RuledField::minimumSizeHint() const
{
    return QSize(20, int(Brand::lineBox(m_look.size)) + 2);
}

bool RuledField::event(QEvent *e)
{
    // While composing, no window shortcut takes Tab, Return or Escape from the input method.
    if (e->type() == QEvent::ShortcutOverride && composing() &&
        compositionKey(static_cast<QKeyEvent *>(e)->key())) {
        e->accept();
        return true;
    }
    // Tab never moves focus away from a syllable being composed.
    if (e->type() == QEvent::KeyPress && composing()) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void RuledField::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    // The input method may hand on the key that finished a syllable some turns later. With no
    // key pressed since the syllable ended, this is that key, not a new one.
    if (m_finishedBy != 0 && compositionKey(k)) {
        const bool handedOn = varno::platform::x11::lastKeyPressTime() == m_finishedBy;
        m_finishedBy = 0;
        if (handedOn) {
            e->accept();
            return;
        }
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // A Return that finishes a composition belongs to the input method.
        if (!composing() && onSubmit)
            onSubmit();
        e->accept();
        return;
    }
    if (k == Qt::Key_Escape) {
        if (!composing() && onEscape)
            onEscape();
        e->accept();
        return;
    }
    if ((k == Qt::Key_Up || k == Qt::Key_Down) && onArrow && !composing()) {
        onArrow(k == Qt::Key_Up ? -1 : 1);
        e->accept();
        return;
    }
    if (onPasteCut && e->matches(QKeySequence::Paste)) {
        // The base cuts what does not fit without a word: see how much of the paste went in.
        const QString offered = QGuiApplication::clipboard()->text();
        const qsizetype before = text().size() - selectedText().size();
        QLineEdit::keyPressEvent(e);
        const qsizetype kept = text().size() - before;
        if (kept < offered.size())
            onPasteCut(std::max<qsizetype>(kept, 0), offered.size());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void RuledField::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_resend.drops(e, m_composing)) {
        e->accept();
        return;
    }
    const bool was = m_composing;
    QLineEdit::inputMethodEvent(e);
    m_preedit = e->preeditString();
    m_composing = !m_preedit.isEmpty();
    if (was && !m_composing) {
        m_finishedBy = varno::platform::x11::lastKeyPressTime();
        m_justCommitted = true;
        QTimer::singleShot(0, this, [this] {
            m_justCommitted = false;
            if (m_pending) {
                const QString t = *m_pending;
                m_pending.reset();
                setFieldText(t);
            }
        });
    }
    m_painter->poke();
}

void RuledField::commitComposition()
{
    if (m_preedit.isEmpty())
        return;
    const QString held = m_preedit;
    QInputMethodEvent done;
    done.setCommitString(held);
    inputMethodEvent(&done);
    m_resend.expect(held);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
}

CaretPainter::Spot RuledField::spot() const
{
    CaretPainter::Spot s;
    const QRect cr = cursorRect();
    const QFontMetricsF fm(font());
    // The toolkit's cursor rectangle is a few pixels wide around the insertion point.
    s.x = cr.x() + (cr.width() + 1) / 2.0;
    // The line edit centres its text; the baseline sits one ascent below the text top.
    const qreal textTop = (height() - fm.height()) / 2.0;
    s.baseline = textTop + fm.ascent();
    s.size = m_look.size;
    s.valid = true;
    return s;
}

void RuledField::paintEvent(QPaintEvent *e)
{
    QLineEdit::paintEvent(e);
    QPainter p(this);
    if (placeholderShown()) {
        p.setFont(placeholderFont());
        p.setPen(kPlaceholder);
        p.drawText(rect().adjusted(2, 0, -2, 0), int(m_look.align | Qt::AlignVCenter), m_look.placeholder);
    }
    m_painter->draw(p);
}

void RuledField::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_painter->poke();
    update();
}

void RuledField::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    m_painter->stop();
    update();
}

} // namespace varno::text
