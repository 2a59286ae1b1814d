#include "ui/now/CheckInPanel.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/now/CheckInCard.h"
#include "ui/parts/NotifyFloating.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace varno::now {

namespace {
// The window's name for a screen reader: what the card shows at the top at each stage.
QString windowName(Stage s)
{
    switch (s) {
    case Stage::ask: return QStringLiteral("계속하고 있나요?");
    case Stage::picking: return QStringLiteral("이제 무엇을 할까요");
    case Stage::started: return QStringLiteral("방금 바꿨어요.");
    case Stage::done: return QStringLiteral("끝났어요");
    case Stage::next: return QStringLiteral("다음은 무엇을 할까요?");
    case Stage::resting: return QStringLiteral("지금은 쉬는 중입니다.");
    }
    return QString();
}
} // namespace

CheckInPanel::CheckInPanel()
{
    // From the start: a click on the resume prompt may bring the card up for the first time.
    if (qApp)
        qApp->installEventFilter(this);
}

CheckInPanel::~CheckInPanel()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_panel;
}

bool CheckInPanel::eventFilter(QObject *o, QEvent *e)
{
    // Presses anywhere inside the card (its buttons and rows receive them, not the window). The
    // second of two quick presses at one spot comes only as a double-click: a press all the same.
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // The resume prompt's "다른 일 하기" brings this card up with its list in answer to a click
    // there: that click counts as the press inside the card (it acts on release).
    if ((press || e->type() == QEvent::MouseButtonRelease) && o->isWidgetType()
        && static_cast<QWidget *>(o)->window()->objectName() == QLatin1String("resumeCard")) {
        m_pressedResume = true;
        QPointer<CheckInPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_pressedResume = false;
        });
    }
    if (press && m_panel && o->isWidgetType()
        && static_cast<QWidget *>(o)->window() == m_panel.data()) {
        m_pressed = true;
        if (takesKeys(m_model.stage())) {
            takeKeyboard();
            // Shown selected with its ⏎ now that the keys come here.
            if (m_model.sel() < 0)
                m_model.setSel(0);
        }
    } else if (press && m_model.stage() == Stage::done && o->isWidgetType()) {
        // Pressed elsewhere while the finish shows: what comes next does not take the keys.
        m_pressed = false;
    }
    return QObject::eventFilter(o, e);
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
    m_panel->setAccessibleName(windowName(m_model.stage()));
    // It comes up by itself, over whatever the user is doing: a notification, which a screen
    // reader speaks as it shows (named by its question, as the window is).
    kit::setAccessible(m_panel, kit::AccessibleControl{QAccessible::Notification, {}, {}, {}});
    QPointer<CheckInPanel> self(this);
    // The question folding away after "네, 그대로": the window follows the card frame by frame.
    connect(card, &CheckInCard::folding, this, [self] {
        if (self && self->m_panel && self->m_panel->isVisible())
            self->m_panel->relayout(false);
    });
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
    // The finish's own press carries on to what comes next after it.
    const bool byPress = m_pressed;
    // A list shows its selected row and ⏎ only where the keys are: Return starts that row.
    m_model.setSel(takesKeys(stage) && !byPress ? -1 : 0);
    if (m_panel)
        m_panel->setAccessibleName(windowName(stage));
    QPointer<CheckInPanel> self(this);
    // One turn later, once the new face is laid out.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_panel && self->m_panel->isVisible())
            self->m_panel->relayout(true);
    });
    holdEscapeAt(stage);
    if (!takesKeys(stage)) {
        // Leaving the list stages: a later list stage waits for a new press. Only the finish
        // keeps the one that brought it: its "what next" follows by itself 1.6 s later, in answer
        // to the card's own "끝났어요" (a press elsewhere meanwhile lets it go).
        if (stage != Stage::done)
            m_pressed = false;
        releaseKeyboard();
    } else if (m_pressed) {
        // Reached by the user's own press ("다른 일로", "다시 시작하기", "끝났어요").
        takeKeyboard();
    }
}

void CheckInPanel::holdEscapeAt(Stage stage)
{
    // The finish's "what next" comes by itself over whatever the person is doing and does not
    // take the keyboard unasked: it is a layer on top all the same, and Escape closes it from
    // whichever of the application's windows has the keys, as it does a menu's card. Held anew
    // each time it comes, so it is newer than what lay on top before.
    if (!m_panel)
        return;
    kit::OverlayLayer::releaseEscape(m_panel);
    if (stage != Stage::next)
        return;
    kit::OverlayLayer::EscapeHold how;
    how.floating = true;
    QPointer<CheckInPanel> self(this);
    how.wants = [self](const QWidget *) {
        return self && self->m_panel && self->m_model.stage() == Stage::next && self->visible();
    };
    kit::OverlayLayer::holdEscape(m_panel, [self] {
        if (self && self->m_model.stage() == Stage::next && self->visible())
            CheckInModel::call(self->m_model.callbacks.onCancel);
    }, how);
}

void CheckInPanel::show()
{
    build();
    holdEscapeAt(m_model.stage());
    // A new appearance: earlier presses do not count for it, unless it answers a click on the
    // resume prompt in this very turn.
    if (!m_panel->isVisible() || m_panel->closing())
        m_pressed = m_pressedResume;
    m_panel->present();
}

void CheckInPanel::hide()
{
    if (m_panel)
        kit::OverlayLayer::releaseEscape(m_panel);
    m_pressed = false;
    releaseKeyboard();
    if (m_panel)
        m_panel->fadeAway();
}

void CheckInPanel::dismissUpward()
{
    if (m_panel)
        kit::OverlayLayer::releaseEscape(m_panel);
    m_pressed = false;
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
    if (!m_panel || m_panel->takesKeyboard() || !m_panel->isVisible())
        return;
    m_panel->takeKeyboard();
}

void CheckInPanel::releaseKeyboard()
{
    // The window that had the keys before the card asked gets them back, ours or another
    // program's, also when the activation the press asked for lands only after this.
    if (m_panel)
        m_panel->releaseKeyboard();
}

std::unique_ptr<CheckInPort> makeCheckInPanel()
{
    return std::make_unique<CheckInPanel>();
}

} // namespace varno::now
