// The overlay's own cards: create a team, join by code, confirm a stored team, its folders.
#include "ui/account/TeamFlowOverlay.h"

#include "app/UIState.h"
#include "model/NameText.h"
#include "model/Text.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/account/AccountModel.h"
#include "model/Korean.h"
#include "ui/account/TeamSheets.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"
#include "ui/parts/InviteCode.h"
#include "ui/parts/TeamControls.h"
#include "ui/text/RuledField.h"

#include <QPainter>
#include <QUrl>

namespace varno::account {

using Kind = TeamFlow::Kind;
using team::TeamSync;

namespace {

// Starts a card: a widget without a parent and its zero-margin layout, returned through out. The
// caller of the card builder has to take ownership of the widget.
QWidget *column(QVBoxLayout **out)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    *out = v;
    return w;
}

LineText *cardTitle(const QString &t, QWidget *parent)
{
    auto *l = new LineText(t, sans(18, QFont::Medium, -0.45), T::ink(), parent);
    l->setObjectName(QStringLiteral("cardTitle"));
    return l;
}

// A field with the 1 pt rule along its bottom edge.
class RuledBox : public QWidget {
public:
    // Takes over a field that was created without a parent. The bottom margin of 1 keeps the field
    // off the last pixel row, where paintEvent() draws the rule; without it the child would cover
    // the line.
    RuledBox(text::RuledField *field, int height, QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(height);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 1);
        field->setParent(this);
        v->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), inkA(0.28));
    }
};

// One member's initial on a small circle.
class MemberDot : public QWidget {
public:
    MemberDot(QString initial, QWidget *parent) : QWidget(parent), m_initial(std::move(initial)) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        theme::Avatar::paint(p, QRectF(0, 0, 22, 22), m_initial, false, QImage());
    }

private:
    QString m_initial;
};

// One source for both the visible notice and its accessible text, so the two cannot differ.
QString teamNameLimitText()
{
    return QStringLiteral("팀 이름은 %1자까지 쓸 수 있어요").arg(Text::kTeamNameLimit);
}

// The answer pills of the overlay's cards.
constexpr qreal kPillHeight = 30;

} // namespace

// Adds the closing row of a card: the quiet refusal, then the pill. The col argument must already
// be the layout of a widget, because both buttons take col->parentWidget() as parent. Through pill
// the caller gets the button, to enable it later or to attach its action.
void TeamFlowOverlay::answers(QVBoxLayout *col, const QString &no, const QString &yes, bool yesOn,
                              std::function<void()> noAction, std::function<void()> yesAction, parts::TeamPill **pill)
{
    auto *h = row(14);
    h->addStretch(1);
    auto *n = quietText(no, 12, std::move(noAction), col->parentWidget());
    n->setObjectName(QStringLiteral("no"));
    h->addWidget(n);
    auto *y = new parts::TeamPill(yes, yesOn, kPillHeight, std::move(yesAction), col->parentWidget());
    y->setObjectName(QStringLiteral("yes"));
    h->addWidget(y);
    col->addLayout(h);
    if (pill)
        *pill = y;
}

// ---------------------------------------------------------------- create

