/*
 * Builds the sheets for joining a team from an invite, handing out a team's link and logging out.
 * Each is a Paper that fills its column in the constructor and reports the user's choice through
 * functions it was given, so where the user goes next is decided by the caller. The login sheet
 * for a join is laid out once from its preview, while JoinConfirmSheet is refilled from outside
 * through set(). LogoutSheet keeps itself current: it listens to TeamSync, and its run() holds the
 * working and failed flags that refresh() turns into texts and buttons.
 */
#include "ui/account/TeamSheets.h"

#include "team/TeamSync.h"
#include "ui/account/AccountModel.h"
#include "model/Korean.h"
#include "ui/parts/Type.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

namespace varno::account {

using team::TeamSync;

namespace {

// A gap made of a real widget, so it can be hidden or given another height after the layout is
// built, as set() and refresh() do. A layout leaves no room for a hidden widget.
QWidget *gap(QWidget *parent, int h)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(h);
    return w;
}

// The left half of the join sheet: the side colour, rounded only at the card's corners, and a
// hairline along its right edge.
class SideColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // The shape is drawn 24 wider than the column and then cut at its edge, which leaves the
        // right side straight. With a column 265 wide the shape ends at 289, so its right corners
        // of radius 12 fall beyond the cut.
        QPainterPath shape = kit::Shapes::continuousRect(r.adjusted(0, 0, 24, 0), 12);
        QPainterPath clip;
        clip.addRect(r);
        p.fillPath(shape.intersected(clip), T::side());
        // Half a logical pixel, which is one device pixel on a display with scale 2.
        p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), inkA(0.10));
    }
};

