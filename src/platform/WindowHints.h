#pragma once

class QWindow;

// Window-manager hints through EWMH for the floating cards and panels.
// Each call is a no-op when Qt does not run on X11.
namespace varno::platform {

enum class WindowKind {
    Utility,      // _NET_WM_WINDOW_TYPE_UTILITY: floating tool panels
    Notification, // _NET_WM_WINDOW_TYPE_NOTIFICATION: the corner cards
    Dialog,
};

// Shown on every desktop (_NET_WM_STATE_STICKY plus _NET_WM_DESKTOP 0xFFFFFFFF).
void setSticky(QWindow *window, bool sticky = true);

// Sets _NET_WM_WINDOW_TYPE; call before the window is first shown.
void setWindowKind(QWindow *window, WindowKind kind);

// Keeps the window out of the taskbar and the pager.
void setSkipTaskbar(QWindow *window);

} // namespace varno::platform
