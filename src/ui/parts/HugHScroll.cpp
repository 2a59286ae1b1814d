/*
 * Keeps the scroll area's size hints equal to the natural size of its content. Layout requests
 * seen by an event filter on the content and the viewport lead to one measuring step, which
 * resizes the content, fixes the height, caps the width and signals a width change. Wheel input
 * moves the hidden horizontal bar directly.
 */
#include "ui/parts/HugHScroll.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace varno::parts {

HugHScroll::HugHScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setBackgroundRole(QPalette::NoRole);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A content without a layout announces a new size to its parent, the viewport.
    viewport()->installEventFilter(this);
    if (content)
        setContent(content);
}

void HugHScroll::setContent(QWidget *content)
{
    // The filter comes off first because setWidget() deletes the widget it replaces.
    if (QWidget *old = widget())
        old->removeEventFilter(this);
    setWidget(content);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    measure();
}

void HugHScroll::measure()
{
    QWidget *c = widget();
    // A plain widget without a layout hints (-1, -1); expanding to (0, 0) keeps the measured size
    // from going negative.
    const QSize natural = c ? c->sizeHint().expandedTo(c->minimumSizeHint()).expandedTo(QSize(0, 0)) : QSize();
    if (c && c->size() != natural)
        c->resize(natural);
    const int h = natural.height();
    const qreal w = natural.width();
    const bool heightChanged = h != m_h;
    m_h = h;
    if (heightChanged)
        setFixedHeight(h);
    // Only a new width relays out the row around it.
    if (w == m_w && !heightChanged)
        return;
    const bool widthChanged = w != m_w;
    m_w = w;
    if (m_w > 0) {
        // The cap stops the row from growing past its content, while the zero minimum width still
        // lets it shrink and scroll.
        setMaximumWidth(int(m_w));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        // Nothing measured: take all the width offered.
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    updateGeometry();
    if (widthChanged)
        Q_EMIT contentWidthChanged(m_w);
}

QSize HugHScroll::sizeHint() const
{
    return QSize(int(m_w), m_h);
}

QSize HugHScroll::minimumSizeHint() const
{
    return QSize(0, m_h);
}

bool HugHScroll::eventFilter(QObject *o, QEvent *e)
{
    // Show triggers a measure only for the content itself. The base filter runs afterwards in
    // every case, since it updates the scroll bar ranges when the content is resized.
    if (widget() && (o == widget() || o == viewport())
        && (e->type() == QEvent::LayoutRequest || (o == widget() && e->type() == QEvent::Show)))
        measure();
    return QScrollArea::eventFilter(o, e);
}

void HugHScroll::wheelEvent(QWheelEvent *e)
{
    // A plain mouse wheel scrolls the row sideways; there is nothing to scroll vertically.
    QPoint d = e->pixelDelta().isNull() ? e->angleDelta() : e->pixelDelta();
    // The larger axis wins and a tie goes to the vertical one.
    const int delta = qAbs(d.x()) > qAbs(d.y()) ? d.x() : d.y();
    QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() <= 0 || delta == 0) {
        e->ignore();
        return;
    }
    // Pixel deltas move the row one to one. A wheel notch of 120 moves three single steps: with a
    // step of 20, that is 60 pixels.
    const int step = e->pixelDelta().isNull() ? qRound(delta / 120.0 * bar->singleStep() * 3) : delta;
    const int before = bar->value();
    bar->setValue(before - step);
    // At either end the value stays put, and the ignored event can go on to a parent that scrolls.
    if (bar->value() == before)
        e->ignore();
    else
        e->accept();
}

} // namespace varno::parts
