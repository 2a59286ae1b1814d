#pragma once
// The check-in card's floating panel: built on first show and kept; moves the card between
// stages, fades it in and out, keeps its height fitted, and only at the list stages takes the
// keyboard for its own window (Return, Enter, Escape, the arrows).
#include "app/Ports.h"
#include "ui/now/CheckInModel.h"
#include "ui/now/CheckInCard.h"
#include "ui/parts/NotifyFloating.h"

#include <QPointer>
#include <memory>

namespace parts {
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
    // The key routing of the card's window (also reached by tests); true when consumed.
    bool handleKey(int key);

    // CheckInPort.
    Stage stage() const override { return m_model.stage(); }
    void setCallbacks(const Callbacks &c) override { m_model.callbacks = c; }
    QString title() const override { return m_model.title(); }
    void setTitle(const QString &t) override { m_model.setTitle(t); }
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

private:
    void build();
    void takeKeyboard();
    void releaseKeyboard();
    CheckInModel m_model;
    QPointer<parts::FloatingCard> m_panel;
    QPointer<CheckInCard> m_card;
};

std::unique_ptr<CheckInPort> makeCheckInPanel();

} // namespace varno::now