// A member's initial on a circle, or the dashed place for the user.
class Dot : public QWidget {
public:
    // A dashed dot returns from painting before the text, so its initial is not used and may be
    // empty.
    Dot(QString initial, bool dashed, QWidget *parent) : QWidget(parent), m_initial(std::move(initial)), m_dashed(dashed)
    {
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, 20, 20);
        if (m_dashed) {
            QPen pen(inkA(0.30), 1);
            // Qt counts dashes in pen widths; at width 1 this is 2.5 drawn and 2 left out.
            pen.setDashPattern({2.5, 2});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The pen is centred on the outline. Moved in by 0.5, a line of width 1 covers exactly
            // 0 to 20 and is not clipped by the widget.
            p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(T::hover());
        p.drawEllipse(r);
        p.setFont(sans(9, QFont::DemiBold));
        p.setPen(T::sub());
        p.drawText(r, Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    bool m_dashed;
};

} // namespace

// ---------------------------------------------------------------- join login

JoinLoginSheet::JoinLoginSheet(const std::optional<team::InvitePreview> &preview, const QString &teamName,
                               std::function<void()> email, std::function<void()> later, QWidget *parent)
    : Paper(
          [] {
              PaperStyle s;
              s.width = 530;
              s.height = 272;
              // No padding on the card itself, so the side colour reaches its edges; the two
              // halves bring their own margins of 20.
              s.padding = {0, 0, 0, 0};
              return s;
          }(),
          parent)
{
    setObjectName(QStringLiteral("joinLogin"));
    auto *pair = row(0);
    column()->addLayout(pair);

    auto *left = new SideColumn(this);
    auto *l = new QVBoxLayout(left);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(0);
    l->addWidget(new LineText(QStringLiteral("초대받은 팀"), sans(10.5, QFont::Medium), T::accent(), left));
    addGap(l, 7);
    // Without a preview the sheet still works: the name comes from teamName, and the description
    // and the member rows are left out.
    auto *name = new LineText(preview ? preview->name : teamName, sans(17, QFont::Medium, -0.425), T::ink(), left);
    name->setObjectName(QStringLiteral("teamName"));
    l->addWidget(name);
    // The gap belongs to the description and is added with it, so a team without one has no double
    // space above the members.
    if (preview && !preview->description.isEmpty()) {
        addGap(l, 4);
        auto *d = new Para(preview->description, sans(11), T::sub(), 0, left);
        d->setObjectName(QStringLiteral("desc"));
        l->addWidget(d);
    }
    addGap(l, 14);
    auto *members = new QVBoxLayout;
    members->setSpacing(9);
    const QList<team::InvitePreview::Member> list = preview ? preview->members : QList<team::InvitePreview::Member>();
    // At most five members get a row. With eight in the preview, the first five are listed in
    // their given order and the other three are not mentioned.
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), 5); ++i) {
        auto *r = row(8);
        r->addWidget(new Dot(Korean::initials(list.at(i).name), false, left));
        auto *n = new LineText(list.at(i).name, sans(11.5), T::body(), left);
        n->setObjectName(QStringLiteral("member"));
        r->addWidget(n, 1);
        members->addLayout(r);
    }
    {
        // The user's own place comes after the members and does not depend on them; with an empty
        // list it is the single row.
        auto *r = row(8);
        r->addWidget(new Dot(QString(), true, left));
        r->addWidget(new LineText(QStringLiteral("여기에 내가 들어가요"), sans(11.5), T::dim2(), left), 1);
        members->addLayout(r);
    }
    l->addLayout(members);
    // Takes up the free height, which keeps the line below at the bottom of the column however
    // many members are listed.
    l->addStretch(1);
    l->addWidget(new Para(QStringLiteral("내 작업은 \"개인 작업 중\"으로만 보여요."), sans(10.5), T::sub(), 2.94, left));
    // Both halves are added with stretch 1, so they share the 530 of the card evenly.
    pair->addWidget(left, 1);

    auto *right = new QWidget(this);
    auto *r = new QVBoxLayout(right);
    r->setContentsMargins(20, 20, 20, 20);
    r->setSpacing(0);
    r->addWidget(new LineText(QStringLiteral("로그인하고 참여"), sans(15, QFont::DemiBold, -0.3), T::ink(), right));
    addGap(r, 4);
    r->addWidget(new LineText(QStringLiteral("팀에 들어갈 때 한 번만."), sans(11), T::dim1(), right));
    addGap(r, 16);
    auto *method = new MethodButton(32, 11.5, true, right);
    // email is called without a check, so the caller has to pass a real function.
    connect(method, &QAbstractButton::clicked, this, [email] { email(); });
    r->addWidget(method);
    r->addStretch(1);
    auto *bottom = row(6);
    bottom->addWidget(legalLinks(10.5, right));
    bottom->addStretch(1);
    bottom->addWidget(quietText(QStringLiteral("나중에"), 11, std::move(later), right));
    r->addLayout(bottom);
    pair->addWidget(right, 1);
}

// ---------------------------------------------------------------- join confirm

