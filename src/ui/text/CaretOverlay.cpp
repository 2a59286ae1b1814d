/*
 * Covers a QLineEdit with a mouse-transparent child widget that paints the caret, after a proxy
 * style has set the field's own caret width to zero. The field's signals and filtered events poke
 * or stop a CaretPainter, which calls back to learn whether the caret may show and where. Its
 * drawing happens in the overlay's paintEvent, so the overlay has to keep the field's size and
 * stay above it.
 */
#include "ui/text/CaretOverlay.h"

#include "ui/theme/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>

namespace varno::text {

namespace {
class NoCaretStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric m, const QStyleOption *o, const QWidget *w) const override
    {
        return m == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(m, o, w);
    }
};
} // namespace

void hideToolkitCaret(QWidget *w)
{
    // Wrapping once is enough; a repeated call would only stack another proxy.
    if (dynamic_cast<NoCaretStyle *>(w->style()))
        return;
    auto *st = new NoCaretStyle;
    // QWidget::setStyle does not take ownership, so the parent link is what frees the style along
    // with the widget.
    st->setParent(w);
    w->setStyle(st);
}

CaretOverlay *CaretOverlay::attach(QLineEdit *field)
{
    if (auto *existing = field->findChild<CaretOverlay *>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->m_painter->poke();
        return existing;
    }
    return new CaretOverlay(field);
}

CaretOverlay::CaretOverlay(QLineEdit *field) : QWidget(field), m_field(field)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideToolkitCaret(field);
    setGeometry(field->rect());
    m_painter = new CaretPainter(
        this,
        [this] {
            // A selection hides the caret, as does an inactive window even while the field keeps
            // focus.
            return m_field && m_field->hasFocus() && m_field->window()->isActiveWindow() && !m_field->hasSelectedText();
        },
        [this] { return spot(); });
    // The colour the field's text is set in is the caret's too.
    m_painter->color = field->palette().color(QPalette::Text);
    connect(field, &QLineEdit::cursorPositionChanged, this, [this] { m_painter->poke(); });
    connect(field, &QLineEdit::textChanged, this, [this] { m_painter->poke(); });
    connect(field, &QLineEdit::selectionChanged, this, [this] { m_painter->poke(); });
    field->installEventFilter(this);
    show();
    raise();
    m_painter->poke();
}

bool CaretOverlay::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_field) {
        switch (e->type()) {
        case QEvent::Resize: setGeometry(m_field->rect()); break;
        case QEvent::FocusIn: m_painter->poke(); break;
        case QEvent::FocusOut: m_painter->stop(); break;
        case QEvent::PaletteChange: m_painter->color = m_field->palette().color(QPalette::Text); break;
        default: break;
        }
    }
    // Returning false lets the field still handle each event itself.
    return false;
}

CaretPainter::Spot CaretOverlay::spot() const
{
    CaretPainter::Spot s;
    if (!m_field)
        return s;
    const QRect cr = m_field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetricsF fm(m_field->font());
    s.x = cr.x() + (cr.width() + 1) / 2.0;
    // Assumes text centred in the full height: height 30, font height 18 and ascent 14 give 6 + 14
    // = 20.
    s.baseline = (m_field->height() - fm.height()) / 2.0 + fm.ascent();
    const qreal design = m_field->font().pointSizeF() / Brand::toPointSize(1);
    // A font sized in pixels reports a point size of -1, which lands on the fallback 13.
    s.size = design > 1 ? design : 13;
    s.valid = true;
    return s;
}

void CaretOverlay::paintEvent(QPaintEvent *)
{
    if (!m_field || m_painter->color.alpha() == 0)
        return;
    QPainter p(this);
    m_painter->draw(p);
}

} // namespace varno::text
