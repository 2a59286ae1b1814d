#pragma once
// Keys typed right after a field was asked for in a window (capture by its key, Ctrl+N or the
// menu; the picker by Ctrl+K or the menu; a folder's name field) reach the window before the
// field has the keyboard (it takes it a turn or more later, once its surface is built) and would
// fall on whatever had it, the sidebar say: the start of the line lost, the rest a fragment. They
// wait here instead and go to the field, in order, once it has the keyboard; to wherever the
// keyboard is when the surface closes first or the field never gets it within a second.
// Under an input method the keys become its events: a stand-in with the keyboard takes them
// meanwhile. Everything that comes while the keys wait joins one queue in the order it came and
// is handed on in that order: the window's keys, what the input method composed and committed,
// and the keys it hands back straight to the control with the keyboard (the space that ended a
// syllable), which never pass the window.
// The input method is asked about a key as the key is read from the server, when the control
// with the keyboard takes one, and the window acts on its keys only after reading all that came
// with them: keys typed on at once after a window's own opener key (Ctrl+N, Ctrl+K) are read
// before the field is asked for and would pass the input method as bare letters. So the hold
// watches those keys as the server sends them, and when more keys are read before the window has
// acted on one, the stand-in takes the keyboard there and then, before they are read. A click on
// a control that opens a field (kOpensField) is watched the same way: the button acts on its
// release, which is read together with the keys typed on right after it. An opener chosen in an
// open menu of that window (Return on it, a click on it) is acted on as it is read: the menu
// would act only after the keys read with it, which the input method then passes by, the menu
// having the keyboard; and once it closed, the toolkit would drop the keys the server gave it.
#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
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

namespace varno::kit {

// The property of a control that takes an input method's keys for another one still coming:
// when that one takes the keyboard from it, the syllable open in it goes on there (a change of
// focus the toolkit does not finish it for). The toolkit would otherwise finish it on the way,
// from a copy behind the engine, and reset the engine: a syllable typed across the change splits.
inline constexpr char kHandsOnComposition[] = "varnoHandsOnComposition";
// The property of a control whose click asks for a field in its window (the capture button, the
// picker's link): the keys read together with that click are the field's.
inline constexpr char kOpensField[] = "varnoOpensField";

// The rule for every field asked for: from the moment it is asked until it has the keyboard, the
// keys typed in its window wait, and are then handed to it in order, composed ones too.
// `field` is asked for now; a surface still being built asks with its window first.
void holdKeysFor(QWidget *field);
void fieldComing(QWidget *window);
// The window's command that asks for a field: its shortcut's press and its choice in a menu are
// watched as the server sends them (see above). `window` names the window.
void watchFieldOpener(QAction *opener, std::function<QWidget *()> window);

class FieldKeyHold final : public QObject, public QAbstractNativeEventFilter
{
public:
    // The one hold of the application: one keyboard, one queue.
    static FieldKeyHold &shared();
    explicit FieldKeyHold(QObject *parent = nullptr); // a hold of its own, for a test
    ~FieldKeyHold() override;

    // Holds the keys `window` gets from now on, until a control in it for which `isField` holds
    // has the keyboard (a field still to be named by holdKeysFor when empty). `owner` names who
    // may end the hold early.
    void begin(QWidget *window, std::function<bool(QWidget *)> isField, const void *owner = nullptr);
    // The surface closed or moved elsewhere: the held keys go where the keyboard is. Only the
    // hold `owner` began ends.
    void end(const void *owner);
    bool holding() const { return m_holding; }
    // The syllable the input method is composing is the coming field's: the next hold takes the
    // keyboard from the control it was composed for without the toolkit finishing it there (it
    // would, and the engine would commit it a second time as it is reset).
    void carryComposition() { m_carry = true; }

    void watchOpener(QAction *opener, std::function<QWidget *()> window);
    // The control that had the keyboard of `window` before the hold took it.
    QWidget *keyboardBefore(QWidget *window) const;

    static constexpr int kLongestMs = 1000;
    static constexpr int kLateMs = 300;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void holdKeysFor(QWidget *field);

    struct Opener {
        QPointer<QAction> action;
        std::function<QWidget *()> window;
    };
    bool fieldHasKeyboard() const;
    QWidget *activeWindowOf(const Opener &opener) const;
    const Opener *opens(uint8_t keycode, uint16_t state) const;
    QWidget *clickOpens(const platform::x11::ButtonEvent &click) const;
    const Opener *chosenInMenu(uint8_t kind, const void *event) const;
    void keysOfAClosedMenu(void *keyEvent) const;
    void hold(QWidget *window);
    void replayWhenReady();
    void replay();
    void takeInputMethod();
    void settle();

    QPointer<QWidget> m_window;
    uint32_t m_closedMenu = 0; // the window of the menu an opener was last chosen in
    QPointer<QWidget> m_closedMenuOver; // the window that menu was over
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_standIn; // takes the input method's events while the keys wait
    QPointer<QWidget> m_hadFocus;
    bool m_filtering = false;
    std::vector<std::unique_ptr<QEvent>> m_keys; // everything that came while holding, in order
    QTimer m_longest;
    QElapsedTimer m_since;
    bool m_heardLate = false;
    QMetaObject::Connection m_focus;
    bool m_holding = false;
    bool m_carry = false;
    std::function<bool(QWidget *)> m_isField;
    const void *m_owner = nullptr;

    std::vector<Opener> m_openers;
    // A shortcut of an opener changed: its chord is looked up again. A member function, so that
    // watching the same action twice connects it once.
    void forgetOpenerChords() { m_openerChords.reset(); }
    // Their shortcuts as the server's keys, with the opener each is of; looked up again when the
    // keymap or an action changes.
    mutable std::optional<std::vector<std::pair<platform::x11::KeyChord, size_t>>> m_openerChords;
    bool m_native = false;
    uint32_t m_openerAt = 0; // server time of the opener (a key, a click) the window has not acted on yet
    QPointer<QWidget> m_openerWindow; // the window of that opener
    bool m_early = false;    // held from the keys after that press; no field asked for yet
};

} // namespace varno::kit
