#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Seconds since the user last touched keyboard or mouse, from whatever the session has.
namespace varno::platform {

// Where the answer comes from; the account pane names it.
enum class IdleKind {
    probing,     // the session bus has not answered yet
    x11,         // the X server's screen-saver extension
    gnome,       // GNOME's idle monitor (sees input to X11 and Wayland windows alike)
    screenSaver, // the freedesktop screen saver
    wayland,     // the Wayland compositor's idle notifications (KDE Plasma)
    none,        // nothing here can tell
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // None when the system cannot tell (yet); callers then treat the user as present.
    virtual std::optional<double> secondsSinceInput() = 0;
    virtual IdleKind kind() const { return IdleKind::none; }
};

// A source that finds out asynchronously whether it works: until then, and when it does not,
// it has no answer.
class ProbedIdle : public QObject, public IdleSource {
    Q_OBJECT
public:
    enum class State { unknown, works, absent };
    using QObject::QObject;
    State state() const { return m_state; }

Q_SIGNALS:
    // The state left unknown, or the source went away.
    void settled();

protected:
    void setState(State state)
    {
        if (m_state == state)
            return;
        m_state = state;
        Q_EMIT settled();
    }

private:
    State m_state = State::unknown;
};

// Chosen at run time. On X11: the screen-saver extension, else the desktop's bus services. On a
// Wayland session the bus comes first, then the compositor's own idle notifications over a Wayland
// connection of the app's own (KWin answers the screen saver's question with NotSupported):
// Xwayland only sees input to X11 windows. Every source is asked asynchronously; until one answers
// the user counts as present.
std::unique_ptr<IdleSource> createIdleSource();

// What the app's chosen source is, for the panes (probing until the choice settles).
IdleKind idleKind();
void setIdleKind(IdleKind kind);
// The same in words for a person.
QString idleKindText(IdleKind kind);

} // namespace varno::platform
