#pragma once
// The check-in card's floating panel: built on first show and kept; moves the card between
// stages, fades it in and out, keeps its height fitted, and at the list stages takes the
// keyboard for its own window (Return, Enter, Escape, the arrows), but only once the user has
// pressed inside the card: a stage reached by a timer never takes the keys from the program
// the user is typing in. Giving them up hands them back to the window that had them, ours or
// another program's.
#include "app/Ports.h"
#include "ui/now/CheckInModel.h"
#include "ui/now/CheckInCard.h"
#include "ui/parts/NotifyFloating.h"

#include <QPointer>
#include <memory>

namespace varno::parts {
class FloatingCard;
}

namespace varno::now {

class CheckInCard;

class CheckInPanel final : public QObject, public CheckInPort
{
    Q_OBJECT
public:
    CheckInPanel();
    ~CheckInPanel() override;

    CheckInModel &model() { return m_model; }
    parts::FloatingCard *panel() const { return m_panel; }
    CheckInCard *card() const { return m_card; }
    bool takesKeyboard() const;
    // Whether a press inside the card since it last left a list stage lets it take the keys.
    bool pressed() const { return m_pressed; }
    // The key routing of the card's window (also reached by tests); true when consumed.
    bool handleKey(int key);

    // CheckInPort.
    Stage stage() const override { return m_model.stage(); }
    void setCallbacks(const Callbacks &c) override { m_model.callbacks = c; }
    QString title() const override { return m_model.title(); }
    void setTitle(const QString &t) override { m_model.setTitle(t); }
    QString item() const override { return m_model.item(); }
    void setItem(const QString &i) override { m_model.setItem(i); }
    QString since() const override { return m_model.since(); }
    void setSince(const QString &s) override { m_model.setSince(s); }
    QList<Pick> picks() const override { return m_model.picks(); }
    void setPicks(const QList<Pick> &p) override { m_model.setPicks(p); }
    void setDoneOrdinal(int o) override { m_model.setDoneOrdinal(o); }
    bool pressedSwitch() const override { return m_model.pressedSwitch(); }
    void setPressedSwitch(bool on) override { m_model.setPressedSwitch(on); }
    bool pressedKeep() const override { return m_model.pressedKeep(); }
    void setPressedKeep(bool on) override { m_model.setPressedKeep(on); }
    bool showBackoff() const override { return m_model.showBackoff(); }
    void setShowBackoff(bool on) override { m_model.setShowBackoff(on); }
    void go(Stage stage) override;
    void show() override;
    void hide() override;
    void dismissUpward() override;
    bool visible() const override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    void takeKeyboard();
    void releaseKeyboard();
    // Escape from any of the application's windows closes the faces that are a layer on top.
    void holdEscapeAt(Stage stage);
    CheckInModel m_model;
    bool m_pressedResume = false; // a click on the resume prompt is being handled
    bool m_pressed = false;
    QPointer<parts::FloatingCard> m_panel;
    QPointer<CheckInCard> m_card;
};

std::unique_ptr<CheckInPort> makeCheckInPanel();

} // namespace varno::now
