#pragma once
// Keys typed right after capture was asked for in the window (its key, Ctrl+N, the menu) reach
// the window before the capture field has the keyboard (it takes it a turn later) and would fall
// on whatever had it, the sidebar say: the start of the line lost, the rest a fragment. They wait
// here instead and go to the field, in order, once it has the keyboard; to wherever the keyboard
// is when the capture closes first or the field never gets it within a second. Under an input
// method the keys become its events (a Hangul syllable composed, then committed): a stand-in
// with the keyboard takes them meanwhile, and what it composed comes to the field as text.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QWindow;

namespace varno::capture {

// The property of a control that takes an input method's keys for another one still coming:
// when that one takes the keyboard from it, the syllable open in it goes on there (a change of
// focus the toolkit does not finish it for). The toolkit would otherwise finish it on the way,
// from a copy behind the engine, and reset the engine: a syllable typed across the change splits.
inline constexpr char kHandsOnComposition[] = "varnoHandsOnComposition";

class InAppKeyHold final : public QObject
{
public:
    explicit InAppKeyHold(QObject *parent = nullptr);
    ~InAppKeyHold() override;

    // Holds the keys `window` gets from now on, until a capture field in it has the keyboard.
    void begin(QWidget *window);
    // The capture closed or moved to the floating panel: the held keys go where the keyboard is.
    void end();
    bool holding() const { return m_holding; }

    static constexpr int kLongestMs = 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fieldHasKeyboard() const;
    void replay();
    void takeInputMethod();
    void settle();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPointer<QWidget> m_standIn; // takes the input method's events while the keys wait
    QPointer<QWidget> m_hadFocus;
    bool m_filtering = false;
    std::vector<std::unique_ptr<QEvent>> m_keys;
    QTimer m_longest;
    QMetaObject::Connection m_focus;
    bool m_holding = false;
};

} // namespace varno::capture
