/*
 * Builds the sidebar column and keeps it in step with the store, the UI state and team sync. Their
 * signals go through schedule(), which marks one refresh as due; refresh() then makes a new
 * SidebarModel, compares it with the last one and hands the changed parts to the rows and team
 * sections. Presses run the other way: they change UIState, and the visible result comes back
 * through its changed signal. A TeamSection keeps a copy of its own model and is reused as long as
 * the team ids and their order stay the same.
 */
#include "ui/workspace/Sidebar.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/parts/Hairline.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/theme/Controls.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/ProfileRow.h"
#include "ui/workspace/SidebarNowCard.h"
#include "ui/workspace/WorkspaceControls.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr int topBar = 46;
    static constexpr int topLeft = 15;
    static constexpr int topRight = 12;
    static constexpr int cardTop = 4;
    static constexpr int cardSide = 12;
    static constexpr int labelTop = 16;
    static constexpr int labelSide = 16;
    static constexpr int labelBottom = 9;
    static constexpr int foot = 12;
    static constexpr int teamSide = 16;
    static constexpr int foldMs = 180;
};


// The section label ("개인") as the small monospaced caption.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    parts::microLabel(l, T::dim1(), 10);
    return l;
}

QString flat(const QString &s)
{
    return kit::PlainText::flatten(s);
}

