#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

// Keys typed right after the capture chord, before the panel it opens has the keyboard, would
// otherwise go half to the program in front and half to the panel. The chord's passive grab
// freezes the keyboard at the press: the server keeps every key typed after it, in order, as the
// real keys they are. The hold leaves the keyboard frozen until it is known where those keys
// belong, then lets it go on, and the server hands them to whichever window has the keyboard:
// - the chord opened a window that takes the keys (the panel): once that window has the keyboard;
// - it opened nothing that takes keys: at once, so the program in front gets them as typed;
// - the window never got the keyboard: after a second, wherever the keyboard is then.
namespace varno::platform {

// VARNO_TRACE_CAPTURE=1: the capture key's steps on standard error, in ms since the first one.
void traceCapture(const char *what, uint32_t arg = 0);

class X11KeyHold : public QObject {
public:
    static X11KeyHold &shared();
    ~X11KeyHold() override;

    // The chord's press, seen with the keyboard frozen by its grab.
    void begin();
    // A focus event from the X connection (the target getting the keyboard ends the hold).
    void filter(void *xcbEvent);
    // The window the held keys are for (the capture panel, once asked to take the keyboard).
    void handTo(uint32_t window);
    // The chord has been acted on; when nothing asked for the keys, they go where they would have.
    void noTarget();
    // The window the keys were for closed before it had them.
    void targetGone();

    // The longest the keyboard stays frozen for a window that does not get it.
    static constexpr int kLongestMs = 1000;

private:
    X11KeyHold();
    void release(const char *why);

    bool m_holding = false;
    uint32_t m_target = 0;
    QTimer m_longest;
};

} // namespace varno::platform
