#include "platform/DBusIdle.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace varno::platform {

namespace {
const QString kMutter = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
constexpr int kCallTimeoutMs = 5000;

bool serviceMissing(const QDBusError &error, BusIdle::State state)
{
    // Once a service has answered, only its leaving the bus counts: a compositor may briefly
    // re-export its objects (when an input device comes or goes).
    if (state == BusIdle::State::works)
        return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected;
    // A service that is not there, or is there without the method, will not answer later either.
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::NotSupported:
    case QDBusError::AccessDenied:
    case QDBusError::Disconnected:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
               error.name() == QLatin1String("org.freedesktop.DBus.Error.NotSupported");
    }
}
} // namespace

BusIdle::BusIdle(const QDBusConnection &bus, QObject *parent) : ProbedIdle(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        setState(State::absent);
        return;
    }
    // The first question once the subclass is whole.
    QMetaObject::invokeMethod(this, &BusIdle::refresh, Qt::QueuedConnection);
}

std::optional<double> BusIdle::secondsSinceInput()
{
    if (state() != State::works)
        return std::nullopt;
    refresh();
    return double(m_idleMs + m_at.elapsed()) / 1000.0;
}

void BusIdle::refresh()
{
    if (m_asking || state() == State::absent)
        return;
    m_asking = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(idleCall(), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusMessage reply = w->reply();
        qint64 ms = 0;
        if (reply.type() == QDBusMessage::ReplyMessage && readReply(reply, &ms)) {
            noteIdle(ms);
            setState(State::works);
            answered();
        } else if (reply.type() != QDBusMessage::ReplyMessage && serviceMissing(w->error(), state())) {
            if (state() == State::works)
                qInfo().noquote() << "[varno] 입력 시간을 더는 읽을 수 없습니다:" << w->error().name();
            setState(State::absent);
        } else if (state() == State::unknown && reply.type() == QDBusMessage::ReplyMessage) {
            setState(State::absent); // an answer of another shape
        }
        // A timeout leaves the state as it was: a busy compositor answers the next question.
    });
}

void BusIdle::noteIdle(qint64 ms)
{
    m_idleMs = std::max<qint64>(0, ms);
    m_at.restart();
}

// ---- GNOME

MutterIdle::MutterIdle(const QDBusConnection &bus, QObject *parent) : BusIdle(bus, parent)
{
    if (m_bus.isConnected())
        m_bus.connect(QString(), kMutterPath, kMutter, QStringLiteral("WatchFired"), this, SLOT(onWatchFired(uint)));
}

QDBusMessage MutterIdle::idleCall() const
{
    return QDBusMessage::createMethodCall(kMutter, kMutterPath, kMutter, QStringLiteral("GetIdletime"));
}

bool MutterIdle::readReply(const QDBusMessage &reply, qint64 *ms) const
{
    const QVariantList args = reply.arguments();
    if (args.size() != 1 || args.first().metaType().id() != QMetaType::ULongLong)
        return false;
    *ms = qint64(std::min<qulonglong>(args.first().toULongLong(), qulonglong(1) << 53));
    return true;
}

void MutterIdle::answered()
{
    // One watch at a time; it fires on the next input and is then gone.
    if (m_watch || m_arming)
        return;
    m_arming = true;
    m_firedEarly.clear();
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(kMutter, kMutterPath, kMutter,
                                                       QStringLiteral("AddUserActiveWatch")),
                        kCallTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_arming = false;
        QDBusPendingReply<uint> reply = *w;
        if (!reply.isValid())
            return; // asked again after the next answer
        const uint id = reply.value();
        if (m_firedEarly.contains(id)) {
            noteIdle(0); // input came before the id did
            return;
        }
        m_watch = id;
    });
}

void MutterIdle::onWatchFired(uint id)
{
    // Other programs' watches (an idle watch of the settings daemon) fire too: only ours counts.
    if (m_arming) {
        m_firedEarly.insert(id);
        return;
    }
    if (!m_watch || id != m_watch)
        return;
    m_watch = 0;
    noteIdle(0);
}

