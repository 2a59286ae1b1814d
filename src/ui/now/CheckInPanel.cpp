#include "ui/now/CheckInPanel.h"

#include "ui/now/CheckInCard.h"
#include "ui/parts/NotifyFloating.h"

#include <QKeyEvent>
#include <QTimer>

namespace varno::now {

CheckInPanel::CheckInPanel() = default;

CheckInPanel::~CheckInPanel()
{
    delete m_panel;
}

void CheckInPanel::build()
{
    if (m_panel)
        return;
    const parts::NotifyTone tone = parts::NotifyTone::current();
    auto *card = new CheckInCard(m_model, tone);
    m_card = card;
    m_panel = new parts::FloatingCard(card, tone);
    m_panel->setObjectName(QStringLiteral("checkInCard"));
    m_panel->setAccessibleName(QStringLiteral("계속하고 있나요?"));
    QPointer<CheckInPanel> self(this);
    m_panel->onKey = [self](QKeyEvent *e) {
        // Keys typed into the card's own window only; the card takes no input method, so no
        // composition reaches it.
        return self && self->handleKey(e->key());
    };
}

bool CheckInPanel::takesKeyboard() const
{
    return m_panel && m_panel->takesKeyboard();
}

bool CheckInPanel::handleKey(int key)
{
    if (!m_panel || !m_panel->isVisible() || !m_panel->takesKeyboard())
        return false;
    const KeyRoute r = routeKey(key, int(m_model.picks().size()), m_model.sel());
    if (!r.consumed)
        return false;
    m_model.setSel(r.sel);
    if (r.choose)
        CheckInModel::call(m_model.callbacks.onChoose, *r.choose);
    else if (r.cancel)
        CheckInModel::call(m_model.callbacks.onCancel);
    return true;
}

void CheckInPanel::go(Stage stage)
{
    // Back at the question by any road: the keep-going confirmation of an earlier check-in must
    // not leave the answers dead.
    if (stage == Stage::ask)
        m_model.setPressedKeep(false);
    m_model.setStage(stage);
    m_model.setSel(0);
    QPointer<CheckInPanel> self(this);
    // One turn later, once the new face is laid out.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_panel && self->m_panel->isVisible())
            self->m_panel->relayout(true);
    });
    if (takesKeys(stage))
        takeKeyboard();
    else
        releaseKeyboard();
}

void CheckInPanel::show()
{
    build();
    m_panel->present();
    if (takesKeys(m_model.stage()) && m_panel->takesKeyboard())
        return;
}

void CheckInPanel::hide()
{
    releaseKeyboard();
    if (m_panel)
        m_panel->fadeAway();
}

void CheckInPanel::dismissUpward()
{
    releaseKeyboard();
    if (m_panel)
        m_panel->dismissUpward();
}

bool CheckInPanel::visible() const
{
    return m_panel && m_panel->isVisible() && !m_panel->closing();
}

void CheckInPanel::takeKeyboard()
{
    if (m_panel)
        m_panel->takeKeyboard();
}

void CheckInPanel::releaseKeyboard()
{
    if (m_panel)
        m_panel->releaseKeyboard();
}

std::unique_ptr<CheckInPort> makeCheckInPanel()
{
    return std::make_unique<CheckInPanel>();
}

} // namespace varno::now
