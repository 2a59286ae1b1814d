/*
 * Works out the time since the last input from a Wayland compositor's idle notices, over a private
 * connection driven by the Qt event loop. The constructor connects, asks for the registry and
 * sends a sync; its answer leads to globalsDone(), which either makes two notifications or reports
 * the source absent. The long notification feeds the model its idle and resumed times, while the
 * one-millisecond one only looks for the first input. A connection that fails later goes through
 * lost(), which sets it aside at once and frees it on a later turn of the event loop.
 */
#include "platform/WaylandIdle.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <ext-idle-notify-v1-client-protocol.h>
#include <kde-idle-client-protocol.h>
#include <wayland-client.h>

namespace varno::platform {

// ---- the model

void IdleFromNotices::idled(qint64 atMs)
{
    // A repeated notice keeps the first time, so the count does not fall back to the timeout.
    if (!m_idledAt)
        m_idledAt = atMs;
}

void IdleFromNotices::resumed(qint64)
{
    m_idledAt.reset();
    m_seen = true;
}

void IdleFromNotices::inputSeen()
{
    m_seen = true;
}

std::optional<double> IdleFromNotices::seconds(qint64 nowMs) const
{
    if (!m_seen)
        return std::nullopt;
    if (!m_idledAt)
        return 0.0;
    // With a timeout of 2000 ms, a notice at 10000 and now at 15000, this is (2000 + 5000) / 1000
    // = 7.0 seconds. The max keeps a time before the notice from pulling the count below the
    // timeout.
    return double(m_timeoutMs + std::max<qint64>(0, nowMs - *m_idledAt)) / 1000.0;
}

// ---- the connection

struct WaylandIdle::Wl {
    // Set before the first listener is added: the static callbacks reach the model, the clock and
    // the timer through it.
    WaylandIdle *owner = nullptr;
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_callback *sync = nullptr;
    wl_seat *seat = nullptr;
    // The registry announces a removal by number alone, so the numbers of the bound globals are
    // kept for globalRemove().
    uint32_t seatName = 0;
    ext_idle_notifier_v1 *notifier = nullptr;
    uint32_t notifierName = 0;
    org_kde_kwin_idle *kdeIdle = nullptr;
    uint32_t kdeIdleName = 0;
    ext_idle_notification_v1 *notification = nullptr;
    org_kde_kwin_idle_timeout *kdeTimeout = nullptr;
    // The first-input watch, until that input comes.
    ext_idle_notification_v1 *firstWatch = nullptr;
    org_kde_kwin_idle_timeout *kdeFirstWatch = nullptr;
    bool firstWatchIdle = false;
    QSocketNotifier *readable = nullptr;

