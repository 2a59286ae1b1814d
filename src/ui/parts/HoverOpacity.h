#pragma once
// Shows a widget at 0.7 opacity while the pointer is over it. No animation.
#include <QObject>
#include <QPointer>

class QWidget;

namespace varno::parts {

class HoverOpacity : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal hoveredOpacity = 0.7;
    // Owned by the widget.
    static HoverOpacity *attach(QWidget *w);
    bool hovered() const { return m_h; }
    // The opacity the widget is shown at now.
    qreal opacity() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit HoverOpacity(QWidget *w);
    void setHovered(bool h);
    QPointer<QWidget> m_w;
    QPointer<QObject> m_effect; // the effect this installed, never another's
    bool m_h = false;
};

} // namespace varno::parts
