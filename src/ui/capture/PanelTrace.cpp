/*
 * Reports how the capture panel comes up and which keys reach it, when VARNO_TRACE_CAPTURE is set.
 * One object listens both to the X events as the application reads them and to Qt's events for the
 * panel's window and its sheet, so the two can be compared in one trace. It only observes: both
 * filters return false and each event goes on its way. The field's text is printed separately,
 * straight to stderr.
 */
#include "ui/capture/PanelTrace.h"

#include "platform/X11.h"
#include "platform/X11KeyHold.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <xcb/xcb.h>

namespace varno::capture {

namespace {

class PanelTrace final : public QObject, public QAbstractNativeEventFilter
{
public:
    static void watch(QWidget *panel, QWidget *sheet)
    {
        if (!qEnvironmentVariableIsSet("VARNO_TRACE_CAPTURE"))
            return;
        // The panel is the parent and owns the tracer, which goes when the panel does.
        auto *t = new PanelTrace(panel);
        // winId() comes first because it creates the native window if there is none yet; before
        // that windowHandle() may be null.
        t->m_window = uint32_t(panel->winId());
        t->m_activeAtom = platform::x11::atom("_NET_ACTIVE_WINDOW");
        panel->windowHandle()->installEventFilter(t);
        sheet->installEventFilter(t);
        QCoreApplication::instance()->installNativeEventFilter(t);
    }
    ~PanelTrace() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        // The top bit only marks an event sent by another client, so 0x82 and 0x02 are both a key
        // press.
        switch (ev->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<xcb_reparent_notify_event_t *>(ev)->window == m_window)
                platform::traceCapture("panel reparented");
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<xcb_map_notify_event_t *>(ev)->window == m_window)
                platform::traceCapture("panel mapped");
            break;
        // Press and release share one struct layout, so both are read through the press type.
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            // Which keys reached the panel, and when the server got them; a key at another window
            // of ours by that window.
            if (reinterpret_cast<xcb_key_press_event_t *>(ev)->event == m_window)
                platform::traceCapture((ev->response_type & 0x7f) == XCB_KEY_PRESS ? "key down at server time"
                                                                                   : "key up at server time",
                                       reinterpret_cast<xcb_key_press_event_t *>(ev)->time);
            else if ((ev->response_type & 0x7f) == XCB_KEY_PRESS)
                platform::traceCapture("key down at another window of ours",
                                       reinterpret_cast<xcb_key_press_event_t *>(ev)->event);
            break;
        case XCB_FOCUS_IN:
            if (reinterpret_cast<xcb_focus_in_event_t *>(ev)->event == m_window)
                platform::traceCapture("panel focus in", reinterpret_cast<xcb_focus_in_event_t *>(ev)->detail);
            break;
        // Other properties of the root window change too, so both the atom and the window must
        // match.
        case XCB_PROPERTY_NOTIFY:
            if (reinterpret_cast<xcb_property_notify_event_t *>(ev)->atom == m_activeAtom
                && reinterpret_cast<xcb_property_notify_event_t *>(ev)->window == platform::x11::rootWindow())
                platform::traceCapture("active window changed (window manager)");
            break;
        default:
            break;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The filter sits on a window and a widget: Expose counts only for the former, Paint only
        // for the latter. Filters run before the receiver, so the paint line is written just
        // before the sheet handles its paint.
        if (e->type() == QEvent::Expose && o->isWindowType())
            platform::traceCapture("panel exposed");
        else if (e->type() == QEvent::Paint && !o->isWindowType())
            platform::traceCapture("panel painted");
        return false;
    }

private:
    using QObject::QObject;
    uint32_t m_window = 0;
    uint32_t m_activeAtom = 0;
};
} // namespace

// Call once for a panel: while tracing is on, each call adds another tracer and every line would
// come twice.
void tracePanel(QWidget *panel, QWidget *sheet)
{
    PanelTrace::watch(panel, sheet);
}

void traceField(const char *what, const QString &text)
{
    // Read at the first call and kept, so a later change of the variable has no effect here.
    static const bool on = qEnvironmentVariableIsSet("VARNO_TRACE_CAPTURE");
    if (!on)
        return;
    // Encoding keeps the text on one line of plain ASCII, whatever quotes or line breaks it holds:
    // a space prints as %20, é as %C3%A9.
    const QByteArray encoded = QUrl::toPercentEncoding(text);
    std::fprintf(stderr, "[capture] %s: \"%s\"\n", what, encoded.constData());
}

} // namespace varno::capture
