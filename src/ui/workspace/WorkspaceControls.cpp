/*
 * Implements the sidebar's navigation row on top of a pressable base, and sets the profile menu's
 * look. PressArea forwards its button's click to a replaceable action. NavRow adds a label, a
 * count and a selected flag: set() stores them and passes count and selection on to screen
 * readers, and paintEvent draws them with the hover fade's current value.
 */
#include "ui/workspace/WorkspaceControls.h"

#include "platform/PlatformWords.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr qreal navPad = 16;
    static constexpr qreal navLabel = 13;
    static constexpr qreal navCount = 10;
    static constexpr qreal menuPad = 9;
    static constexpr qreal menuRadius = 6;
    static constexpr qreal pillHeight = 24;
    static constexpr qreal pillPad = 9;
    static constexpr qreal pillDot = 5;
    static constexpr qreal pillGap = 6;
};


} // namespace

PressArea::PressArea(QWidget *parent) : parts::PlainButton({}, parent)
{
    // Looks up the action at press time, so it can be set or replaced after construction; while it
    // is empty a press does nothing.
    setAction([this] {
        if (action)
            action();
    });
    setCursor(Qt::PointingHandCursor);
}

void makeAccessibleButton(PressArea *w, const QString &name, std::function<void()> press)
{
    w->setLabelText(name);
    w->setAccessibleName(name);
    // An empty press leaves an action set earlier in place.
    if (press)
        w->action = std::move(press);
}

// ---- NavRow

NavRow::NavRow(QString label, QWidget *parent)
    : PressArea(parent), m_label(std::move(label)), m_countColor(T::dim2()), m_fade(new theme::HoverFade(this))
{
    setLabelText(m_label);
    setAccessibleName(m_label);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavRow::set(const QString &count, const QColor &countColor, bool selected)
{
    // Unchanged values return here, which spares the repaint and the accessibility updates.
    if (count == m_count && countColor == m_countColor && selected == m_selected)
        return;
    m_count = count;
    m_countColor = countColor;
    m_selected = selected;
    setAccessibleDescription(count);
    setAccessibleState(parts::selectedState(selected));
    update();
}

QSize NavRow::sizeHint() const
{
    return {212, kHeight};
}

void NavRow::hoverChanged(bool h)
{
    // Replaces the base's plain update(): the fade gets the new target, and paintEvent mixes the
    // label colour from its value.
    m_fade->setTarget(h);
}

void NavRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The selection band covers the full row, while the texts keep to the padded inner rectangle.
    if (m_selected)
        p.fillRect(rect(), T::window());
    const QRectF inner = QRectF(rect()).adjusted(Style::navPad, 0, -Style::navPad, 0);
    qreal right = inner.right();
    if (!m_count.isEmpty()) {
        const QFont f = parts::monoFont(Style::navCount);
        p.setFont(f);
        p.setPen(m_countColor);
        const qreal w = QFontMetricsF(f).horizontalAdvance(m_count);
        p.drawText(QRectF(right - w, inner.top(), w, inner.height()), Qt::AlignVCenter | Qt::AlignRight, m_count);
        // The count is placed first and the label gets what is left, less a gap of 9. In a row 212
        // wide the inner area runs from 16 to 196; a count 14 wide starts at 182, and the label
        // then ends at 173.
        right -= w + 9;
    }
    const QFont f = Font::sans(Style::navLabel, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    // A selected row keeps full ink whatever the hover; other rows move from body colour to ink as
    // the fade rises.
    p.setPen(m_selected ? T::ink() : theme::mix(T::body(), T::ink(), m_fade->value()));
    const QRectF labelRect(inner.left(), inner.top(), right - inner.left(), inner.height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, labelRect.width()));
}

// ---- the profile menu's line

parts::MenuLine::Look profileMenuLook()
{
    // Fields not set below keep the shared look's own defaults.
    parts::MenuLine::Look l;
    l.height = 32;
    l.fixedHeight = true;
    l.inset = Style::menuPad;
    l.washRadius = Style::menuRadius;
    l.text = T::body();
    l.hintWidth = 176;
    return l;
}

} // namespace varno::workspace
