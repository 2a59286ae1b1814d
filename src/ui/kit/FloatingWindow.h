#pragma once
// Base of the non-activating floating panels: a frameless tool window that stays on top, is
// shown without taking the keyboard, sits on every desktop and tells the window manager what
// kind of window it is. Without a compositor it paints opaque and its fades become instant.
#include <QRegion>
#include <QWidget>

namespace varno::kit {

class FloatingWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Utility, Notification, Dialog };

    explicit FloatingWindow(Kind kind = Kind::Utility, QWidget *parent = nullptr);

    // Whether translucency works (a compositing manager owns the screen); false off X11.
    static bool compositing();
    // True when the window should paint its own opaque background.
    bool opaque() const { return !m_translucent; }

    void fadeIn(int ms);
    void fadeOut(int ms);

    // Lets a panel that must type take the keyboard after all (and activates it when shown).
    // Changes the native window in place: a shown panel stays shown.
    void setTakesFocus(bool takes);
    bool takesFocus() const { return m_takesFocus; }

    // Where clicks land, in widget coordinates (the card without its shadow margins); clicks
    // elsewhere go to the window beneath. Empty: the whole window.
    void setInputRegion(const QRegion &region);
    QRegion inputRegion() const { return m_inputRegion; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void applyX11Hints();
    void applyInputRegion();
    Kind m_kind;
    bool m_translucent = false;
    bool m_takesFocus = false;
    QRegion m_inputRegion;
};

} // namespace varno::kit