QWidget *TeamFlowOverlay::createCard()
{
    QVBoxLayout *c = nullptr;
    QWidget *w = column(&c);
    c->addWidget(cardTitle(QStringLiteral("팀 만들기"), w));
    addGap(c, 18);
    c->addWidget(new LineText(QStringLiteral("팀 이름"), sans(12), T::dim1(), w));
    addGap(c, 5);
    text::RuledLook look;
    look.placeholder = QStringLiteral("Quorvelle");
    look.size = 19;
    look.weight = QFont::Medium;
    look.tracking = -0.025;
    m_nameField = new text::RuledField(look);
    m_nameField->setObjectName(QStringLiteral("teamName"));
    m_nameField->setAccessibleName(QStringLiteral("팀 이름"));
    // Puts back the name kept from an earlier build of the card. The onText handler is not
    // installed yet, so the notice and the pill get their starting state separately further down.
    m_nameField->setFieldText(m_teamName);
    m_nameField->onSubmit = [this] { create(); };
    m_nameField->onEscape = [this] { close(); };
    // The name stops at the limit and the field says so: the team gets the name as typed, never
    // one cut without a word. What may not be in a name (line breaks, direction overrides) goes.
    auto *limit = new Para(teamNameLimitText(), sans(11), T::dim1(), 0, w);
    limit->setObjectName(QStringLiteral("teamNameLimit"));
    kit::setAccessible(limit, kit::AccessibleControl{QAccessible::Notification, [] { return teamNameLimitText(); }, {}, {}});
    m_createLimit = limit;
    // m_teamName always receives the cleaned and shortened text, and create() reads that rather
    // than the field.
    m_nameField->onText = [this](const QString &typed) {
        const QString t = Korean::cut(Text::dropControls(typed), Text::kTeamNameLimit);
        // While an input method is composing, as with a half-built Hangul syllable, the field is
        // left alone, since replacing its text would break the composition. The stored name is
        // cleaned even then.
        if (t != typed && !m_nameField->composing())
            m_nameField->setText(t);
        m_teamName = t;
        // Compares with >= because the text has just been cut and should not exceed the limit: the
        // notice appears on reaching it.
        if (m_createLimit)
            m_createLimit->setVisible(Text::graphemeCount(t) >= Text::kTeamNameLimit);
        // The pill is created by answers() only after this handler is set, hence the null check. A
        // name made of spaces keeps it disabled.
        if (m_createPill)
            m_createPill->setEnabled(!Text::trimSpaces(t).isEmpty());
    };
    c->addWidget(new RuledBox(m_nameField, 30, w));
    c->addSpacing(6);
    c->addWidget(limit);
    limit->setVisible(Text::graphemeCount(m_teamName) >= Text::kTeamNameLimit);
    // A refused creation says why, under the field.
    auto *error = new Para(QString(), sans(11), T::accent(), 0, w);
    error->setObjectName(QStringLiteral("createError"));
    m_createError = error;
    c->addSpacing(0);
    auto *errorGap = new QWidget(w);
    errorGap->setFixedHeight(10);
    c->addWidget(errorGap);
    c->addWidget(error);
    // Needs both the flag of this overlay and an error text, so an error left in TeamSync by some
    // other action is not shown as a failed creation.
    const bool failed = m_createFailed && m_team && m_team->error();
    error->setText(failed ? *m_team->error() : QString());
    error->setVisible(failed);
    // The spacer is a widget so that it can be hidden with the message and leaves no empty strip.
    errorGap->setVisible(failed);
    addGap(c, 18);
    c->addWidget(new ScopeRows({{QStringLiteral("내 작업"), QStringLiteral("그대로 나만 봐요.")},
                                {QStringLiteral("팀 작업"), QStringLiteral("팀 폴더에 넣은 것만 팀원에게 보여요.")}},
                               ScopeRows::Style{64, 12.5, 0, 39, 0, inkA(0.10), inkA(0.10)}, w));
    addGap(c, 20);
    // The starting state repeats the handler's rule, so a rebuilt card with a kept name has an
    // active pill straight away.
    answers(c, QStringLiteral("취소"), QStringLiteral("만들기"), !Text::trimSpaces(m_teamName).isEmpty(),
            [this] { close(); }, [this] { create(); }, &m_createPill);
    return w;
}

// Sends the creation request once. Enter and the pill both come here, so the checks for an empty
// name and a running request are made here and not left to the pill's enabled state.
void TeamFlowOverlay::create()
{
    const QString name = Text::cleanName(m_teamName);
    if (name.isEmpty() || !m_team || m_team->busy())
        return;
    m_createFailed = false;
    QPointer<TeamFlowOverlay> self(this);
    // Held apart from self because the overlay may be gone when the answer arrives while the UI
    // state still lives and has to show the invite.
    QPointer<UIState> ui(&m_ui);
    // Remembers which opening of the overlay asked. If it has been closed and reopened by then, a
    // failure belongs to the earlier opening and is ignored.
    const int gen = m_openGen;
    m_team->createTeam(name, QString(), [self, ui, gen](std::optional<Team> t) {
        if (t) {
            // The team exists whatever the overlay did meanwhile: its link is offered.
            if (ui)
                ui->setTeamFlow(TeamFlow::invite(t->id));
            return;
        }
        if (!self || self->m_openGen != gen)
            return;
        self->m_createFailed = true;
        // Rebuilds only if the create card is still showing; the name survives in m_teamName. On
        // another card the flag alone is kept.
        if (self->m_shown && self->m_shown->kind == Kind::create)
            self->render();
    });
}

