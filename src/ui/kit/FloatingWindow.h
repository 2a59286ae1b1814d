#pragma once
// Base of the non-activating floating panels: a frameless tool window that stays on top, is
// shown without taking the keyboard, sits on every desktop and tells the window manager what
// kind of window it is. Without a compositor it paints opaque and its fades become instant.
#include <QElapsedTimer>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace varno::kit {

class FloatingWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Utility, Notification, Dialog };

    explicit FloatingWindow(Kind kind = Kind::Utility, QWidget *parent = nullptr);
    ~FloatingWindow() override;

    // Whether translucency works (a compositing manager owns the screen); false off X11.
    static bool compositing();
    // True when the window should paint its own opaque background.
    bool opaque() const { return !m_translucent; }

    // From opacity `from` (see Motion::firstFrame).
    void fadeIn(int ms, qreal from = 0.0);
    void fadeOut(int ms);

    // The one keyboard rule of floating windows. A window takes the keyboard only while its
    // stage asks for it (and is activated when shown); taking it remembers the window the person
    // was in, the window manager's active one, ours or another program's. Giving it up hands the
    // keyboard back there, and an activation by the window manager that lands after that (asked
    // for before, or by a press) is undone the same way. Changes the native window in place: a
    // shown window stays shown.
    void setTakesFocus(bool takes);
    bool takesFocus() const { return m_takesFocus; }
    // Asks for the keyboard now for a window that takes it, as the answer to the person's input
    // at the server time `userTime` (a global key the toolkit never saw), or to their last press
    // or key in this application when 0: a window manager refuses an older request.
    void activateFor(quint32 userTime);
    // The X window that had the keyboard before this one took it; 0 for none.
    quint32 previousWindow() const { return m_previous; }
    // Whether this window holds the keyboard, as Qt or the window manager sees it.
    bool holdsKeyboard() const;

    // Where clicks land, in widget coordinates (the card without its shadow margins); clicks
    // elsewhere go to the window beneath. Empty: the whole window.
    void setInputRegion(const QRegion &region);
    QRegion inputRegion() const { return m_inputRegion; }

    // Kept ready while hidden (X11 with a window manager, for a window with no mask): the window
    // stays mapped and managed, but with no pixel (an empty shape), off the screens as far as the
    // window manager lets it, taking no keys or clicks and offered to no window switcher, task
    // bar or pager; showing it is then a move and an activation rather than a new window for the
    // window manager to take on. The toolkit still counts it hidden, and so do screen readers.
    // Shown, it takes the keyboard as the window manager sets it (ICCCM's passive way, no
    // WM_TAKE_FOCUS). From now, and again after each hiding once `settled` says the window's
    // going has settled (asked every few tens of milliseconds; none: at once).
    void keepReady(std::function<bool()> settled = {});
    // Mapped with nothing to show now, waiting to be shown.
    bool waitingReady() const;
    // For a window that takes the keyboard and waits ready: asks for the keyboard now, as the
    // answer to input at `userTime` (see activateFor), before it is shown; showing it follows at
    // once. The window manager then gives it as it activates a window it has, before any of the
    // showing's own work reaches it. False (nothing asked) when it was not waiting ready.
    bool activateReady(quint32 userTime);

    // Taken off the screen by the key holder while the app cannot answer: a window that takes
    // presses beyond its own card (a dim) or holds the keyboard for a line. Every other floating
    // window stays up meanwhile: it takes only presses on itself, and holds no grab.
    void setOffWhileStalled(bool off);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
    // A window manager that was stalled may map the window after the toolkit hid it: it would
    // hold the keyboard unpainted, deaf to every key. Such a map is withdrawn at once.
    bool nativeEvent(const QByteArray &type, void *message, qintptr *result) override;

private:
    void rememberActive();
    void rememberActive(quint32 active);
    void giveKeyboardBack();
    void applyX11Hints();
    void dropTransientFor();
    void applyInputRegion();
    void park();
    void unpark();
    void placeFromReady();
    void withdrawParked();
    quint32 unparkHints();
    void keepReadyAgain();
    void refuseKeysWhileWaiting();
    bool shownFromReady(bool *activated);
    void tellMapped();
    // Whether an X event is one of the window's while it waits ready that the toolkit does not
    // hear of: its own map, or a focus it must not keep.
    bool readyEvent(const QByteArray &type, void *message);
    Kind m_kind;
    bool m_translucent = false;
    bool m_takesFocus = false;
    bool m_offWhileStalled = false;
    quint32 m_previous = 0;
    QElapsedTimer m_released; // since the keyboard was given up: a later activation is undone
    QRegion m_inputRegion;
    struct Ready;
    Ready *m_ready = nullptr; // owned; kept ready while hidden (keepReady)
};

} // namespace varno::kit
