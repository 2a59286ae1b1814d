#pragma once
// The tray item's popover: a non-activating floating card hung under the item (above it when
// the item sits at the bottom of the screen), fading in and out, following its content's
// size, and closing on a press outside the application's windows or on Escape unless locked.
// Built on the first show and kept; each show hands it a new content widget.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace varno::tray {
class RootPresses;
}

namespace varno::menubar {

struct PopoverPanelStyle {
    static constexpr int width = 320;    // the content's width
    static constexpr int margin = 30;    // room for the shadow, only with a compositor
    static constexpr int gap = 6;        // between the item and the card
    static constexpr int edge = 6;       // kept from the screen's edges
    static constexpr int overhang = 20;  // the card ends this far right of the item's right end
    static constexpr int inMs = 170;
    static constexpr int outMs = 120;
    static constexpr qreal radius = 14;
    static QColor fill() { return QColor(0xFC, 0xFB, 0xF9, qRound(0.98 * 255)); }
    static QColor border() { return QColor(0x14, 0x13, 0x0F, qRound(0.16 * 255)); }
    static QColor shadow() { return QColor(0x1E, 0x1C, 0x18, qRound(0.24 * 255)); }
};

// Where the card goes for an item rectangle on a screen (global coordinates, y down): its
// left edge under the item's right end, kept inside the screen (the right limit wins), below
// the item, or above it when it would not fit below and does above.
struct PopoverPlacement {
    QRect card;
    bool above = false;
};
PopoverPlacement placePopover(const QRect &anchor, const QRect &screen, QSize card);

class MenuPopoverPanel final : public QObject
{
    Q_OBJECT
public:
    using Style = PopoverPanelStyle;

    explicit MenuPopoverPanel(QObject *parent = nullptr);
    ~MenuPopoverPanel() override;

    // Shows `content` (the panel takes it and drops the previous one) under `anchor`.
    // `reposition` places it anew even when it is already showing; otherwise a showing panel
    // keeps its edge nearest the item and grows away from it.
    void show(QWidget *content, const QRect &anchor, bool reposition);
    // Fades out and hides; nothing when not showing or already closing.
    void close();
    // Follows the content's current size, keeping the edge nearest the item.
    void refit();

    bool exists() const { return m_window != nullptr; }
    bool visible() const;
    bool closing() const { return m_closing; }
    // Showing and not closing.
    bool isOpen() const { return visible() && !m_closing; }
    bool monitoring() const { return m_monitoring; }
    bool locked = false;
    std::function<void()> onClose;
    // Presses at these points are not outside presses (the tray item itself).
    std::function<bool(QPoint)> ownsPoint;
    // Whether fades run; unset follows the desktop (a compositor and no wish for less motion).
    std::optional<bool> fades;
    // A press outside closed the card.
    std::function<void()> onOutsideClose;

    QWidget *window() const;
    QWidget *content() const { return m_content; }
    // The card's rectangle on screen (without the shadow margin).
    QRect cardGeometry() const;

    // A press at a global point, as the root-window watcher reports it (tests call it too).
    // `top`: the child of the root it went to; a press that went to another program's window
    // is outside even where that window lies over one of ours. Unknown (0): ours by place.
    void pressAt(QPoint global, quint32 top = 0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Window;
    void ensureWindow();
    void installMonitors();
    void removeMonitors();
    void setGeometryFor(QSize cardSize, const QRect &anchor, bool reposition);
    QSize cardSize() const;
    int margin() const;
    void queueClose(bool outside);
    bool fading() const;

    Window *m_window = nullptr;
    QPointer<QWidget> m_content;
    QPropertyAnimation *m_fade = nullptr;
    std::unique_ptr<tray::RootPresses> m_presses;
    bool m_closing = false;
    bool m_monitoring = false;
    bool m_above = false;
};

} // namespace varno::menubar