// ---------------------------------------------------------------- join by code

QWidget *TeamFlowOverlay::codeCard()
{
    QVBoxLayout *c = nullptr;
    QWidget *w = column(&c);
    c->addWidget(cardTitle(QStringLiteral("초대 코드로 참여"), w));
    addGap(c, 8);
    c->addWidget(new LineText(QStringLiteral("받은 링크나 코드를 붙여넣으세요."), sans(12), T::dim1(), w));
    addGap(c, 18);
    text::RuledLook look;
    // The host comes from the store's invite site, so the sample link changes along with it.
    look.placeholder = QUrl(Store::kInviteSite).host() + QStringLiteral("/j/k7m2q9");
    look.size = 15;
    look.mono = true;
    m_codeField = new text::RuledField(look);
    m_codeField->setObjectName(QStringLiteral("code"));
    m_codeField->setAccessibleName(QStringLiteral("초대 코드"));
    m_codeField->setFieldText(m_code);
    m_codeField->onSubmit = [this] { submitCode(); };
    m_codeField->onEscape = [this] { close(); };
    m_codeField->onText = [this](const QString &t) {
        // Keeps the text exactly as typed; parsing waits for submitCode(), so a half-pasted link
        // is not altered in the field.
        m_code = t;
        if (m_codePill)
            m_codePill->setEnabled(!Text::trimSpaces(t).isEmpty());
    };
    c->addWidget(new RuledBox(m_codeField, 34, w));
    auto *gap = new QWidget(w);
    gap->setFixedHeight(10);
    c->addWidget(gap);
    // Built even when there is no error, just hidden, so that submitCode() can reveal it without
    // rebuilding the card.
    auto *error = new LineText(QStringLiteral("코드를 찾을 수 없습니다. 다시 확인해 주세요."), sans(11), T::accent(), w);
    error->setObjectName(QStringLiteral("codeError"));
    c->addWidget(error);
    gap->setVisible(m_codeError);
    error->setVisible(m_codeError);
    m_codeErrorLine = error;
    addGap(c, 22);
    answers(c, QStringLiteral("취소"), QStringLiteral("확인"), !Text::trimSpaces(m_code).isEmpty(), [this] { close(); },
            [this] { submitCode(); }, &m_codePill);
    return w;
}