JoinConfirmSheet::JoinConfirmSheet(const JoinConfirm &value, std::function<void()> decline,
                                   kit::ItemAct join, QWidget *parent)
    : Paper(PaperStyle{360, 12, T::window(), inkA(0.16), {QColor(0x1E, 0x1A, 0x14, 71), 26, {0, 22}}, {24, 22, 24, 18}, {}},
            parent)
{
    // The texts start empty and are filled by set() at the end of the constructor, so the first
    // display and later updates go through the same code. Rows that can be missing keep a pointer
    // to their gap, since text and gap have to vanish together.
    setObjectName(QStringLiteral("joinConfirm"));
    auto *c = column();
    auto *acc = row(6);
    auto *dot = new QWidget(this);
    dot->setFixedSize(5, 5);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(T::green().name()));
    acc->addWidget(dot);
    m_account = new LineText(QString(), sans(11), T::sub(), this);
    m_account->setObjectName(QStringLiteral("account"));
    acc->addWidget(m_account, 1);
    c->addLayout(acc);
    m_inviterGap = gap(this, 10);
    c->addWidget(m_inviterGap);
    m_inviter = new LineText(QString(), sans(11), T::dim1(), this);
    m_inviter->setObjectName(QStringLiteral("inviter"));
    c->addWidget(m_inviter);
    c->addWidget(gap(this, 4));
    m_team = new LineText(QString(), sans(19, QFont::Medium, -0.532), T::ink(), this);
    m_team->setObjectName(QStringLiteral("teamName"));
    c->addWidget(m_team);
    m_descGap = gap(this, 5);
    c->addWidget(m_descGap);
    m_desc = new Para(QString(), sans(11.5), T::sub(), 0, this);
    m_desc->setObjectName(QStringLiteral("desc"));
    c->addWidget(m_desc);
    m_errorGap = gap(this, 10);
    c->addWidget(m_errorGap);
    m_error = new Para(QString(), sans(11.5), T::accent(), 0, this);
    m_error->setObjectName(QStringLiteral("error"));
    c->addWidget(m_error);
    addGap(c, 20);
    auto *answers = row(12);
    answers->addStretch(1);
    auto *no = quietText(QStringLiteral("거절"), 11.5, std::move(decline), this);
    no->setObjectName(QStringLiteral("decline"));
    answers->addWidget(no);
    // While a join runs the pill says so and a second press starts nothing.
    m_join = darkPill(QStringLiteral("참여하기"), 28, {}, this);
    // The pill is made with an empty action first because join.bind needs the finished pill.
    // m_busy is read at the moment of the press, so a value passed to set() later counts without
    // binding again.
    m_join->action = [this, act = join.bind(m_join)] {
        if (!m_busy)
            act();
    };
    m_join->setObjectName(QStringLiteral("join"));
    answers->addWidget(m_join);
    c->addLayout(answers);
    set(value);
}

// Takes a complete state, not a change: an inviter, description or error missing from the value
// disappears from the sheet. Calling it again with the same value is harmless, which suits the
// overlay, as it calls this on changes in TeamSync.
void JoinConfirmSheet::set(const JoinConfirm &v)
{
    m_account->setText(kit::PlainText::NamedLine{QString(), v.email, Korean::directionParticle(v.email) + QStringLiteral(" 로그인됨")});
    const bool inviter = v.inviter.has_value();
    m_inviter->setVisible(inviter);
    // A Korean particle follows the sound the word before it ends in, so it is asked for with the
    // actual name and cannot be part of the fixed text.
    if (inviter)
        m_inviter->setText(kit::PlainText::NamedLine{QString(), *v.inviter,
                                                     Korean::subjectParticle(*v.inviter) + QStringLiteral(" 초대했습니다")});
    // Without an inviter the team name sits 10 below the account line (4 + 6).
    m_inviterGap->setFixedHeight(inviter ? 10 : 6);
    m_team->setText(v.teamName);
    // Hidden along with the text, otherwise a team without a description would keep 5 of empty
    // space under its name.
    m_descGap->setVisible(!v.desc.isEmpty());
    m_desc->setVisible(!v.desc.isEmpty());
    m_desc->setText(v.desc);
    m_errorGap->setVisible(v.error.has_value());
    m_error->setVisible(v.error.has_value());
    m_error->setText(v.error.value_or(QString()));
    // The join action reads this flag; the title below is just its visible side. Both are set from
    // the same value, so they cannot disagree.
    m_busy = v.busy;
    m_join->setTitle(v.busy ? QStringLiteral("들어가는 중…") : QStringLiteral("참여하기"));
}

// ---------------------------------------------------------------- invite

