#include "ui/workspace/WorkspaceControls.h"

#include "platform/PlatformWords.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace varno {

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
    m_fade->setTarget(h);
}

void NavRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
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
        right -= w + 9;
    }
    const QFont f = Font::sans(Style::navLabel, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? T::ink() : theme::mix(T::body(), T::ink(), m_fade->value()));
    const QRectF labelRect(inner.left(), inner.top(), right - inner.left(), inner.height());
    p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, labelRect.width()));
}

// ---- MenuLine

MenuLine::MenuLine(QString title, QString trailing, QWidget *parent)
    : PressArea(parent), m_title(std::move(title)), m_trailing(std::move(trailing))
{
    setLabelText(m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_trailing);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuLine::sizeHint() const
{
    return {176, kHeight};
}

void MenuLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (hovered())
        p.fillPath(kit::Shapes::continuousRect(rect(), Style::menuRadius), T::alpha(T::ink(), 0.05));
    const QRectF inner = QRectF(rect()).adjusted(Style::menuPad, 0, -Style::menuPad, 0);
    qreal right = inner.right();
    if (!m_trailing.isEmpty()) {
        const QFont f = Font::sans(11);
        p.setFont(f);
        p.setPen(T::dim3());
        const qreal w = QFontMetricsF(f).horizontalAdvance(m_trailing);
        p.drawText(QRectF(right - w, inner.top(), w, inner.height()), Qt::AlignVCenter | Qt::AlignRight, m_trailing);
        right -= w + 8;
    }
    const QFont f = Font::sans(12.5);
    p.setFont(f);
    p.setPen(T::body());
    const QRectF r(inner.left(), inner.top(), right - inner.left(), inner.height());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(m_title, Qt::ElideRight, r.width()));
}

// ---- OneLineText

OneLineText::OneLineText(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), m_font(font), m_color(color)
{
    kit::setAccessibleText(this, [this] { return m_text; });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineText::setText(const QString &text)
{
    const QString flat = kit::PlainText::flatten(text);
    if (flat == m_text)
        return;
    m_text = flat;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QSize OneLineText::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height()))};
}

QSize OneLineText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void OneLineText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(m_color);
    kit::PlainText::paint(&p, QRectF(rect()), m_text);
}

} // namespace varno
