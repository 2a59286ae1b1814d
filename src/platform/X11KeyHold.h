#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>

// Keys typed right after the capture chord, before the panel it opens has the keyboard, would
// otherwise go half to the program in front and half to the panel. At the chord the server already
// holds the keyboard for us (the chord's passive grab); the hold makes that grab active at once,
// keeps every key that arrives, and gives them, in order, to the window they were meant for once
// that window has the keyboard. The grab ends on every path: the window has the keyboard and the
// keys paused, nothing took them (given back to whoever has the keyboard), or a second passed.
namespace varno::platform {

// VARNO_TRACE_CAPTURE=1: the capture key's steps on standard error, in ms since the first one.
void traceCapture(const char *what, uint32_t arg = 0);

class X11KeyHold : public QObject {
public:
    static X11KeyHold &shared();
    ~X11KeyHold() override;

    // The chord's press, with its server time and key code.
    void begin(uint32_t time, uint8_t chordKey);
    // A key or focus event from the X connection; true when the hold took it.
    bool filter(void *xcbEvent);
    // The window the held keys are for (the capture panel, once asked to take the keyboard).
    void handTo(uint32_t window);
    // The chord opened nothing that takes keys: release and give back what was held.
    void noTarget();
    // The window the keys went to closed again (its Escape among them): the keys typed from now
    // on are for the window given the keyboard, so the grab ends at once.
    void targetGone();

    bool holding() const { return m_stage == Stage::held || m_stage == Stage::passing; }
    bool targeted() const { return m_target != 0; }

    // How long the keys may pause before the grab ends, and the longest hold.
    static constexpr int kQuietMs = 60;
    static constexpr int kLongestMs = 1000;
    static constexpr int kDrainMs = 300;

private:
    enum class Stage { idle, held, passing, draining };
    using Raw = std::array<uint8_t, 32>;

    X11KeyHold();
    void ready();
    void release();
    void send(const Raw &raw, uint32_t window);
    void finish();

    Stage m_stage = Stage::idle;
    uint32_t m_target = 0;
    uint8_t m_chordKey = 0;
    bool m_chordDown = false;
    QList<Raw> m_held;
    QTimer m_quiet;   // the keys paused while passing: release the grab
    QTimer m_longest; // the hold's deadline
    QTimer m_drain;   // keys the server sent before the release still arrive for a moment
};

} // namespace varno::platform
