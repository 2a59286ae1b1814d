#pragma once
// Named places on screen: a widget (and optionally a rectangle inside it) registered under a
// name, whose rectangle in window coordinates popovers and tips read and follow.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>

class QWidget;

namespace varno::kit {

class RectWatch;

class AnchorRegistry : public QObject
{
    Q_OBJECT
public:
    // One registry per window; it lives as a child of `window`.
    explicit AnchorRegistry(QWidget *window);
    ~AnchorRegistry() override;
    // The registry of `w`'s window, if one was made.
    static AnchorRegistry *of(const QWidget *w);

    // Registers (or moves) `name` to `widget`, or to `sub` inside it; gone with the widget.
    void set(const QString &name, QWidget *widget, QRect sub = {});
    void remove(const QString &name);
    bool contains(const QString &name) const { return m_anchors.contains(name); }
    QWidget *widget(const QString &name) const;
    // In the window's coordinates; empty while the widget is hidden or unknown.
    QRect rect(const QString &name) const;

Q_SIGNALS:
    // The rectangle of `name` moved, resized, appeared (non-empty) or vanished (empty).
    void rectChanged(const QString &name, const QRect &rect);

private:
    struct Anchor {
        QPointer<QWidget> widget;
        QRect sub;
        QRect last;
        std::unique_ptr<RectWatch> watch;
    };
    void recheck(const QString &name);
    QPointer<QWidget> m_window;
    QHash<QString, std::shared_ptr<Anchor>> m_anchors;
};

} // namespace varno::kit
