/*
 * Keeps one card on screen for the team flow that UIState holds, over a dim that covers the
 * parent. Control runs in a circle: a button or an answer from TeamSync sets another flow on
 * UIState, its changed signal reaches flowChanged, and that stores the flow in m_shown, has render
 * build the matching card and lets runGate send a signed-out user from creating a team to the
 * login. Closing takes the same path with an empty flow. Late answers are checked against
 * counters, so one that belongs to a replaced flow or render is dropped.
 */
#include "ui/account/TeamFlowOverlay.h"

#include "app/UIState.h"
#include "model/Text.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/account/EscapeCatcher.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/account/SignInSheets.h"
#include "ui/account/TeamFlowAdapter.h"
#include "ui/account/TeamSheets.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PressHeld.h"
#include "ui/parts/InviteCode.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/text/RuledField.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace varno::account {

using Kind = TeamFlow::Kind;
using team::TeamSync;

namespace {

constexpr int kFadeMs = 160;

// A card that goes with the keyboard (the address field of a closing sheet) leaves it with the
// window, not with whatever the focus chain offers next (an unnamed part of a pane, where the
// words typed next go nowhere). A card that comes with a field takes it from there.
void leaveKeysWithWindow(QWidget *card)
{
    if (!card)
        return;
    // A window's focusWidget is the child that has the keys or would get them on activation, so
    // this also works while the window is inactive.
    QWidget *keys = card->window()->focusWidget();
    if (keys && card->isAncestorOf(keys))
        card->window()->setFocus(Qt::OtherFocusReason);
}

// Kinds whose whole card comes from sheetFor. For the rest render wraps a content widget in a
// Paper and fades it in; the sheet for a joinCode with a known invite is not counted here, so it
// fades in too.
bool isSheet(Kind k)
{
    return k == Kind::invite || k == Kind::login || k == Kind::email || k == Kind::logout;
}

} // namespace

TeamFlowOverlay *makeTeamFlowOverlay(parts::ScreenEnv &env, QWidget *parent)
{
    return new TeamFlowOverlay(env, parent);
}

// env.store and env.ui must be set, as they are dereferenced here; env.team may be null, and then
// the sheets that need it are not built. The closing flowChanged() picks up a flow that was set
// before the overlay existed and so sent it no signal.
TeamFlowOverlay::TeamFlowOverlay(parts::ScreenEnv &env, QWidget *parent)
    : QWidget(parent), m_store(*env.store), m_ui(*env.ui), m_team(env.team)
{
    setObjectName(QStringLiteral("teamFlow"));
    kit::watchPresses(); // a card is not replaced under a held press
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    new EscapeCatcher(this, [this] { close(); });
    connect(&m_ui, &UIState::changed, this, [this](UIState::Field f) {
        if (f == UIState::Field::teamFlow)
            flowChanged();
    });
    if (m_team) {
        connect(m_team, &TeamSync::changed, this, [this] {
            if (!m_shown)
                return;
            if (m_shown->kind == Kind::email)
                if (auto *sheet = qobject_cast<EmailCodeSheet *>(m_card))
                    sheet->setTitle(emailTitle());
            // With an invite at hand the sheet depends on the sign-in: a JoinConfirmSheet when
            // signed in, another one when not. If an email appears while the other sheet is up,
            // signedIn is true and confirm is null, so the card is rebuilt. If they agree, the
            // confirm sheet is refilled in place and keeps its widgets.
            if (m_shown->kind == Kind::joinCode && m_invite) {
                auto *confirm = qobject_cast<JoinConfirmSheet *>(m_card);
                const bool signedIn = m_team->email().has_value();
                if (signedIn != (confirm != nullptr))
                    render();
                else if (confirm)
                    confirm->set({m_team->email().value_or(QString()), m_invite->preview.owner(),
                                  m_invite->preview.name, m_invite->preview.description,
                                  m_joinFailed ? m_team->error() : std::nullopt, m_team->busy() || m_joining});
            }
        });
    }
    flowChanged();
}

bool TeamFlowOverlay::eventFilter(QObject *o, QEvent *e)
{
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(o, e);
}