// The hint shown while team sync is signed out and no team is listed.
class SignInHint final : public PressArea {
public:
    explicit SignInHint(QWidget *parent) : PressArea(parent)
    {
        setObjectName(QStringLiteral("sidebarSignIn"));
        setToolTip(QStringLiteral("로그인"));
        // The action is left empty here; applyTeams() sets it right after making the hint.
        makeAccessibleButton(this, QStringLiteral("팀"), {});
        setAccessibleDescription(text());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetricsF a(Font::sans(12, QFont::DemiBold)), b(Font::sans(11.5));
        // This sum mirrors paintEvent(): 14 above, the first line, 3 between, the second line, 8
        // below. Change an offset or a font there and it must change here. Line heights of 15.2
        // and 14.1 give 54.3, rounded up to 55.
        setFixedHeight(int(std::ceil(14 + a.height() + 3 + b.height() + 8)));
    }
    static QString text() { return QStringLiteral("로그인하면 참여했던 팀이 보여요 →"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        parts::fillHairline(p, QRectF(16, 0, width() - 32, 0.5), T::alpha(T::ink(), 0.14));
        const QFont a = Font::sans(12, QFont::DemiBold), b = Font::sans(11.5);
        const QFontMetricsF am(a), bm(b);
        p.setFont(a);
        p.setPen(T::sub());
        p.drawText(QRectF(16, 14, width() - 32, am.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("팀"));
        p.setFont(b);
        p.setPen(T::dim2());
        // The second line starts where the first one ends plus 3. Both keep 16 free on each side,
        // hence the 32 taken off the width, and text that does not fit ends in an ellipsis.
        p.drawText(QRectF(16, 14 + am.height() + 3, width() - 32, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   bm.elidedText(text(), Qt::ElideRight, width() - 32));
    }
};

} // namespace

// ---- team section

TeamSection::TeamSection(parts::ScreenEnv &env, const TeamSectionModel &m, QWidget *parent)
    : QWidget(parent), m_env(env), m_model(m), m_col(new QVBoxLayout(this)), m_rows(new QWidget(this)),
      m_status(new NavRow(QStringLiteral("팀 현황"), m_rows)), m_works(new NavRow(QStringLiteral("팀 작업들"), m_rows))
{
    setObjectName(QStringLiteral("teamSection"));
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(0);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(m_status);
    rows->addWidget(m_works);
    // The id is copied because the handlers run long after m is gone. It stays right for the life
    // of the section, as applyTeams() reuses a section just for the same id.
    const QUuid id = m.id;
    makeAccessibleButton(m_status, m_status->label(), [this, id] { m_env.ui->goTeam(id, Pane::team, *m_env.store); });
    makeAccessibleButton(m_works, m_works->label(),
                         [this, id] { m_env.ui->goTeam(id, Pane::teamhome, *m_env.store); });
    buildHeader();
    m_col->addWidget(m_rows);
    // Folding works through the maximum height: two rows high when open, 0 when closed. A new
    // section takes its end state at once; the animation is for later changes.
    m_rows->setMaximumHeight(m.expanded ? NavRow::kHeight * 2 : 0);
    m_rows->setVisible(m.expanded);
    apply(m);
}

// Builds the header anew from m_model, which must already hold the new values. The old header
// takes its name, count and fold button with it, so the three pointers are set again here.
void TeamSection::buildHeader()
{
    delete m_header;
    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    // Padding above: 18 + 14 for the first team, 16 + 12 for the others; the rule sits in the outer part.
    const int outer = m_model.first ? 18 : 16;
    const int inner = m_model.first ? 14 : 12;
    row->setContentsMargins(Style::teamSide, outer + inner, Style::teamSide - 4, 9);
    row->setSpacing(8);
    const QUuid id = m_model.id;
    m_name = new theme::HoverText(flat(m_model.name), 12, m_model.active ? T::ink() : T::sub(), T::ink(),
                                  QFont::DemiBold, false, false,
                                  [this, id] { m_env.ui->goTeam(id, Pane::teamhome, *m_env.store); }, m_header);
    m_name->setObjectName(QStringLiteral("teamName"));
    m_name->setAccessibleName(flat(m_model.name));
    // With no minimum width the name gives way in a narrow row, and the count and the fold button
    // keep their place.
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_name, 1);
    auto *count = new QLabel(m_model.members, m_header);
    count->setObjectName(QStringLiteral("teamMembers"));
    count->setTextFormat(Qt::PlainText);
    count->setFont(Font::sans(11));
    QPalette pal = count->palette();
    pal.setColor(QPalette::WindowText, T::dim2());
    count->setPalette(pal);
    row->addWidget(count);
    m_fold = new IconButton(
        QSize(18, 18), m_model.expanded ? QStringLiteral("접기") : QStringLiteral("펼치기"),
        [this] {
            // Works on a copy of the whole set and puts it back in one go. Nothing folds here: the
            // new set returns through UIState::changed and refresh(), and apply() then starts the
            // fold.
            QSet<QUuid> set = m_env.ui->collapsedTeams();
            if (m_model.expanded)
                set.insert(m_model.id);
            else
                set.remove(m_model.id);
            m_env.ui->setCollapsedTeams(set);
        },
        [this](QPainter &p, const QRectF &r, const QColor &) {
            p.save();
            // The origin moves to the centre of the button so that the caret turns in place. It is
            // drawn pointing down, and -90 degrees makes it point right for a closed team.
            p.translate(r.center());
            if (!m_model.expanded)
                p.rotate(-90);
            theme::Icons::paintCaretDown(p, QRectF(-4.5, -3, 9, 6), T::dim3(), 1.4);
            p.restore();
        },
        m_header);
    m_fold->setObjectName(QStringLiteral("teamFold"));
    // Every team has the same three controls: each is read with its team's name.
    m_fold->setAccessibleDescription(flat(m_model.name));
    row->addWidget(m_fold);
    // On a rebuild the rows are already in the layout, so the header has to go in at the front;
    // appended, it would land below them.
    m_col->insertWidget(0, m_header);
}

void TeamSection::apply(const TeamSectionModel &m)
{
    // The comparison must come before m_model is overwritten, and buildHeader() after it, since
    // that reads m_model. Counts and selection of the two rows are left out: they are set below in
    // any case and do not cost a new header.
    const bool rebuild = m.name != m_model.name || m.active != m_model.active || m.first != m_model.first ||
                         m.members != m_model.members || m.expanded != m_model.expanded;
    const bool fold = m.expanded != m_model.expanded;
    m_model = m;
    if (rebuild && m_header)
        buildHeader();
    m_status->set(m.status.count, T::dim2(), m.status.selected);
    m_works->set(m.works.count, m.works.accent ? T::accent() : T::dim2(), m.works.selected);
    m_status->setAccessibleDescription(flat(m.name));
    m_works->setAccessibleDescription(flat(m.name));
    if (fold)
        foldRows(m.expanded, true);
    // The rule is drawn by this widget and depends on the first flag, so a team that moves to or
    // from the first place needs a repaint.
    update();
}

// Opens or closes the two rows. Opening shows them first, because growth of a hidden widget could
// not be seen; closing hides them last, once the height has reached 0.
void TeamSection::foldRows(bool expanded, bool animated)
{
    const int target = expanded ? NavRow::kHeight * 2 : 0;
    if (expanded)
        m_rows->show();
    // With reduced motion the end state is set directly, height and visibility together.
    if (!animated || kit::Motion::reduceMotion()) {
        m_rows->setMaximumHeight(target);
        m_rows->setVisible(expanded);
        return;
    }
    auto *anim = new QVariantAnimation(m_rows);
    anim->setDuration(Style::foldMs);
    anim->setEasingCurve(kit::Motion::standard());
    // Starts from the height on screen, or from 0 if the rows are not visible. Closing an open
    // team runs from two row heights to 0 in 180 ms, and opening runs the same way back.
    anim->setStartValue(m_rows->isVisible() ? m_rows->height() : 0);
    anim->setEndValue(target);
    QPointer<QWidget> rows(m_rows);
    connect(anim, &QVariantAnimation::valueChanged, m_rows, [rows](const QVariant &v) {
        if (rows)
            rows->setMaximumHeight(v.toInt());
    });
    // The animation is a child of the rows, so deleting the section in the middle of a fold ends
    // it as well.
    connect(anim, &QVariantAnimation::finished, m_rows, [rows, expanded] {
        if (rows)
            rows->setVisible(expanded);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TeamSection::paintEvent(QPaintEvent *)
{
    // The rule over the header, darker for the first team.
    QPainter p(this);
    // The same outer values as in buildHeader(): the first team's rule lies at 18 with 14 more
    // down to the name, the others' at 16 with 12. If they differ in the two places, the rule
    // shifts against the name.
    const int outer = m_model.first ? 18 : 16;
    parts::fillHairline(p, QRectF(Style::teamSide, outer, width() - 2 * Style::teamSide, 0.5),
               T::alpha(T::ink(), m_model.first ? 0.14 : 0.08));
}

// ---- sidebar

Sidebar::Sidebar(parts::ScreenEnv &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(QStringLiteral("사이드바"));
    setFixedWidth(kWidth);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *top = new QWidget(this);
    top->setFixedHeight(Style::topBar);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(Style::topLeft, 0, Style::topRight, 0);
    topRow->addStretch(1);
    m_collapse = new IconButton(
        QSize(24, 24), QStringLiteral("패널 접기"), [this] { m_env.ui->setSidebarCollapsed(true); },
        paintSidebarIcon, top);
    m_collapse->setObjectName(QStringLiteral("sidebarCollapse"));
    topRow->addWidget(m_collapse);
    col->addWidget(top);

    m_nowCard = new SidebarNowCard(env, this);
    auto *cardBox = new QHBoxLayout();
    cardBox->setContentsMargins(Style::cardSide, Style::cardTop, Style::cardSide, 0);
    cardBox->addWidget(m_nowCard);
    col->addLayout(cardBox);

    // The rows and the teams scroll between the now card and the profile row: in a short
    // window the profile row (the way to the account and the login) stays in view.
    m_middle = new kit::ScrollArea(this);
    m_middle->setObjectName(QStringLiteral("sidebarRows"));
    kit::takesNoKeys(m_middle);
    m_middle->setFrameShape(QFrame::NoFrame);
    m_middle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_middle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_middle->setWidgetResizable(true);
    m_middle->setBackgroundRole(QPalette::NoRole);
    m_middle->setAutoFillBackground(false);
    m_middle->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(m_middle);
    auto *mid = new QVBoxLayout(page);
    mid->setContentsMargins(0, 0, 0, 0);
    mid->setSpacing(0);

    auto *label = sectionLabel(QStringLiteral("개인"), page);
    label->setContentsMargins(Style::labelSide, Style::labelTop, Style::labelSide, Style::labelBottom);
    mid->addWidget(label);

    m_worksRow = new NavRow(QStringLiteral("할 일"), page);
    m_worksRow->setObjectName(QStringLiteral("navWorks"));
    makeAccessibleButton(m_worksRow, m_worksRow->label(), [this] { m_env.ui->go(Pane::works); });
    mid->addWidget(m_worksRow);
    m_archiveRow = new NavRow(QStringLiteral("끝난 일"), page);
    m_archiveRow->setObjectName(QStringLiteral("navArchive"));
    makeAccessibleButton(m_archiveRow, m_archiveRow->label(), [this] { m_env.ui->go(Pane::archive); });
    mid->addWidget(m_archiveRow);

    // Holds either the team sections or the sign-in hint, filled by applyTeams(). The stretch
    // after it keeps the rows at the top when there is height to spare.
    m_teams = new QVBoxLayout();
    m_teams->setContentsMargins(0, 0, 0, 0);
    m_teams->setSpacing(0);
    mid->addLayout(m_teams);
    mid->addStretch(1);
    m_middle->setWidget(page);
    // setWidget() turns the page's own fill on, in the window colour: the column's colour must
    // show through, or the selected row's band (in the window colour) vanishes into it.
    page->setAutoFillBackground(false);
    col->addWidget(m_middle, 1);

    m_profile = new ProfileRow(env, this);
    auto *foot = new QHBoxLayout();
    foot->setContentsMargins(Style::foot, 0, Style::foot, Style::foot);
    foot->addWidget(m_profile);
    col->addLayout(foot);

    m_menu = new ProfileMenu(env, m_profile, this);
    // Made before the connections below, since schedule() uses it as soon as a signal arrives.
    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    m_profile->installEventFilter(this);

    connect(env.store, &Store::changed, this, &Sidebar::schedule);
    connect(env.store, &Store::myPhotoChanged, this, &Sidebar::schedule);
    connect(env.ui, &UIState::changed, this, [this](UIState::Field f) {
        using F = UIState::Field;
        // These three fields are the ones refresh() reads from UIState; changes to others would
        // cost a refresh for nothing.
        if (f == F::pane || f == F::collapsedTeams || f == F::profileMenu)
            schedule();
    });
    // Team sync may be absent; the store and the UI state then drive the sidebar alone.
    if (env.team)
        connect(env.team, &team::TeamSync::changed, this, &Sidebar::schedule);
    // The first fill runs directly and not through schedule(), so the column has its content when
    // the constructor returns. It touches the card, the rows, the profile and the menu, so it has
    // to come last.
    refresh();
}

Sidebar::~Sidebar()
{
    // The menu lives in the window's layer, not under the sidebar: it goes with the sidebar.
    delete m_menu;
}

ProfileMenu *Sidebar::profileMenu() const
{
    return m_menu;
}

// Null while the hint is not shown, that is, whenever the teams area is in another state than
// signIn.
PressArea *Sidebar::signInHint() const
{
    return m_signIn;
}

void Sidebar::schedule()
{
    // A burst of changes in one turn costs one refresh.
    m_refresh->markDirty();
}

void Sidebar::refresh()
{
    // Read once, so that the rows and the now card are built for the same pane.
    const Pane pane = m_env.ui->pane();
    const SidebarModel m = sidebarModel(*m_env.store, pane, m_env.ui->collapsedTeams());
    m_nowCard->apply(nowCardModel(*m_env.store, pane));
    m_profile->refresh();
    // On the first run m_model is still the default one and could equal the new model; m_first
    // makes sure the rows are filled even then.
    if (m.works != m_model.works || m_first)
        m_worksRow->set(m.works.count, T::dim2(), m.works.selected);
    if (m.archive != m_model.archive || m_first)
        m_archiveRow->set(m.archive.count, T::dim2(), m.archive.selected);
    if (m.teamsArea != m_model.teamsArea || m.teams != m_model.teams || m_first)
        applyTeams(m);
    // Stored after the comparisons above, which need the previous model.
    m_model = m;
    m_first = false;
    // Comes after applyTeams(), which may have replaced the sections: the anchors must point at
    // the new rows.
    placeAnchors();
    m_menu->refresh();
    // The width is fitted after the menu's content is refreshed and before follow() passes on
    // whether it should be open.
    placeMenu();
    m_menu->follow(m_env.ui->profileMenu());
}

void Sidebar::applyTeams(const SidebarModel &m)
{
    // Sections are keyed by team id; the same ids in the same order update in place.
    QList<QUuid> oldIds, newIds;
    for (TeamSection *s : std::as_const(m_sections))
        oldIds << s->model().id;
    for (const TeamSectionModel &t : m.teams)
        newIds << t.id;
    // Outside the sections state the list counts as empty. Sections still standing then make the
    // lists differ and are deleted below; if there are none, both lists are empty and the loop
    // does nothing.
    if (m.teamsArea != SidebarModel::Teams::sections)
        newIds.clear();
    if (oldIds == newIds) {
        // Equal id lists mean equal lengths, so the index fits m.teams as well. This is the path
        // on which a fold is animated, because the section lives on.
        for (qsizetype i = 0; i < m_sections.size(); ++i)
            m_sections.at(i)->apply(m.teams.at(i));
    } else {
        // Any difference rebuilds them all, order included: A, B turning into B, A deletes both
        // and makes two new ones, which appear in their final fold state.
        for (TeamSection *s : std::as_const(m_sections))
            delete s;
        m_sections.clear();
        if (m.teamsArea == SidebarModel::Teams::sections) {
            for (const TeamSectionModel &t : m.teams) {
                auto *s = new TeamSection(m_env, t, m_middle->widget());
                m_teams->addWidget(s);
                m_sections << s;
            }
        }
    }
    const bool hint = m.teamsArea == SidebarModel::Teams::signIn;
    // An existing hint is kept across refreshes. It does not stand beside sections, as the code
    // above has cleared them in the signIn state.
    if (hint && !m_signIn) {
        auto *h = new SignInHint(m_middle->widget());
        h->action = [this] { startAccountLogin(m_env); };
        m_teams->addWidget(h);
        m_signIn = h;
    } else if (!hint && m_signIn) {
        delete m_signIn.data();
    }
}

void Sidebar::placeAnchors()
{
    // The tour's tips point at "할 일" and at the active team's two rows.
    kit::AnchorRegistry *anchors = m_env.anchors;
    if (!anchors)
        return;
    anchors->set(QStringLiteral("works"), m_worksRow);
    for (TeamSection *s : std::as_const(m_sections)) {
        // The first active section sets both anchors and ends the function, so the removal below
        // is reached just when no listed team is active.
        if (s->model().active) {
            anchors->set(QStringLiteral("team"), s->statusRow());
            anchors->set(QStringLiteral("teamworks"), s->worksRow());
            return;
        }
    }
    // Without an active team the two names are withdrawn, so they do not go on naming rows of a
    // section that is inactive or deleted.
    anchors->remove(QStringLiteral("team"));
    anchors->remove(QStringLiteral("teamworks"));
}

void Sidebar::placeMenu()
{
    // The layer places the menu above the row; only its width follows the row here.
    if (m_menu && m_env.ui->profileMenu())
        m_menu->fitWidth();
}

void Sidebar::resizeEvent(QResizeEvent *)
{
    placeMenu();
}

bool Sidebar::eventFilter(QObject *o, QEvent *e)
{
    // The layout can move or resize the profile row without resizing the sidebar, so resizeEvent()
    // alone would miss it. The event itself is passed on.
    if (o == m_profile && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        placeMenu();
    return QWidget::eventFilter(o, e);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The scroll area, its viewport and its page do not fill themselves, so this one fill is the
    // background behind the rows too.
    p.fillRect(rect(), T::side());
}

} // namespace varno::workspace
