#pragma once
// Keys typed right after capture was asked for in the window (its key, Ctrl+N, the menu) reach
// the window before the capture field has the keyboard (it takes it a turn later) and would fall
// on whatever had it, the sidebar say: the start of the line lost, the rest a fragment. They wait
// here instead and go to the field, in order, once it has the keyboard; to wherever the keyboard
// is when the capture closes first or the field never gets it within a second.
// Under an input method the keys become its events: a stand-in with the keyboard takes them
// meanwhile. Everything that comes while the keys wait joins one queue in the order it came and
// is handed on in that order: the window's keys, what the input method composed and committed,
// and the keys it hands back straight to the control with the keyboard (the space that ended a
// syllable), which never pass the window.
// The input method is asked about a key as the key is read from the server, when the control
// with the keyboard takes one, and the window acts on its keys only after reading all that came
// with them: keys typed on at once after the window's own capture key (Ctrl+N) are read before
// capture opens and would pass the input method as bare letters. So the hold watches that key as
// the server sends it, and when more keys are read before the window has acted on it, the
// stand-in takes the keyboard there and then, before they are read. A click on a control that
// opens capture (parts::kOpensCapture) is watched the same way: the button acts on its release,
// which is read together with the keys typed on right after it. The opener chosen in an open
// menu of that window (Return on it, a click on it) is acted on as it is read: the menu would act
// only after the keys read with it, which the input method then passes by, the menu having the
// keyboard.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/X11.h"

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
class QWindow;

namespace varno::capture {

// The property of a control that takes an input method's keys for another one still coming:
// when that one takes the keyboard from it, the syllable open in it goes on there (a change of
// focus the toolkit does not finish it for). The toolkit would otherwise finish it on the way,
// from a copy behind the engine, and reset the engine: a syllable typed across the change splits.
inline constexpr char kHandsOnComposition[] = "varnoHandsOnComposition";

class InAppKeyHold final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit InAppKeyHold(QObject *parent = nullptr);
    ~InAppKeyHold() override;

    // Holds the keys `window` gets from now on, until a capture field in it has the keyboard.
    void begin(QWidget *window);
    // The capture closed or moved to the floating panel: the held keys go where the keyboard is.
    void end();
    bool holding() const { return m_holding; }

    // The window's own command that opens capture in it; `window` names the window. Its shortcut's
    // press, or the release of a click on a control that opens capture, read while a control
    // without an input method has that window's keyboard, readies the hold for the keys read
    // after it.
    void watchOpener(QAction *opener, std::function<QWidget *()> window);
    // The control that had the keyboard of `window` before the hold took it.
    QWidget *keyboardBefore(QWidget *window) const;

    static constexpr int kLongestMs = 1000;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fieldHasKeyboard() const;
    QWidget *openerWindow() const;
    bool opens(uint8_t keycode, uint16_t state) const;
    bool clickOpens(const platform::x11::ButtonEvent &click) const;
    bool chosenInMenu(uint8_t kind, const void *event) const;
    void keysOfAClosedMenu(void *keyEvent) const;
    void hold(QWidget *window);
    void replay();
    void takeInputMethod();
    void settle();

    QPointer<QWidget> m_window;
    uint32_t m_closedMenu = 0; // the window of the menu the opener was last chosen in
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_standIn; // takes the input method's events while the keys wait
    QPointer<QWidget> m_hadFocus;
    bool m_filtering = false;
    std::vector<std::unique_ptr<QEvent>> m_keys; // everything that came while holding, in order
    QTimer m_longest;
    QMetaObject::Connection m_focus;
    bool m_holding = false;

    QPointer<QAction> m_opener;
    std::function<QWidget *()> m_openerWindow;
    // Its shortcuts as the server's keys; looked up again when the keymap or the action changes.
    mutable std::optional<std::vector<platform::x11::KeyChord>> m_openerChords;
    bool m_native = false;
    uint32_t m_openerAt = 0; // server time of the opener (a key, a click) the window has not acted on yet
    bool m_early = false;    // held from the keys after that press; capture has not opened yet
};

} // namespace varno::capture
