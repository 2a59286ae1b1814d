#pragma once

#include "platform/IdleTime.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

// Idle time from services on the session bus. Every call is asynchronous: a question answers
// from the last reply (plus the time since), and asks again for the next one.
namespace varno::platform {

class BusIdle : public ProbedIdle {
    Q_OBJECT
public:
    explicit BusIdle(const QDBusConnection &bus, QObject *parent = nullptr);

    std::optional<double> secondsSinceInput() override;
    // Asks the service now (also done by every question).
    void refresh();

protected:
    virtual QDBusMessage idleCall() const = 0;
    // The reply's idle time in milliseconds; false when it is not one.
    virtual bool readReply(const QDBusMessage &reply, qint64 *ms) const = 0;
    virtual void answered() {}
    void noteIdle(qint64 ms);

    QDBusConnection m_bus;

private:
    bool m_asking = false;
    qint64 m_idleMs = 0;
    QElapsedTimer m_at; // when m_idleMs was true
};

// GNOME's org.gnome.Mutter.IdleMonitor. Between two questions a user-active watch tells when the
// user came back, so a return right after a long absence is not missed.
class MutterIdle final : public BusIdle {
    Q_OBJECT
public:
    explicit MutterIdle(const QDBusConnection &bus, QObject *parent = nullptr);
    IdleKind kind() const override { return IdleKind::gnome; }

protected:
    QDBusMessage idleCall() const override;
    bool readReply(const QDBusMessage &reply, qint64 *ms) const override;
    void answered() override;

private Q_SLOTS:
    void onWatchFired(uint id);

private:
    uint m_watch = 0;      // the armed user-active watch
    bool m_arming = false; // its id is on the way
    QSet<uint> m_firedEarly;
};

// org.freedesktop.ScreenSaver.GetSessionIdleTime, as KDE answers it (milliseconds).
class ScreenSaverIdle final : public BusIdle {
    Q_OBJECT
public:
    using BusIdle::BusIdle;
    IdleKind kind() const override { return IdleKind::screenSaver; }

protected:
    QDBusMessage idleCall() const override;
    bool readReply(const QDBusMessage &reply, qint64 *ms) const override;
};

// The first of several sources, in order of preference, that works. Until every better one has
// said whether it works, the best working one answers; with none, the user counts as present and
// the choice is told once.
class ChosenIdle final : public QObject, public IdleSource {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<ProbedIdle>()>;

    // `x11` may be null; it goes first unless `waylandSession`, then last. `compositor` makes the
    // Wayland compositor's source, asked only once both bus sources said they do not work; it
    // goes before Xwayland's extension, which sees no input to native windows.
    ChosenIdle(std::unique_ptr<IdleSource> x11, const QDBusConnection &bus, bool waylandSession,
               Maker compositor = {}, QObject *parent = nullptr);
    ~ChosenIdle() override;

    std::optional<double> secondsSinceInput() override;
    IdleKind kind() const override { return m_kind; }

Q_SIGNALS:
    void kindChanged(varno::platform::IdleKind kind);

private:
    void choose();
    void askCompositor();

    std::vector<IdleSource *> m_order; // the sources, best first
    std::vector<BusIdle *> m_bus;
    std::unique_ptr<IdleSource> m_x11;
    Maker m_makeCompositor;
    std::unique_ptr<ProbedIdle> m_compositor;
    IdleKind m_kind = IdleKind::probing;
    bool m_toldNone = false;
};

} // namespace varno::platform