// ---- freedesktop screen saver

QDBusMessage ScreenSaverIdle::idleCall() const
{
    return QDBusMessage::createMethodCall(kSaver, kSaverPath, kSaver, QStringLiteral("GetSessionIdleTime"));
}

bool ScreenSaverIdle::readReply(const QDBusMessage &reply, qint64 *ms) const
{
    const QVariantList args = reply.arguments();
    if (args.size() != 1 || args.first().metaType().id() != QMetaType::UInt)
        return false;
    *ms = qint64(args.first().toUInt());
    return true;
}

// ---- the choice

ChosenIdle::ChosenIdle(std::unique_ptr<IdleSource> x11, const QDBusConnection &bus, bool waylandSession,
                       Maker compositor, QObject *parent)
    : QObject(parent), m_x11(std::move(x11)), m_makeCompositor(std::move(compositor))
{
    auto *mutter = new MutterIdle(bus, this);
    auto *saver = new ScreenSaverIdle(bus, this);
    m_bus = {mutter, saver};
    if (m_x11 && !waylandSession)
        m_order.push_back(m_x11.get());
    m_order.push_back(mutter);
    m_order.push_back(saver);
    if (m_x11 && waylandSession)
        m_order.push_back(m_x11.get());
    connect(mutter, &BusIdle::settled, this, &ChosenIdle::choose);
    connect(saver, &BusIdle::settled, this, &ChosenIdle::choose);
    choose();
}

ChosenIdle::~ChosenIdle() = default;

void ChosenIdle::askCompositor()
{
    // A second connection to the compositor only where the bus has nothing: GNOME's idle monitor
    // needs none, and KWin's screen saver says at once that it cannot tell.
    if (!m_makeCompositor)
        return;
    for (BusIdle *b : m_bus) {
        if (b->state() != BusIdle::State::absent)
            return;
    }
    m_compositor = std::exchange(m_makeCompositor, nullptr)();
    if (!m_compositor)
        return;
    const auto after = std::find(m_order.begin(), m_order.end(), m_bus.back());
    m_order.insert(after + 1, m_compositor.get());
    connect(m_compositor.get(), &ProbedIdle::settled, this, &ChosenIdle::choose);
}

void ChosenIdle::choose()
{
    askCompositor();
    // The first source in order that works; while a better one has not answered yet, a worse one
    // that works answers meanwhile and gives way when the better one does.
    IdleKind kind = IdleKind::none;
    bool waiting = false;
    for (IdleSource *s : m_order) {
        auto *probed = dynamic_cast<ProbedIdle *>(s);
        const bool works = probed ? probed->state() == ProbedIdle::State::works : s->kind() == IdleKind::x11;
        if (works) {
            kind = probed ? probed->kind() : IdleKind::x11;
            break;
        }
        waiting = waiting || (probed && probed->state() == ProbedIdle::State::unknown);
    }
    if (kind == IdleKind::none && waiting)
        kind = IdleKind::probing;
    if (kind == m_kind)
        return;
    m_kind = kind;
    if (kind == IdleKind::none && !m_toldNone) {
        m_toldNone = true;
        qInfo().noquote() << "[varno] 이 데스크톱에서는 키보드와 마우스를 마지막으로 쓴 때를 알 수 없어요:"
                             " 자리를 비운 시간도 사용 시간으로 셉니다";
    } else if (kind != IdleKind::probing && kind != IdleKind::none) {
        qInfo().noquote() << "[varno] 자리 비움 감지:" << idleKindText(kind);
    }
    Q_EMIT kindChanged(kind);
}

std::optional<double> ChosenIdle::secondsSinceInput()
{
    for (IdleSource *s : m_order) {
        if (s->kind() != m_kind)
            continue;
        return s->secondsSinceInput();
    }
    return std::nullopt;
}

} // namespace varno::platform