bool TeamFlowOverlay::event(QEvent *e)
{
    // The card's content changed its height (an error line, the other stage): centre it again.
    if (e->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(e);
}

// Clears the navigation state and touches no widget; the card goes when the changed signal brings
// flowChanged here with an empty flow.
void TeamFlowOverlay::close()
{
    m_ui.setTeamFlow(std::nullopt);
    m_ui.setPendingJoinTeam(std::nullopt);
}

// flowChanged calls this when the flow is cleared, not when one kind follows another, so a detour
// through the login does not itself wipe a typed team name.
void TeamFlowOverlay::resetViewState()
{
    m_teamName.clear();
    m_code.clear();
    m_codeError = false;
    m_createFailed = false;
    m_checking = false;
    m_joining = false;
    m_joinFailed = false;
    m_invite.reset();
    ++m_openGen;
}

void TeamFlowOverlay::flowChanged()
{
    if (m_retired)
        return;
    const std::optional<TeamFlow> flow = m_ui.teamFlow();
    // Nothing to do when this flow is already shown and the visibility agrees with it. Built
    // without a flow, the overlay is empty and hidden on both counts and returns here.
    if (flow == m_shown && (flow.has_value() == isVisible()))
        return;
    const bool opening = flow && !isVisible();
    if (!flow) {
        // As a layer of the window's overlay it is made for one opening and deleted after it; until
        // the deletion runs it must not answer the next opening (the window makes a new one).
        if (qobject_cast<kit::OverlayLayer *>(parentWidget()))
            m_retired = true;
        m_shown.reset();
        resetViewState();
        // A sign-in answer still on its way must not open the login after the close.
        ++m_gateGen;
        // m_card is emptied at once, so place() and the click test ignore the fading card. The
        // QPointer covers a card that is destroyed before the fade ends.
        QPointer<QWidget> card = m_card;
        leaveKeysWithWindow(card);
        m_card = nullptr;
        m_content = nullptr;
        m_nameField = m_codeField = nullptr;
        // Runs after the fade, or at once without a card or with reduced motion. A flow set again
        // in the meantime keeps the overlay visible, and just the old card is deleted.
        auto done = [this, card] {
            if (card)
                card->deleteLater();
            if (!m_ui.teamFlow())
                hide();
        };
        if (card && !kit::Motion::reduceMotion())
            kit::Motion::fadeOut(this, kFadeMs, {}, done);
        else
            done();
        return;
    }
    if (opening) {
        // Must come before render, so that the card is built with the remembered invite already in
        // m_code.
        if (m_code.isEmpty() && m_team && m_team->rememberedInvite)
            m_code = *m_team->rememberedInvite;
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        show();
        raise();
    }
    // Set before the two calls below, since render, sheetFor and runGate all read the flow from
    // here.
    m_shown = flow;
    render();
    runGate();
}

// Creating a team needs a sign-in. The counter goes up for the other kinds too, so leaving the
// create card voids its pending question.
void TeamFlowOverlay::runGate()
{
    const int gen = ++m_gateGen;
    if (!m_team || !m_shown || m_shown->kind != Kind::create)
        return;
    QPointer<TeamFlowOverlay> self(this);
    QPointer<UIState> ui(&m_ui);
    // Brings the create flow back. It holds UIState and not the overlay, so it still works if this
    // overlay has been deleted by then.
    TeamSync::Action action = [ui](std::function<void()> done) {
        if (ui)
            ui->setTeamFlow(TeamFlow::of(Kind::create));
        if (done)
            done();
    };
    m_team->whenSignedIn(TeamSync::LoginCtx::create(), action, [self, gen](bool signedIn) {
        // A signed-in user stays on the create card. Otherwise the flow moves to login, which
        // re-enters flowChanged; runGate then stops at the kind check, so this does not loop.
        if (!self || self->m_gateGen != gen || signedIn)
            return;
        self->m_ui.setTeamFlow(TeamFlow::of(Kind::login));
    });
}

void TeamFlowOverlay::render()
{
    const int gen = ++m_renderGen;
    if (m_card && m_shown && kit::pressHeldIn(m_card)) {
        // A press on the card being replaced (an answer from the server came in meanwhile): its
        // click reaches the control it began on, and the new card comes after the release.
        QPointer<TeamFlowOverlay> self(this);
        kit::afterRelease(this, [self, gen] {
            if (self && self->m_renderGen == gen)
                self->render();
        });
        return;
    }
    if (m_card) {
        // Qt passes the focus along when the widget holding it is hidden, so the keys are moved
        // first. The deletion waits for the event loop because a button on this very card may have
        // led here.
        leaveKeysWithWindow(m_card);
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    // These point into the old card. Cleared before a builder runs, a field that is set further
    // down belongs to the new card.
    m_nameField = m_codeField = nullptr;
    m_createPill = m_codePill = nullptr;
    m_createError = m_codeErrorLine = nullptr;
    if (!m_shown)
        return;
    const Kind k = m_shown->kind;
    QWidget *w = nullptr;
    if (isSheet(k)) {
        w = sheetFor(k);
    } else if (k == Kind::joinCode && m_invite) {
        w = inviteJoinSheet();
    } else {
        PaperStyle style;
        style.width = 420;
        style.padding = {28, 26, 28, 24};
        auto *paper = new Paper(style, this);
        paper->setObjectName(QStringLiteral("card"));
        QWidget *content = k == Kind::create        ? createCard()
                         : k == Kind::joinCode      ? codeCard()
                         : k == Kind::joinConfirm   ? confirmCard()
                                                    : shareCard();
        content->setParent(paper);
        paper->column()->addWidget(content);
        w = paper;
    }
    // Without a widget m_card stays null: the dim is all there is, and a click anywhere on it
    // counts as outside the card.
    m_card = qobject_cast<Paper *>(w);
    if (!w)
        return;
    w->setParent(this);
    w->adjustSize();
    place();
    w->show();
    if (!isSheet(k))
        kit::Motion::fadeIn(w, kFadeMs, QPoint(0, 10));
    if (m_nameField)
        m_nameField->requestFocus();
    if (m_codeField)
        m_codeField->requestFocus();
}

void TeamFlowOverlay::place()
{
    if (!m_card)
        return;
    // Centred in the window (the overlay covers all of it, the sidebar too).
    const QSize s = m_card->sizeHint().expandedTo(m_card->minimumSizeHint());
    // In a 1000 by 700 window a 420 by 300 card lands at (290, 200). A card larger than the window
    // gets negative offsets and sticks out equally on both sides.
    m_card->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void TeamFlowOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), inkA(0.14));
}

