#include "ui/parts/PlainButton.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/PressRule.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTextDocument>

namespace varno::parts {

Tween::Tween(QWidget *owner, int ms) : QObject(owner), m_owner(owner)
{
    m_anim.setDuration(ms);
    m_anim.setEasingCurve(kit::Motion::standard());
    connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toReal();
        m_owner->update();
        Q_EMIT changed();
    });
}

void Tween::setTarget(bool on)
{
    if (on == m_on)
        return;
    if (kit::Motion::reduceMotion()) {
        jump(on);
        return;
    }
    m_on = on;
    m_anim.stop();
    m_anim.setStartValue(m_value);
    m_anim.setEndValue(on ? 1.0 : 0.0);
    m_anim.start();
}

void Tween::jump(bool on)
{
    m_anim.stop();
    m_on = on;
    m_value = on ? 1.0 : 0.0;
    m_owner->update();
    Q_EMIT changed();
}

PlainButton::PlainButton(std::function<void()> action, QWidget *parent) : QAbstractButton(parent), m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // One press per gesture: a double click acts once, a button that came under a still
    // pointer waits for it to move.
    kit::guardPresses(this);
    // Presses and wheel turns beside the hit shape (a round button's shadow) reach what lies
    // beneath the button.
    kit::setPressShape(this, [this](QPoint p) { return hitButton(p); });
    // The action is looked up at click time, so a caller may replace it later.
    connect(this, &QAbstractButton::clicked, this, [this]() {
        if (m_action)
            m_action();
    });
    setAccessibleRole(QAccessible::Button);
}

void PlainButton::setAccessibleRole(QAccessible::Role role)
{
    // Named by what it shows, else by its help text (an icon button); a press is a click.
    kit::setAccessible(this, {role,
                              [this] {
                                  if (!accessibleName().isEmpty())
                                      return accessibleName();
                                  if (!m_label.isEmpty())
                                      return m_label;
                                  return text().isEmpty() ? kit::plainToolTip(this) : text();
                              },
                              [this] {
                                  QAccessible::State s = m_a11yState;
                                  s.checkable = isCheckable();
                                  s.checked = isChecked();
                                  return s;
                              },
                              [this] { click(); }});
}

void PlainButton::setLabelText(const QString &text)
{
    m_label = text;
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    setText(escaped);
}

void PlainButton::setPresses(kit::Presses mode)
{
    kit::guardPresses(this, mode);
}

bool PlainButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void PlainButton::setHovered(bool h)
{
    if (h == m_h)
        return;
    m_h = h;
    hoverChanged(h);
    update();
}

void PlainButton::enterEvent(QEnterEvent *e)
{
    setHovered(hitButton(e->position().toPoint()));
    QAbstractButton::enterEvent(e);
}

void PlainButton::leaveEvent(QEvent *e)
{
    setHovered(false);
    QAbstractButton::leaveEvent(e);
}

void PlainButton::mouseMoveEvent(QMouseEvent *e)
{
    setHovered(hitButton(e->position().toPoint()));
    QAbstractButton::mouseMoveEvent(e);
}

void PlainButton::hideEvent(QHideEvent *e)
{
    // A hidden button gets no leave event; it must not come back hovered.
    setHovered(false);
    QAbstractButton::hideEvent(e);
}

QAccessible::State selectedState(bool on)
{
    QAccessible::State s;
    s.selectable = true;
    s.selected = on;
    return s;
}

} // namespace varno::parts