    ~Wl()
    {
        // The notifier goes first, so nothing watches the descriptor once it is closed. Then
        // notifications go before the globals they were made from, and the display last, because
        // destroying a proxy needs its connection. The null checks let this run at any stage of
        // the setup.
        delete readable;
        dropFirstWatch();
        if (notification)
            ext_idle_notification_v1_destroy(notification);
        if (kdeTimeout)
            org_kde_kwin_idle_timeout_release(kdeTimeout);
        if (notifier)
            ext_idle_notifier_v1_destroy(notifier);
        if (kdeIdle)
            org_kde_kwin_idle_destroy(kdeIdle);
        if (seat)
            wl_seat_destroy(seat);
        if (sync)
            wl_callback_destroy(sync);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            // Sends the buffered destroy requests, which disconnecting alone would not do.
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    void dropFirstWatch()
    {
        if (firstWatch)
            ext_idle_notification_v1_destroy(firstWatch);
        if (kdeFirstWatch)
            org_kde_kwin_idle_timeout_release(kdeFirstWatch);
        // Cleared because this runs from the first resume, the held-off timer and the destructor;
        // a later call must not destroy the same object again.
        firstWatch = nullptr;
        kdeFirstWatch = nullptr;
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
    {
        auto *wl = static_cast<Wl *>(data);
        // The first global of each kind is kept, so input on a second seat does not count. Both
        // idle interfaces are bound when offered; globalsDone() chooses between them.
        if (!wl->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            // Version 1: only the seat's identity is needed, none of its events.
            wl->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            wl->seatName = name;
            wl_seat_add_listener(wl->seat, &seatListener, wl);
        } else if (!wl->notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
            wl->notifier = static_cast<ext_idle_notifier_v1 *>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
            wl->notifierName = name;
        } else if (!wl->kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
            wl->kdeIdle =
                static_cast<org_kde_kwin_idle *>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
            wl->kdeIdleName = name;
        }
    }

    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        auto *wl = static_cast<Wl *>(data);
        // A notifier counts only while a notification made from it exists. With both interfaces
        // bound and the ext one in use, the removal of the KDE one is ignored.
        const bool inUse = (wl->seat && name == wl->seatName) ||
                           ((wl->notification || wl->firstWatch) && name == wl->notifierName) ||
                           ((wl->kdeTimeout || wl->kdeFirstWatch) && name == wl->kdeIdleName);
        if (inUse)
            wl->owner->lost("the seat or the idle notifier went away");
    }

    static void syncDone(void *data, wl_callback *callback, uint32_t)
    {
        auto *wl = static_cast<Wl *>(data);
        // The callback fires once. It is destroyed and cleared here so that the destructor does
        // not destroy it a second time.
        wl_callback_destroy(callback);
        wl->sync = nullptr;
        wl->owner->globalsDone();
    }

    static void seatCapabilities(void *, wl_seat *, uint32_t) {}
    static void seatNameEvent(void *, wl_seat *, const char *) {}

    static void idled(void *data)
    {
        auto *wl = static_cast<Wl *>(data);
        // Stamped when the notice is handled, not when it was sent, so a busy event loop makes the
        // count short by that delay.
        wl->owner->m_model.idled(wl->owner->m_clock.elapsed());
    }
    static void resumed(void *data)
    {
        auto *wl = static_cast<Wl *>(data);
        wl->owner->m_model.resumed(wl->owner->m_clock.elapsed());
    }
    // The first-input watch goes idle at once; it comes back on the first input.
    static void firstIdled(void *data)
    {
        auto *wl = static_cast<Wl *>(data);
        wl->firstWatchIdle = true;
        // Going idle shows that the compositor is not holding idle off, so the timer must not
        // declare the person present; that now waits for real input.
        wl->owner->m_heldOff.stop();
    }
    static void firstResumed(void *data)
    {
        auto *wl = static_cast<Wl *>(data);
        wl->dropFirstWatch();
        wl->owner->firstInput();
    }
    static void extFirstIdled(void *data, ext_idle_notification_v1 *) { firstIdled(data); }
    static void extFirstResumed(void *data, ext_idle_notification_v1 *) { firstResumed(data); }
    static void kdeFirstIdled(void *data, org_kde_kwin_idle_timeout *) { firstIdled(data); }
    static void kdeFirstResumed(void *data, org_kde_kwin_idle_timeout *) { firstResumed(data); }
    static void extIdled(void *data, ext_idle_notification_v1 *) { idled(data); }
    static void extResumed(void *data, ext_idle_notification_v1 *) { resumed(data); }
    static void kdeIdled(void *data, org_kde_kwin_idle_timeout *) { idled(data); }
    static void kdeResumed(void *data, org_kde_kwin_idle_timeout *) { resumed(data); }

    // libwayland keeps a pointer to the listener table rather than a copy, so these need static
    // storage. The entries follow the order of the events in the protocol.
    static constexpr wl_registry_listener registryListener{&global, &globalRemove};
    static constexpr wl_callback_listener syncListener{&syncDone};
    static constexpr wl_seat_listener seatListener{&seatCapabilities, &seatNameEvent};
    static constexpr ext_idle_notification_v1_listener extListener{&extIdled, &extResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeListener{&kdeIdled, &kdeResumed};
    static constexpr ext_idle_notification_v1_listener extFirstListener{&extFirstIdled, &extFirstResumed};
    static constexpr org_kde_kwin_idle_timeout_listener kdeFirstListener{&kdeFirstIdled, &kdeFirstResumed};
};

WaylandIdle::WaylandIdle(QObject *parent) : ProbedIdle(parent), m_wl(std::make_unique<Wl>())
{
    m_clock.start();
    m_heldOff.setSingleShot(true);
    m_heldOff.setInterval(kHeldOffAfterMs);
    connect(&m_heldOff, &QTimer::timeout, this, [this] {
        // Never idle, not even for a millisecond: idle is held off, and the person counts as present.
        if (m_wl) {
            m_wl->dropFirstWatch();
            wl_display_flush(m_wl->display);
        }
        firstInput();
    });
    m_wl->owner = this;
    // Connecting to a local socket does not wait on the compositor; everything after is read as
    // it arrives.
    m_wl->display = wl_display_connect(nullptr);
    if (!m_wl->display) {
        m_wl.reset();
        setState(State::absent);
        return;
    }
    m_wl->registry = wl_display_get_registry(m_wl->display);
    wl_registry_add_listener(m_wl->registry, &Wl::registryListener, m_wl.get());
    // Requests are answered in order, so this callback comes after the globals that the registry
    // announces at the start.
    m_wl->sync = wl_display_sync(m_wl->display);
    wl_callback_add_listener(m_wl->sync, &Wl::syncListener, m_wl.get());
    m_wl->readable = new QSocketNotifier(wl_display_get_fd(m_wl->display), QSocketNotifier::Read);
    connect(m_wl->readable, &QSocketNotifier::activated, this, &WaylandIdle::read);
    // Requests sit in a buffer until flushed. EAGAIN means the socket is full for now, and the
    // flush in read() sends the rest.
    if (wl_display_flush(m_wl->display) < 0 && errno != EAGAIN)
        lost("the first requests could not be sent");
}

// Defined here, where Wl is complete, because the unique_ptr members need that to delete it.
WaylandIdle::~WaylandIdle() = default;

std::optional<double> WaylandIdle::secondsSinceInput()
{
    // Even a working source can have no answer: the model gives none until input has been seen.
    if (state() != State::works)
        return std::nullopt;
    return m_model.seconds(m_clock.elapsed());
}

void WaylandIdle::firstInput()
{
    // Reached from the first watch's resume or from the timer. The main notification's resume may
    // already have marked input as seen.
    m_heldOff.stop();
    if (!m_model.seen())
        m_model.inputSeen();
}

void WaylandIdle::read()
{
    if (!m_wl)
        return;
    // prepare_read fails while events are queued; the read is then skipped, the dispatch below
    // empties the queue, and the notifier fires again for data left in the socket. After a
    // successful prepare_read, read_events ends the read intent even when it fails.
    wl_display *d = m_wl->display;
    // Events already queued are handed out first; otherwise read what the socket has, without
    // waiting (the notifier said it is readable).
    if (wl_display_prepare_read(d) == 0 && wl_display_read_events(d) < 0) {
        lost("the compositor closed the connection");
        return;
    }
    // The display outlives this call even if a listener drops the connection, since drop() frees
    // it only on a later turn.
    if (wl_display_dispatch_pending(d) < 0) {
        lost("a protocol error");
        return;
    }
    // A listener may have ended the connection (lost) while dispatching.
    if (m_wl && wl_display_flush(m_wl->display) < 0 && errno != EAGAIN)
        lost("requests could not be sent");
}

void WaylandIdle::globalsDone()
{
    Wl &wl = *m_wl;
    if (!wl.seat || (!wl.notifier && !wl.kdeIdle)) {
        // A compositor without idle notifications (mutter 43): nothing to keep the connection for.
        drop();
        setState(State::absent);
        return;
    }
    // The ext protocol wins when both are offered. The requests made here are sent by the flush in
    // read(), which is dispatching the sync's answer.
    if (wl.notifier) {
        wl.notification = ext_idle_notifier_v1_get_idle_notification(wl.notifier, uint32_t(kNoticeAfterMs), wl.seat);
        ext_idle_notification_v1_add_listener(wl.notification, &Wl::extListener, &wl);
        wl.firstWatch = ext_idle_notifier_v1_get_idle_notification(wl.notifier, 1, wl.seat);
        ext_idle_notification_v1_add_listener(wl.firstWatch, &Wl::extFirstListener, &wl);
    } else {
        wl.kdeTimeout = org_kde_kwin_idle_get_idle_timeout(wl.kdeIdle, wl.seat, uint32_t(kNoticeAfterMs));
        org_kde_kwin_idle_timeout_add_listener(wl.kdeTimeout, &Wl::kdeListener, &wl);
        wl.kdeFirstWatch = org_kde_kwin_idle_get_idle_timeout(wl.kdeIdle, wl.seat, 1);
        org_kde_kwin_idle_timeout_add_listener(wl.kdeFirstWatch, &Wl::kdeFirstListener, &wl);
    }
    // A notification's timeout runs from its making, whatever came before: the person counts as
    // away until the first input after the start, which the watch tells.
    m_heldOff.start();
    setState(State::works);
}

void WaylandIdle::drop()
{
    // Freed from the event loop: this may run inside a listener that libwayland is still in.
    m_wl->readable->setEnabled(false);
    // m_wl is null from here on, so read() and lost() return early, while listeners still on the
    // stack keep a valid Wl until the queued call runs.
    m_dropped = std::move(m_wl);
    QMetaObject::invokeMethod(this, [this] { m_dropped.reset(); }, Qt::QueuedConnection);
}

void WaylandIdle::lost(const char *why)
{
    // One connection may be reported lost more than once; only the first report acts, as drop()
    // needs a live m_wl.
    if (!m_wl)
        return;
    drop();
    // Checked before the state changes below: a failure during the setup goes to absent without a
    // message.
    if (state() == State::works)
        qInfo().noquote() << "[varno] 컴포지터에서 입력 시간을 더는 읽을 수 없습니다:" << why;
    setState(State::absent);
}

} // namespace varno::platform
