#pragma once
// The base of the small painted buttons: no chrome, a hover flag, an action run once per click
// (one per gesture: see kit/PressRule.h), and a hit shape of its own: presses and wheel turns
// beside it reach what lies beneath (kit::setPressShape). Being a QAbstractButton,
// each is pressable through accessibility.
#include "ui/kit/PressRule.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QVariantAnimation>
#include <functional>

namespace varno::parts {

// A 0..1 value eased towards on/off with the standard curve over `ms`; instant with less motion.
class Tween : public QObject
{
    Q_OBJECT
public:
    Tween(QWidget *owner, int ms);
    void setTarget(bool on);
    // Jumps without motion (the first state of a view).
    void jump(bool on);
    bool on() const { return m_on; }
    qreal value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    QWidget *m_owner;
    QVariantAnimation m_anim;
    qreal m_value = 0;
    bool m_on = false;
};

class PlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PlainButton(std::function<void()> action = {}, QWidget *parent = nullptr);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // The pointer is over the hit shape.
    bool hovered() const { return m_h; }
    // The text the button shows and is read out by, taken literally: an "&" in a folder name
    // is a character, never a keyboard mnemonic.
    void setLabelText(const QString &text);
    QString labelText() const { return m_label; }
    // What assistive technology reads besides checked: selected (a tab, a navigation row),
    // expanded (a button that opens a menu), …
    void setAccessibleState(QAccessible::State state) { m_a11yState = state; }
    // A button by default (a check box while checkable); a menu line is a menu item.
    void setAccessibleRole(QAccessible::Role role);
    // Once per gesture by default; `Every` for a button whose repeated presses are the point.
    void setPresses(kit::Presses mode);

protected:
    // The area that takes clicks and hover; the whole rectangle unless a subclass narrows it.
    bool hitButton(const QPoint &pos) const override;
    virtual void hoverChanged(bool) {}
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void setHovered(bool h);

private:
    std::function<void()> m_action;
    QString m_label;
    QAccessible::State m_a11yState;
    bool m_h = false;
};

// The state of a tab or a navigation row: selectable, and selected when `on`.
QAccessible::State selectedState(bool on);


} // namespace varno::parts
