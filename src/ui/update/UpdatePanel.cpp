/*
 * Puts the update card on screen, keeps its size in step with the model and takes an unanswered
 * offer away after a delay. show() builds a card if none is held, refreshes it, places it and
 * starts the timer; the pointer entering the card stops that timer and leaving starts a shorter
 * one. hide() gives the card up before it fades, so the departing card removes itself.
 */
#include "ui/update/UpdatePanel.h"

#include "ui/parts/NotifyFloating.h"
#include "ui/update/UpdateCard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace varno::updateui {

namespace {

constexpr double kOfferSeconds = 30;
constexpr double kAfterLeaveSeconds = 8;

// Deletes a departing card once it has hidden itself.
class DropWhenHidden final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            watched->deleteLater();
        // The event is only observed; the card still handles its own hide.
        return false;
    }
};

} // namespace

UpdatePanelController::UpdatePanelController(update::UpdateCheck &model, Scheduler *scheduler, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_scheduler(scheduler)
{
    // m_scheduler is used from here on whichever side owns it; m_ownScheduler only keeps the
    // fallback alive.
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    // Every published change resizes the card, after the change has landed.
    connect(&m_model, &update::UpdateCheck::changed, this, [this] { relayout(true); }, Qt::QueuedConnection);
}

UpdatePanelController::~UpdatePanelController()
{
    // A card already given up by hide() is not in m_panel, so it is not deleted here.
    cancelFade();
    delete m_panel;
}

UpdateCardView *UpdatePanelController::card() const
{
    // The cast holds because build() gives the panel an UpdateCardView as its content.
    return m_panel ? static_cast<UpdateCardView *>(m_panel->content()) : nullptr;
}

bool UpdatePanelController::visible() const
{
    return m_panel && m_panel->isVisible() && !m_panel->closing();
}

void UpdatePanelController::build()
{
    // A departing card can outlive the controller, so its callbacks check this guarded pointer
    // first.
    QPointer<UpdatePanelController> self(this);
    const parts::NotifyTone tone = parts::NotifyTone::current();
    auto *view = new UpdateCardView(
        m_model, tone,
        [self] {
            if (!self)
                return;
            if (self->onDismiss)
                self->onDismiss();
            self->hide();
        },
        [self](bool inside) {
            if (!self)
                return;
            if (inside)
                self->cancelFade();
            else
                self->scheduleFade(kAfterLeaveSeconds);
        });
    m_panel = new parts::FloatingCard(view, tone);
    m_panel->setObjectName(QStringLiteral("updatePanel"));
}

void UpdatePanelController::show()
{
    if (!m_panel)
        build();
    relayout(false);
    if (!m_panel->isVisible() || m_panel->closing()) {
        m_panel->present(); // placed at the corner, faded in
    } else if (QGuiApplication::primaryScreen()) {
        // Already up: back to the corner, no second fade.
        const QRect card = m_panel->cardGeometry();
        const QRect corner = parts::FloatingCard::cornerRect(card.height());
        // Moves by the difference because the panel's origin need not be the card's: a card at x
        // 1500 with its corner at 1560 shifts the panel by 60.
        m_panel->move(m_panel->pos() + (corner.topLeft() - card.topLeft()));
    }
    scheduleFade(kOfferSeconds);
}

void UpdatePanelController::relayout(bool animated)
{
    if (!m_panel || !m_panel->content())
        return;
    if (UpdateCardView *view = card())
        view->refresh();
    m_panel->relayout(animated);
}

void UpdatePanelController::scheduleFade(double seconds)
{
    // Cancelling comes before the stage check, so at most one timer is pending and a call during a
    // download still drops the old one.
    cancelFade();
    // Only a bare offer goes by itself: a download or an installation stays on screen.
    if (m_model.phase().stage != update::UpdateCheck::Stage::found)
        return;
    QPointer<UpdatePanelController> self(this);
    m_fade = m_scheduler->after(seconds, [self] {
        if (!self)
            return;
        // The timer has fired, so its handle is cleared before hide() could cancel it again.
        self->m_fade = 0;
        // Accepted meanwhile: the card now follows the download and stays.
        if (self->m_model.phase().stage != update::UpdateCheck::Stage::found)
            return;
        self->hide();
    });
}

void UpdatePanelController::cancelFade()
{
    if (m_fade)
        m_scheduler->cancel(m_fade);
    m_fade = 0;
}

void UpdatePanelController::hide()
{
    cancelFade();
    parts::FloatingCard *panel = m_panel;
    if (!panel)
        return;
    m_panel = nullptr; // a show() from now on builds a new card
    // A card that is not visible would send no hide event to trigger the filter, so it is deleted
    // directly.
    if (!panel->isVisible()) {
        panel->deleteLater();
        return;
    }
    // Installed before the dismissal starts so the hide event is not missed; the panel owns the
    // filter.
    panel->installEventFilter(new DropWhenHidden(panel));
    panel->dismissUpward();
}

} // namespace varno::updateui