// Settles a typed code in order: unreadable text shows the error, a remote team already in the
// store is opened, and anything else is asked of the backend. Only when the backend has no preview
// are the stored teams searched again, this time including those that are not remote.
void TeamFlowOverlay::submitCode()
{
    const std::optional<QString> parsed = parts::inviteCode(m_code);
    // Records the error state for the next build of the card and, if the code card is the one on
    // screen, changes it in place. When an invitation is showing, only the flag is set.
    auto showError = [this](bool on) {
        m_codeError = on;
        if (m_shown && m_shown->kind == Kind::joinCode && !m_invite && m_codeErrorLine) {
            // Shown in place: the field keeps its caret and text.
            m_codeErrorLine->setVisible(on);
            if (auto *col = m_codeErrorLine->parentWidget())
                if (auto *v = qobject_cast<QVBoxLayout *>(col->layout()))
                    if (QLayoutItem *item = v->itemAt(v->indexOf(m_codeErrorLine) - 1); item && item->widget())
                        item->widget()->setVisible(on);
            if (m_card)
                m_card->adjustSize();
            place();
        }
    };
    if (!parsed) {
        showError(true);
        return;
    }
    // A code of a team I am already in gets the answer the link gives: that team, and a word.
    for (const Team &t : m_store.s().teams) {
        // Both sides go through inviteCode(), so a link and a bare code are compared in parsed
        // form. A stored code that cannot be parsed yields an empty optional, which never equals
        // the parsed one, and the team is skipped.
        if (!t.remote || parts::inviteCode(t.inviteCode) != *parsed)
            continue;
        // The id and name are copied out before close() and goTeam() run, so nothing depends on
        // the loop's reference after the UI and store have been called.
        const QUuid id = t.id;
        const QString flat = Text::trimSpacesAndNewlines(kit::PlainText::flatten(t.name)).simplified();
        const QString cut = Korean::cut(flat, 40);
        // The ellipsis is added only if something was cut: a name within 40 stays as it is, a
        // longer one becomes its first 40 plus the mark.
        const QString name = cut == flat ? flat : cut + QStringLiteral("…");
        close();
        m_ui.goTeam(id, Pane::team, m_store);
        m_store.showToast(QStringLiteral("이미 ") + Korean::teamPhrase(kit::PlainText::shortName(name)) + QStringLiteral("에 있어요"), 2.6);
        return;
    }
    // One check at a time; a second press while it runs changes nothing.
    if (m_checking || !m_team)
        return;
    m_checking = true;
    const QString typed = m_code;
    const QString code = *parsed;
    const int gen = m_openGen;
    QPointer<TeamFlowOverlay> self(this);
    m_team->preview(code, [self, gen, typed, code, showError](std::optional<team::InvitePreview> preview) {
        if (!self || self->m_openGen != gen)
            return; // the overlay was closed meanwhile: the answer is for nobody
        self->m_checking = false;
        if (preview) {
            if (self->onInvite) {
                // Copied to a local first, so the call below has a valid function whatever close()
                // does to the member. The hook gets the text as typed, not the parsed code.
                auto hook = self->onInvite;
                self->close();
                hook(typed);
                return;
            }
            // Keeps the typed text for remembering the invitation, the code for joining, and the
            // preview for the sheet's texts.
            self->m_invite = Invite{typed, code, *preview};
            // A failure from an earlier invitation must not appear on the new one.
            self->m_joinFailed = false;
            self->render();
            return;
        }
        // The backend does not know it: perhaps a team already on this computer.
        for (const Team &t : self->m_store.s().teams) {
            if (parts::inviteCode(t.inviteCode) == code) {
                self->m_codeError = false;
                // Set before the flow changes, because confirmCard() reads the pending team while
                // it is being built.
                self->m_ui.setPendingJoinTeam(t);
                self->m_ui.setTeamFlow(TeamFlow::of(Kind::joinConfirm));
                return;
            }
        }
        showError(true);
    });
}

// The invitation when no tour takes it: sign in if needed, then confirm and join.
QWidget *TeamFlowOverlay::inviteJoinSheet()
{
    // Requires m_invite and m_team to be set; both are dereferenced here without a check.
    const Invite &inv = *m_invite;
    QPointer<TeamFlowOverlay> self(this);
    // The choice is made at build time: without an account the login sheet comes first, and a
    // later render() can pick the confirmation.
    if (!m_team->email()) {
        return new JoinLoginSheet(inv.preview, inv.preview.name, [self] {
            if (!self || !self->m_team || !self->m_invite)
                return;
            // Stored before sign-in starts, so the invitation outlasts the detour; joinInvite()
            // clears it once the join succeeds.
            self->m_team->rememberedInvite = self->m_invite->typed;
            QPointer<UIState> ui(&self->m_ui);
            // The way back into this flow: it reopens the join-by-code step and then runs done, if
            // one was given.
            TeamSync::Action back = [ui](std::function<void()> done) {
                if (ui)
                    ui->setTeamFlow(TeamFlow::of(Kind::joinCode));
                if (done)
                    done();
            };
            self->m_team->whenSignedIn(TeamSync::LoginCtx::join(self->m_invite->code), back, [self](bool signedIn) {
                if (!self)
                    return;
                // With true, render() runs again and email() now decides for the confirm sheet;
                // otherwise the e-mail flow opens.
                if (signedIn)
                    self->render();
                else
                    self->m_ui.setTeamFlow(TeamFlow::of(Kind::email));
            });
        }, [self] {
            if (self)
                self->close();
        }, this);
    }
    // The error is passed only if the last join from here failed, which keeps other TeamSync
    // errors off the sheet. Either a busy TeamSync or a join of our own marks it as busy.
    return new JoinConfirmSheet({*m_team->email(), inv.preview.owner(), inv.preview.name, inv.preview.description,
                                 m_joinFailed ? m_team->error() : std::nullopt, m_team->busy() || m_joining},
                                [self] {
                                    if (self)
                                        self->close();
                                },
                                kit::ItemAct(inv.code, [self](const QString &code) {
                                    if (self)
                                        self->joinInvite(code);
                                }),
                                this);
}

