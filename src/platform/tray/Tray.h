#pragma once
// Which tray this desktop offers, docking our own window into an XEmbed tray, and presses
// anywhere on the screen (for popovers that close on a press in another application).
// Everything is a no-op off X11 or without a session bus.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

class QDBusConnection;
class QWidget;

namespace varno::tray {

enum class TrayKind {
    none,   // no tray: whatever the item anchors falls back to a corner of the screen
    xembed, // an XEmbed tray owns _NET_SYSTEM_TRAY_S<screen>
    sni,    // a StatusNotifierItem watcher with a host is on the session bus
};

// A StatusNotifierWatcher on `bus` that says a host is registered (what the toolkit's own
// tray icon needs to appear through it). Waits for the answer at most `waitMs`: false then.
bool statusNotifierAvailable(const QDBusConnection &bus, int waitMs = 2000);
// The window owning the XEmbed tray selection of the default screen; 0 when none.
uint32_t xembedTrayOwner();
// SNI first (current desktops), then XEmbed, else none. VARNO_TRAY=none|xembed|sni forces one.
TrayKind detect();
// The XEmbed tray's manager selection of the default screen (_NET_SYSTEM_TRAY_S<n>).
QByteArray trayManagerSelection();
// Adds StructureNotify to the root window's event mask on our connection, where a new tray's
// MANAGER announcement arrives.
void watchRootStructure();

// Docks a top-level widget into the XEmbed tray at the size it asks for, and docks it again
// when a new tray takes the selection. The widget's own geometry is meaningless once the tray
// has reparented it; geometry() asks the X server where it really is.
class XEmbedDock final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit XEmbedDock(QWidget *window, QObject *parent = nullptr);
    ~XEmbedDock() override;

    // Sends the dock request to the tray; false without a tray or off X11.
    bool dock();
    // The size the window asks the tray for (its minimum, base and maximum size hints).
    void setRequestedSize(QSize size);
    QSize requestedSize() const { return m_size; }
    // True once the tray has reparented the window.
    bool docked() const { return m_docked; }
    // The window's rectangle in root coordinates (logical pixels); none while not docked.
    std::optional<QRect> geometry() const;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

Q_SIGNALS:
    void dockedChanged(bool docked);
    // The window moved or changed size on the screen: the tray laid its items out again (it
    // moves its socket, which the toolkit never hears of), or moved itself. Once per turn.
    void moved();

private:
    void writeHints();
    void watchRoot();
    // Hears of moves of every window between ours and the root (the socket, the tray's panel).
    void watchAncestors();
    void queueMoved();

    QPointer<QWidget> m_window;
    QSize m_size;
    bool m_docked = false;
    uint32_t m_win = 0;
    uint32_t m_manager = 0;
    uint32_t m_owner = 0; // the tray we asked to dock us
    bool m_requested = false; // asked, not yet docked
    uint32_t m_selection = 0;
    std::vector<uint32_t> m_ancestors; // watched for ConfigureNotify
    bool m_movedQueued = false;
};

// Button presses anywhere on the screen, seen as XInput 2 raw events on the root window (they
// arrive whichever window the press goes to, without grabbing anything). Reports the pointer's
// position in global logical coordinates.
class RootPresses final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit RootPresses(QObject *parent = nullptr);
    ~RootPresses() override;

    // False off X11 or without XInput 2.
    bool start();
    void stop();
    bool running() const { return m_running; }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

Q_SIGNALS:
    // `top`: the child of the root the press went to (what lies topmost there), 0 if unknown.
    void pressed(QPoint global, quint32 top);

private:
    void select(bool on);
    bool m_running = false;
    uint8_t m_opcode = 0;
};

} // namespace varno::tray
