#include "platform/X11.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <xcb/xcb.h>

namespace varno::platform::x11 {

xcb_connection_t *connection()
{
#if QT_CONFIG(xcb)
    if (auto *app = qGuiApp) {
        if (auto *x = app->nativeInterface<QNativeInterface::QX11Application>())
            return x->connection();
    }
#endif
    return nullptr;
}

uint32_t rootWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem > 0 ? it.data->root : 0;
}

uint32_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    const uint32_t a = reply->atom;
    std::free(reply);
    return a;
}

} // namespace varno::platform::x11