void TeamFlowOverlay::joinInvite(const QString &code)
{
    // The pill stays clickable while busy; the request runs once. Only for the invitation the
    // card showed: another link's card is another card.
    if (!m_invite || m_invite->code != code || !m_team || m_joining || m_team->busy())
        return;
    // Covers the time until the answer arrives, whatever busy() says meanwhile, so a second press
    // cannot send a second request.
    m_joining = true;
    m_joinFailed = false;
    const int gen = m_openGen;
    QPointer<TeamFlowOverlay> self(this);
    m_team->joinTeam(m_invite->code, [self, gen](std::optional<Team> t) {
        if (!self)
            return;
        // Cleared before the check of the opening; otherwise an answer to a closed overlay would
        // leave joining blocked.
        self->m_joining = false;
        if (t) {
            if (self->m_team)
                self->m_team->rememberedInvite.reset();
            // The join has taken place, so the team's home is opened in any case, but only the
            // opening that asked is closed. A newer one stays up.
            if (self->m_openGen == gen)
                self->close();
            self->m_ui.goTeam(t->id, Pane::teamhome, self->m_store);
            return;
        }
        if (self->m_openGen != gen)
            return;
        self->m_joinFailed = true;
        // Updates the sheet on screen instead of rebuilding it, with false to end its busy state.
        // If another card has replaced it the cast gives null, and m_joinFailed carries the result
        // to the next build.
        if (auto *confirm = qobject_cast<JoinConfirmSheet *>(self->m_card))
            confirm->set({self->m_team->email().value_or(QString()), self->m_invite->preview.owner(),
                          self->m_invite->preview.name, self->m_invite->preview.description, self->m_team->error(),
                          false});
    });
}

// ---------------------------------------------------------------- confirm and share

bool TeamFlowOverlay::pendingTeamIs(const QString &id) const
{
    // An empty id never matches, so a card drawn without a team cannot act. The id must be written
    // without braces, as confirmCard() and shareCard() do, or the comparison fails.
    const std::optional<Team> t = m_ui.pendingJoinTeam();
    return t && !id.isEmpty() && t->id.toString(QUuid::WithoutBraces) == id;
}

// Draws the pending team as it is now. Without one it still builds, with an empty name and a pill
// that does nothing.
QWidget *TeamFlowOverlay::confirmCard()
{
    QVBoxLayout *c = nullptr;
    QWidget *w = column(&c);
    const std::optional<Team> t = m_ui.pendingJoinTeam();
    auto *who = new LineText(QStringLiteral("초대받은 팀"), sans(12), T::dim1(), w);
    // The first member in the list is named as the inviter; if there is none, or the name is
    // empty, the general line above stays.
    if (t && !t->members.isEmpty() && !t->members.constFirst().name.isEmpty()) {
        const QString name = t->members.constFirst().name;
        // The Korean subject particle depends on the name's last sound, 이 after a consonant and 가
        // after a vowel, so it is derived from the name and not fixed in the text.
        who->setText(kit::PlainText::NamedLine{QString(), name, Korean::subjectParticle(name) + QStringLiteral(" 초대했습니다")});
    }
    who->setObjectName(QStringLiteral("inviter"));
    c->addWidget(who);
    addGap(c, 6);
    auto *name = new LineText(t ? t->name : QString(), sans(22, QFont::Medium, -0.616), T::ink(), w);
    name->setObjectName(QStringLiteral("teamName"));
    c->addWidget(name);
    if (t && !t->desc.isEmpty()) {
        addGap(c, 7);
        c->addWidget(new Para(t->desc, sans(13), T::sub(), 4.94, w));
    }
    addGap(c, 16);
    auto *members = row(7);
    if (t)
        for (const TeamMember &m : t->members)
            members->addWidget(new MemberDot(Korean::initials(m.name), w));
    members->addSpacing(3);
    // Counts one more than the member list: three members read 4명, and a missing team reads 1명.
    auto *count = new LineText(QStringLiteral("%1명이 쓰는 중").arg(t ? t->members.size() + 1 : 1), sans(12), T::dim2(), w);
    count->setObjectName(QStringLiteral("memberCount"));
    members->addWidget(count);
    members->addStretch(1);
    c->addLayout(members);
    addGap(c, 22);
    // 참여하기 goes on with the team the card shows: another invitation come meanwhile is another card.
    const QString team = t ? t->id.toString(QUuid::WithoutBraces) : QString();
    parts::TeamPill *join = nullptr;
    // Gets no action here; the pill comes back through join so that one tied to the team's id can
    // be attached next.
    answers(c, QStringLiteral("거절"), QStringLiteral("참여하기"), true, [this] { close(); }, {}, &join);
    kit::acting(join, kit::ItemAct(team, [this](const QString &drawn) {
                    if (pendingTeamIs(drawn))
                        m_ui.setTeamFlow(TeamFlow::of(Kind::joinShare));
                }));
    return w;
}