InviteTeamSheet::InviteTeamSheet(const QString &teamName, QString link, std::function<void()> later,
                                 std::function<void()> copy, QWidget *parent)
    : Paper(PaperStyle{360, 12, T::window(), inkA(0.16), {QColor(0x1E, 0x1A, 0x14, 71), 26, {0, 22}}, {24, 22, 24, 18}, {}},
            parent),
      m_link(std::move(link))
{
    setObjectName(QStringLiteral("invite"));
    auto *c = column();
    auto *made = row(7);
    auto *dot = new QWidget(this);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(T::accent().name()));
    made->addWidget(dot);
    auto *madeText = new LineText(QString(), sans(11, QFont::Medium), T::accent(), this);
    // The phrase has to begin with the name exactly as given, because the name's length is cut off
    // its front and the remainder goes in as the part after the name. Were the phrase for "Abc" to
    // read "Abc 팀", mid(3) would leave " 팀". The object particle is taken from the whole phrase,
    // as that is the word it follows.
    const QString phrase = Korean::teamPhrase(teamName);
    madeText->setText(kit::PlainText::NamedLine{
        QString(), teamName, phrase.mid(teamName.size()) + Korean::objectParticle(phrase) + QStringLiteral(" 만들었어요")});
    madeText->setObjectName(QStringLiteral("made"));
    made->addWidget(madeText, 1);
    c->addLayout(made);
    addGap(c, 10);
    c->addWidget(new LineText(QStringLiteral("같이 할 사람을 불러요"), sans(17, QFont::DemiBold, -0.425), T::ink(), this));
    addGap(c, 6);
    c->addWidget(new Para(QStringLiteral("링크를 받은 사람은 로그인하고 바로 들어와요."), sans(11.5), T::sub(), 4.37, this));
    addGap(c, 14);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("linkBox"));
    box->setFixedHeight(36);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#linkBox{background:%1;border-radius:8px;}").arg(T::column().name()));
    auto *b = new QHBoxLayout(box);
    b->setContentsMargins(12, 0, 12, 0);
    b->setSpacing(10);
    // Shows the form made by displayLink; copying uses m_link, the link as it was passed in.
    auto *shown = new LineText(displayLink(m_link), parts::monoFont(11), T::body(), box);
    shown->setObjectName(QStringLiteral("link"));
    b->addWidget(shown, 1);
    // Copies and leaves the sheet open, without calling copy. The dark pill below copies too and
    // then reports it, which lets the caller move on.
    m_small = new theme::HoverText(QStringLiteral("복사"), 11, T::accent(), T::ink(), QFont::Medium, false, false,
                                   [this] { copyLink(); }, box);
    m_small->setObjectName(QStringLiteral("copySmall"));
    m_small->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->addWidget(m_small);
    c->addWidget(box);
    addGap(c, 18);

    auto *answers = row(12);
    answers->addStretch(1);
    auto *l = quietText(QStringLiteral("나중에"), 11.5, std::move(later), this);
    l->setObjectName(QStringLiteral("later"));
    answers->addWidget(l);
    // The clipboard is filled before copy runs, because the caller may close this sheet from
    // there. copy is the one function here that is checked for being empty.
    auto *pill = darkPill(QStringLiteral("링크 복사"), 28, [this, copy] {
        copyLink();
        if (copy)
            copy();
    }, this);
    pill->setObjectName(QStringLiteral("copyLink"));
    answers->addWidget(pill);
    c->addLayout(answers);
}

void InviteTeamSheet::copyLink()
{
    QGuiApplication::clipboard()->setText(m_link);
    m_copied = true;
    m_small->setText(QStringLiteral("복사됨"));
    // The accessible name is set along with the text, so a screen reader also learns that the link
    // was copied.
    m_small->setAccessibleName(QStringLiteral("복사됨"));
}

// ---------------------------------------------------------------- logout

