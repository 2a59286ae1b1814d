/*
 * Chooses where idle time comes from and keeps one process-wide record of that choice.
 * createIdleSource returns an X11 source directly when that suffices; otherwise it hands that
 * source, the session bus and a Wayland maker to a ChosenIdle, whose kindChanged signal keeps the
 * record current. The record is an atomic, so idleKind can be read from any thread.
 */
#include "platform/IdleTime.h"

#include "platform/DBusIdle.h"
#include "platform/Session.h"
#include "platform/WaylandIdle.h"
#include "platform/X11.h"

#include <QDBusConnection>
#include <cstdlib>

#include <atomic>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace varno::platform {

namespace {

std::atomic<IdleKind> g_kind{IdleKind::probing};

class X11IdleSource final : public IdleSource {
public:
    std::optional<double> secondsSinceInput() override
    {
        // Checked before the request goes out: kind() reports x11 only after it found a
        // connection, a root window and the extension.
        if (kind() != IdleKind::x11)
            return std::nullopt;
        xcb_connection_t *c = x11::connection();
        xcb_screensaver_query_info_reply_t *reply =
            xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, x11::rootWindow()), nullptr);
        // No reply means the request failed, so the answer is unknown rather than zero seconds.
        if (!reply)
            return std::nullopt;
        const double seconds = reply->ms_since_user_input / 1000.0;
        // xcb hands over replies allocated with malloc, so the caller frees them; 2500 ms has
        // become 2.5 seconds by now.
        std::free(reply);
        return seconds;
    }

    IdleKind kind() const override
    {
        // The extension is looked up once and either result is kept, hence the mutable fields in a
        // const method.
        if (!m_checked) {
            m_checked = true;
            xcb_connection_t *c = x11::connection();
            // Xwayland under mutter has no MIT-SCREEN-SAVER.
            const xcb_query_extension_reply_t *ext =
                c && x11::rootWindow() ? xcb_get_extension_data(c, &xcb_screensaver_id) : nullptr;
            m_present = ext && ext->present;
        }
        return m_present ? IdleKind::x11 : IdleKind::none;
    }

private:
    mutable bool m_checked = false;
    mutable bool m_present = false;
};

} // namespace

std::unique_ptr<IdleSource> createIdleSource()
{
    std::unique_ptr<IdleSource> x11;
    if (x11::connection())
        x11 = std::make_unique<X11IdleSource>();
    const bool wayland = session().wayland;
    // A plain X11 session with the extension needs no bus at all.
    if (x11 && !wayland && x11->kind() == IdleKind::x11) {
        setIdleKind(IdleKind::x11);
        return x11;
    }
    ChosenIdle::Maker compositor;
    // Left empty otherwise, so ChosenIdle gets no compositor source to make.
    if (wayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        compositor = [] { return std::make_unique<WaylandIdle>(); };
    auto chosen = std::make_unique<ChosenIdle>(std::move(x11), QDBusConnection::sessionBus(), wayland,
                                               std::move(compositor));
    setIdleKind(chosen->kind());
    // The source is also the connection's context, so the connection ends with it.
    QObject::connect(chosen.get(), &ChosenIdle::kindChanged, chosen.get(), [](IdleKind k) { setIdleKind(k); });
    return chosen;
}

IdleKind idleKind()
{
    return g_kind.load();
}

void setIdleKind(IdleKind kind)
{
    g_kind.store(kind);
}

QString idleKindText(IdleKind kind)
{
    switch (kind) {
    case IdleKind::probing: return QStringLiteral("확인하는 중");
    case IdleKind::x11: return QStringLiteral("X 서버에서 입력 시간을 읽어요");
    case IdleKind::gnome: return QStringLiteral("GNOME에서 입력 시간을 읽어요");
    case IdleKind::screenSaver: return QStringLiteral("데스크톱 화면 보호기에서 입력 시간을 읽어요");
    case IdleKind::wayland: return QStringLiteral("Wayland 컴포지터에서 입력 시간을 읽어요");
    case IdleKind::none: return QStringLiteral("이 데스크톱에서는 자리를 비운 때를 알 수 없어, 흐른 시간을 모두 셉니다");
    }
    return {};
}

} // namespace varno::platform
