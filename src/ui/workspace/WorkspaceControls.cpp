#include "ui/workspace/WorkspaceControls.h"

#include "platform/PlatformWords.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

QFont monoFont(qreal size)
{
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(Brand::toPointSize(size));
    return f;
}

const char *kPressKey = "varnoPress";

// A button as screen readers see it: its name, and a press action that clicks it.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction())
            return;
        if (auto *area = qobject_cast<PressArea *>(widget()))
            area->press();
    }
};

QAccessibleInterface *buttonFactory(const QString &, QObject *o)
{
    if (o && o->isWidgetType() && o->property(kPressKey).toBool())
        return new ButtonAccessible(static_cast<QWidget *>(o));
    return nullptr;
}

} // namespace

void makeAccessibleButton(QWidget *w, const QString &name, std::function<void()> press)
{
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    w->setProperty(kPressKey, true);
    w->setAccessibleName(name);
    if (auto *area = qobject_cast<PressArea *>(w); area && press)
        area->action = std::move(press);
}

// ---- PressArea

PressArea::PressArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setProperty(kPressKey, true);
    setCursor(Qt::PointingHandCursor);
}

void PressArea::press()
{
    if (action)
        action();
}

void PressArea::enterEvent(QEnterEvent *)
{
    m_h = true;
    hoverChanged();
}

void PressArea::leaveEvent(QEvent *)
{
    m_h = false;
    hoverChanged();
}

void PressArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        e->accept();
    }
}

void PressArea::mouseReleaseEvent(QMouseEvent *e)
{
    const bool was = m_down;
    m_down = false;
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
}

// ---- NavRow

NavRow::NavRow(QString label, QWidget *parent)
    : PressArea(parent), m_label(std::move(label)), m_countColor(T::dim2()), m_fade(new theme::HoverFade(this))
{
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
    update();
}

QSize NavRow::sizeHint() const
{
    return {212, kHeight};
}

void NavRow::hoverChanged()
{
    m_fade->setTarget(hovered());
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
        const QFont f = monoFont(Style::navCount);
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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineText::setText(const QString &text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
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
    const QFontMetricsF fm(m_font);
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(m_text, Qt::ElideRight, width()));
}

// ---- chrome controls

IconButton::IconButton(QSize size, const QString &help, std::function<void()> act, Painter paintLabel,
                       QWidget *parent)
    : PressArea(parent), m_size(size), m_paint(std::move(paintLabel))
{
    action = std::move(act);
    setFixedSize(size);
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_paint)
        m_paint(p, rect(), hovered() ? T::ink() : T::dim2());
}

void paintSidebarIcon(QPainter &p, const QRectF &frame, const QColor &c)
{
    const QPointF centre = frame.center();
    const QRectF box(centre.x() - 5.5, centre.y() - 5, 11, 10);
    QPen pen(c, 1.1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(box, 1.6, 1.1));
    p.fillRect(QRectF(centre.x() - 1.5 - 0.55, box.top(), 1.1, 10), c);
}

ReviewPill::ReviewPill(QWidget *parent) : PressArea(parent)
{
    setFixedHeight(int(Style::pillHeight));
    setAccessibleName(QStringLiteral("7일 넘은 것"));
}

void ReviewPill::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleDescription(QString::number(count));
    updateGeometry();
    update();
}

QSize ReviewPill::sizeHint() const
{
    const qreal text = QFontMetricsF(Font::sans(11.5)).horizontalAdvance(QStringLiteral("7일 넘은 것"));
    const qreal num = QFontMetricsF(monoFont(10)).horizontalAdvance(QString::number(m_count));
    return {int(std::ceil(Style::pillPad * 2 + Style::pillDot + text + num + Style::pillGap * 2)),
            int(Style::pillHeight)};
}

void ReviewPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillPath(kit::Shapes::capsule(rect()), T::alpha(T::ink(), 0.05));
    qreal x = Style::pillPad;
    const qreal cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(QRectF(x, cy - Style::pillDot / 2, Style::pillDot, Style::pillDot));
    x += Style::pillDot + Style::pillGap;
    const QString label = QStringLiteral("7일 넘은 것");
    p.setFont(Font::sans(11.5));
    p.setPen(hovered() ? T::ink() : T::sub());
    const qreal lw = QFontMetricsF(p.font()).horizontalAdvance(label);
    p.drawText(QRectF(x, 0, lw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    x += lw + Style::pillGap;
    p.setFont(monoFont(10));
    p.setPen(T::dim2());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(m_count));
}

CaptureFab::CaptureFab(QWidget *parent) : PressArea(parent)
{
    // Room for the shadow below and the rise under the pointer.
    setFixedSize(sizeHint());
    const QString help = QStringLiteral("담아두기 · ") + platform::words::optionKey() + QStringLiteral(" Space");
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
}

QSize CaptureFab::sizeHint() const
{
    return {kDiameter + 32, kDiameter + 32};
}

void CaptureFab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool h = hovered();
    const qreal scale = h ? 1.04 : 1.0;
    const qreal d = kDiameter * scale;
    const QPointF c(width() / 2.0, height() / 2.0 - (h ? 1 : 0));
    const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
    kit::Shapes::Shadow s;
    s.color = T::alpha(QColor(0x1E, 0x1A, 0x14), h ? 0.26 : 0.22);
    s.blur = h ? 12 : 9;
    s.offset = {0, qreal(h ? 10 : 6)};
    kit::Shapes::paintShadow(p, circle, d / 2, s);
    p.setPen(Qt::NoPen);
    p.setBrush(T::accent());
    p.drawEllipse(circle);
    p.setPen(QPen(T::alpha(T::ink(), 0.18), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    // The plus, 16 pt medium.
    QPen plus(Qt::white, 1.9 * scale, Qt::SolidLine, Qt::RoundCap);
    p.setPen(plus);
    const qreal arm = 6.5 * scale;
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

} // namespace varno
