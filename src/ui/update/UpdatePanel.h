#pragma once

#include "app/Ports.h"
#include "platform/update/UpdateCheck.h"
#include "store/Scheduler.h"
#include "ui/parts/NotifyFloating.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace varno::updateui {

class UpdateCardView;

// Puts the update card at the top right of the screen without taking the keyboard. An offer
// hides itself 30 s after showing (8 s after the pointer leaves it) while it is still only
// offered; a download or an installation stays until the relaunch. Each showing builds a new
// card; hiding lets the old one rise and fade on its own.
class UpdatePanelController final : public QObject, public UpdateCardPort {
    Q_OBJECT
public:
    // `scheduler` runs the auto-hide (real timers when null); not owned.
    explicit UpdatePanelController(update::UpdateCheck &model, Scheduler *scheduler = nullptr, QObject *parent = nullptr);
    ~UpdatePanelController() override;

    void show() override;
    bool visible() const override;
    void hide();

    // Run when the user answers "나중에", before the card hides.
    std::function<void()> onDismiss;

    parts::FloatingCard *panel() const { return m_panel; }
    UpdateCardView *card() const;
    bool hidePending() const { return m_fade != 0; }

private:
    void build();
    void relayout(bool animated);
    void scheduleFade(double seconds);
    void cancelFade();

    update::UpdateCheck &m_model;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler *m_scheduler;
    QPointer<parts::FloatingCard> m_panel;
    Scheduler::Handle m_fade = 0;
};

} // namespace varno::updateui