LogoutSheet::LogoutSheet(TeamSync &team, std::function<TeamSync::Ui()> ui, std::function<void()> close,
                         QWidget *parent)
    : Paper(PaperStyle{380, 12, T::window(), inkA(0.16), {QColor(0x1E, 0x1A, 0x14, 71), 26, {0, 22}}, {22, 20, 22, 18}, {}},
            parent),
      m_team(&team), m_ui(std::move(ui))
{
    setObjectName(QStringLiteral("logout"));
    // Lets the sheet itself take the focus by click or Tab, which it needs for keyPressEvent to
    // see Return.
    setFocusPolicy(Qt::StrongFocus);
    auto *c = column();
    c->addWidget(new LineText(QStringLiteral("로그아웃할까요?"), sans(15, QFont::DemiBold, -0.3), T::ink(), this));
    addGap(c, 6);
    c->addWidget(new Para(QStringLiteral("팀 작업은 이 컴퓨터에서 사라지고, 다시 로그인하면 돌아와요. 개인 작업은 그대로예요."),
                          sans(12.5), T::sub(), 4.125, this));
    m_statusGap = gap(this, 12);
    c->addWidget(m_statusGap);
    m_status = new LineText(QString(), sans(12, QFont::Medium), T::accent(), this);
    m_status->setObjectName(QStringLiteral("status"));
    c->addWidget(m_status);
    addGap(c, 20);
    auto *answers = row(14);
    answers->addStretch(1);
    m_cancel = new theme::HoverText(QStringLiteral("취소"), 12.5, T::dim1(), T::ink(), QFont::Normal, false, false,
                                    std::move(close), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    answers->addWidget(m_cancel);
    // Logs out without sending the waiting changes, whatever their number; refresh() shows it when
    // the view offers two choices.
    m_discard = new theme::HoverText(QStringLiteral("버리고 로그아웃"), 12.5, T::dim1(), T::ink(), QFont::Normal, false,
                                     false, [this] { run(false); }, this);
    m_discard->setObjectName(QStringLiteral("discard"));
    answers->addWidget(m_discard);
    m_pill = inkPill(QStringLiteral("로그아웃"), [this] { pressDefault(); }, this);
    m_pill->setObjectName(QStringLiteral("pill"));
    answers->addWidget(m_pill);
    c->addLayout(answers);
    // The number of waiting changes can move while the sheet is open, so the view is worked out
    // again on each signal. The first refresh() comes last, when all the widgets it touches exist.
    connect(&team, &TeamSync::changed, this, &LogoutSheet::refresh);
    refresh();
}

// Works out the whole view from the waiting changes and the two flags and adds nothing to what was
// shown before. Whoever changes m_failed or m_working has to call this afterwards.
void LogoutSheet::refresh()
{
    if (!m_team)
        return;
    const LogoutView v = logoutView(m_team->pendingCardChanges(), m_failed, m_working);
    m_statusGap->setVisible(v.status.has_value());
    m_status->setVisible(v.status.has_value());
    m_status->setText(v.status.value_or(QString()));
    m_discard->setVisible(v.twoChoices);
    m_pill->setTitle(v.pill);
    // Cancel is switched together with the two logout buttons. The casts give the list one element
    // type, which the loop needs because the buttons are of different classes.
    for (QWidget *w : {static_cast<QWidget *>(m_cancel), static_cast<QWidget *>(m_discard),
                       static_cast<QWidget *>(m_pill)})
        w->setEnabled(v.enabled);
    // The disabled pill keeps its dark look; only the label says it works.
    m_pill->setOn(true);
}

// The pill and the Return key both end here. With three changes waiting it calls run(true) and
// sends them first; with none it calls run(false). The check for m_working matters for the
// keyboard, which a disabled pill does not stop.
void LogoutSheet::pressDefault()
{
    if (!m_team || m_working)
        return;
    run(m_team->pendingCardChanges() > 0);
}

void LogoutSheet::keyPressEvent(QKeyEvent *e)
{
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        pressDefault();
        e->accept();
        return;
    }
    Paper::keyPressEvent(e);
}

// Starts one logout at a time; a call while one is running does nothing. On failure the flags go
// back to idle with m_failed set, so the user can try again, and the next try clears the old
// failure before it starts.
void LogoutSheet::run(bool send)
{
    if (!m_team || m_working)
        return;
    m_working = true;
    m_failed = false;
    // The flags and the view are settled before the call below, so an answer that came back at
    // once would not be overwritten by the working state.
    refresh();
    QPointer<LogoutSheet> self = this;
    m_team->confirmLogout(m_ui(), send, [self](bool out) {
        // The answer can come after the sheet was closed and deleted; the QPointer is then null
        // and there is nothing left to update.
        if (!self)
            return;
        self->m_working = false;
        if (!out)
            self->m_failed = true;
        self->refresh();
    });
}

} // namespace varno::account
