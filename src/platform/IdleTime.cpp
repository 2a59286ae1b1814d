#include "platform/IdleTime.h"

#include "platform/X11.h"

#include <QDebug>
#include <cstdlib>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace varno::platform {

namespace {

class NoIdleSource final : public IdleSource {
public:
    std::optional<double> secondsSinceInput() override { return std::nullopt; }
};

class X11IdleSource final : public IdleSource {
public:
    std::optional<double> secondsSinceInput() override
    {
        xcb_connection_t *c = x11::connection();
        const uint32_t root = x11::rootWindow();
        if (!c || !root)
            return std::nullopt;
        if (!m_checked) {
            m_checked = true;
            const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_screensaver_id);
            m_present = ext && ext->present;
            if (!m_present)
                qInfo().noquote() << "[varno] MIT-SCREEN-SAVER 없음: 입력 시간을 알 수 없어 항상 사용 중으로 봅니다";
        }
        if (!m_present)
            return std::nullopt;
        xcb_screensaver_query_info_reply_t *reply =
            xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root), nullptr);
        if (!reply)
            return std::nullopt;
        const double seconds = reply->ms_since_user_input / 1000.0;
        std::free(reply);
        return seconds;
    }

private:
    bool m_checked = false;
    bool m_present = false;
};

} // namespace

std::unique_ptr<IdleSource> createIdleSource()
{
    if (x11::connection())
        return std::make_unique<X11IdleSource>();
    return std::make_unique<NoIdleSource>();
}

} // namespace varno::platform