// Qt hands a mouse event the card leaves unhandled up to its parent, so a release on the card can
// arrive here as well. The position is mapped into the card's own coordinates before the test.
void TeamFlowOverlay::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && !(m_card && m_card->cardRect().contains(m_card->mapFrom(this, e->pos()))))
        dimClicked();
}

// The joinShare card stays on an outside click. Escape calls close() directly and is not held back
// by this.
void TeamFlowOverlay::dimClicked()
{
    if (m_shown && m_shown->kind == Kind::joinShare)
        return;
    close();
}

kit::PlainText::Sentence TeamFlowOverlay::emailTitle() const
{
    const auto words = [](const QString &s) { return kit::PlainText::Sentence{{s}}; };
    if (!m_team)
        return words(QStringLiteral("로그인"));
    switch (m_team->loginCtx().kind) {
    case TeamSync::LoginCtx::Kind::account:
        return words(QStringLiteral("로그인"));
    case TeamSync::LoginCtx::Kind::create:
        return words(QStringLiteral("팀을 만들려면 로그인이 필요해요"));
    case TeamSync::LoginCtx::Kind::join:
        break;
    }
    // A name of spaces alone is trimmed to nothing and gets the general title, as does a join
    // without an invite.
    const QString name = m_invite ? Text::trimSpaces(m_invite->preview.name) : QString();
    if (name.isEmpty())
        return words(QStringLiteral("팀에 참여하려면 로그인이 필요해요"));
    return {{name, true}, {QStringLiteral("에 참여하려면 로그인이 필요해요")}};
}

QWidget *TeamFlowOverlay::sheetFor(Kind k)
{
    if (!m_team && k != Kind::invite)
        return nullptr;
    QPointer<TeamFlowOverlay> self(this);
    // close() takes the sheet away, so it waits for the next pass of the event loop, when the
    // sheet's own handler has returned.
    auto closeLater = [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->close(); });
    };
    switch (k) {
    case Kind::login:
        return new LoginOptionsSheet(
            *m_team, [this] { m_ui.setTeamFlow(TeamFlow::of(Kind::email)); }, closeLater, this);
    case Kind::email:
    {
        // Going back resets the login before the flow changes, because the next sheet is built on
        // the same m_team.
        auto *sheet = new EmailCodeSheet(*m_team, QString(), [this] {
            m_team->resetLogin();
            m_ui.setTeamFlow(TeamFlow::of(Kind::login));
        }, this);
        sheet->setTitle(emailTitle());
        return sheet;
    }
    case Kind::logout: {
        // The Ui is passed as a function, so it is made when the logout starts and not when the
        // sheet opens.
        auto *sheet = new LogoutSheet(*m_team, [this] { return teamUi(m_ui); }, closeLater, this);
        auto *keys = new EscapeCatcher(sheet, [self] {
            if (self)
                self->close();
        });
        keys->setOnReturn([sheet] { sheet->pressDefault(); });
        return sheet;
    }
    case Kind::invite: {
        const QUuid id = m_shown->team;
        const std::optional<Team> t = m_store.team(id);
        if (!t)
            return nullptr; // only the dim remains
        auto leave = [this, id] {
            close();
            m_ui.goTeam(id, Pane::team, m_store);
        };
        return new InviteTeamSheet(t->name, m_store.inviteLink(*t), leave, [this, leave, id] {
            // Copied before leave() closes the overlay, so the call afterwards does not read a
            // member of it.
            auto told = onInviteCopied;
            leave();
            if (told)
                told(id);
        }, this);
    }
    default:
        return nullptr;
    }
}

} // namespace varno::account