// Last step for a stored team: lists its folders and joins it from the 시작 pill. Without a pending
// team the list is empty and the pill has no effect.
QWidget *TeamFlowOverlay::shareCard()
{
    QVBoxLayout *c = nullptr;
    QWidget *w = column(&c);
    c->addWidget(new Para(QStringLiteral("이 팀의 폴더입니다"), sans(16, QFont::Medium, -0.352), T::ink(), 2.88, w));
    addGap(c, 8);
    c->addWidget(new Para(QStringLiteral("누구나 놓고, 꺼내 씁니다. 여기 있는 카드를 시작하면 팀에 제목이 보입니다. 내 폴더와 메모는 그대로 내 것입니다."),
                          sans(11), T::dim1(), 4.18, w));
    addGap(c, 18);
    const std::optional<Team> t = m_ui.pendingJoinTeam();
    if (t) {
        for (const TeamFolder &f : t->folders) {
            auto *r = new QWidget(w);
            r->setFixedHeight(34);
            auto *h = new QHBoxLayout(r);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
            h->addWidget(new LineText(f.name, sans(13), T::ink(), r), 1);
            h->addWidget(new LineText(QStringLiteral("%1장").arg(Store::liveCards(f).size()), sans(11.5), T::dim2(), r));
            // The style sheet selects by this name, so the border applies to the row and is not
            // inherited by the labels inside it.
            r->setObjectName(QStringLiteral("folder"));
            r->setAttribute(Qt::WA_StyledBackground);
            // HexArgb keeps the colour's alpha; the default form of name() drops it and the
            // hairline would be drawn opaque.
            r->setStyleSheet(QStringLiteral("#folder{border-top:0.5px solid %1;}").arg(inkA(0.08).name(QColor::HexArgb)));
            c->addWidget(r);
        }
    }
    addGap(c, 22);
    auto *bottom = row(14);
    bottom->addWidget(new LineText(QStringLiteral("폴더는 나중에 누구나 더 만들 수 있습니다"), sans(11), T::dim2(), w), 1);
    // Joins the team the card shows, or nothing once another invitation took its place.
    auto *start = kit::acting(new parts::TeamPill(QStringLiteral("시작"), true, kPillHeight, {}, w),
                              kit::ItemAct(t ? t->id.toString(QUuid::WithoutBraces) : QString(), [this](const QString &drawn) {
                                  if (!pendingTeamIs(drawn))
                                      return;
                                  // The check above guarantees that a pending team exists. It is
                                  // read and joined before close(), so it does not matter whether
                                  // closing clears it.
                                  m_store.joinTeam(*m_ui.pendingJoinTeam(), {});
                                  close();
                                  m_ui.go(Pane::teamhome);
                              }));
    start->setObjectName(QStringLiteral("yes"));
    bottom->addWidget(start);
    c->addLayout(bottom);
    return w;
}

} // namespace varno::account
