#include "ui/team/TeamStatusView.h"
#include "ui/kit/Accessible.h"
#include "ui/team/TeamDocPanel.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PointerRest.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/OpensCapture.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamRowPainters.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamPieces.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

const struct {
    int column = 620, padH = 30, padV = 30;
    int headerBelow = 26, boxBelow = 26;
    qreal title = 26, desc = 13, label = 12;
    int feedTop = 32, feedGap = 8;
} kStyle;
constexpr Qt::Alignment kColumnAlign = Qt::AlignHCenter;
constexpr int kPickerEdgeRoom = 8; // between the picker's card and the window's lower edge

// The page is one list: the header, the team box, the people and today's feed. Widget rows and
// gaps are neither painted nor read.
enum RowKind { kStatus = 0, kPending = 1, kWaiting = 2, kFeed = 3, kWidget = 4, kGap = 5 };

rowpaint::PersonRow::Kind personKind(int kind)
{
    return kind == kPending ? rowpaint::PersonRow::Kind::pending
         : kind == kWaiting ? rowpaint::PersonRow::Kind::waiting
                            : rowpaint::PersonRow::Kind::status;
}

using parts::plainLabel;

// Asks for all the width its box offers (the box aligns content to the left at its hint).
class WideButton : public BoxButton
{
public:
    using BoxButton::BoxButton;
    QSize sizeHint() const override { return {10000, BoxButton::sizeHint().height()}; }
};

// A row drawn like a field: rounded window paper with a hairline edge.
class FieldRow : public QWidget
{
public:
    FieldRow(int height, qreal radius, qreal edge) : m_radius(radius), m_edge(edge) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(parts::inkAt(m_edge), 0.5));
        p.setBrush(T::window());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    }

private:
    qreal m_radius, m_edge;
};

} // namespace

TeamStatusView::TeamStatusView(varno::parts::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_store(*env.store), m_ui(*env.ui), m_intents(*env.store, *env.ui),
      m_refresh(new kit::Refresh(this, [this] { refreshNow(); })), m_freshTimer(new QTimer(this))
{
    setObjectName(u"teamStatus"_s);
    m_freshTimer->setSingleShot(true);
    connect(m_freshTimer, &QTimer::timeout, this, [this] { m_refresh->markDirty(); });
    build();
    // Today's count and the feed move at midnight even when nothing else changes.
    watchPaneSources(this, env, m_refresh);
    refreshNow();
}

TeamStatusView::~TeamStatusView()
{
    delete m_settings;
    delete m_picker;
}

void TeamStatusView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_rows = new kit::PaintedList(this);
    m_rows->setObjectName(u"teamRows"_s);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->viewport()->setAutoFillBackground(false);
    // The feed's last row scrolls clear of the floating "+".
    m_rows->setColumn(kStyle.column, QMargins(0, kStyle.padV, 0, parts::CaptureFab::clearance), kStyle.padH, kColumnAlign);
    m_rows->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    // A feed row's key is its card's id, made only for the rows shown or looked up.
    m_rows->rowKey = [this](const kit::PaintedRow &r) {
        return r.kind == kFeed && r.data >= 0 && size_t(r.data) < m_done.size()
                 ? cardAt(m_snap, m_done[size_t(r.data)]).id.toString(QUuid::WithoutBraces)
                 : QString();
    };
    m_rows->accessibleText = [this](const kit::PaintedRow &r) -> QString {
        if (r.kind == kFeed) {
            if (r.data < 0 || size_t(r.data) >= m_done.size())
                return QString();
            const FeedRow f = feedRow(m_faces, cardAt(m_snap, m_done[size_t(r.data)]));
            return oneLine(f.text) + u", "_s + f.meta;
        }
        const StatusRow *s = statusRow(r.key);
        if (!s || r.kind == kWidget || r.kind == kGap)
            return QString();
        // What the row shows: the pending and waiting rows have no status of their own.
        if (r.kind != kStatus)
            return rowpaint::placeholderText(personKind(r.kind), s->name);
        return oneLine(s->name, kPersonNameMax) + u", "_s + oneLine(s->text);
    };
    // A person's row acts on the card it shows (mine: the picker when none): the press rule
    // names it by both, so my row come to show another card, or none, is another row.
    kit::watchRest(m_rows->viewport(), kit::RestBy::Rows, [this](const QPoint &p) -> QString {
        const int i = m_rows->rowAt(p.y());
        if (i < 0)
            return QString();
        const kit::PaintedRow &r = m_rows->row(i);
        const StatusRow *s = r.kind == kFeed ? nullptr : statusRow(r.key);
        if (!s)
            return r.key;
        return r.key + u'#' + (s->card ? s->card->toString(QUuid::WithoutBraces) : s->pick ? u"pick"_s : QString());
    });
    connect(m_rows, &kit::PaintedList::clicked, this, &TeamStatusView::rowClicked);
    connect(m_rows, &kit::PaintedList::hoveredChanged, this, [this](const QString &key) {
        const StatusRow *s = statusRow(key);
        kit::setToolTip(m_rows->viewport(), s ? s->tip : QString());
    });
    outer->addWidget(m_rows);

    // Header.
    m_head = new QWidget;
    auto *head = new QHBoxLayout(m_head);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    m_title = new parts::OneLine(QString(), parts::tracked(Font::sans(kStyle.title, QFont::Medium), -0.78), T::ink());
    head->addWidget(m_title, 1);
    m_dots = new TeamDots([this] { toggleSettings(); });
    head->addWidget(m_dots, 0, Qt::AlignVCenter);
    m_desc = plainLabel(QString(), Font::sans(kStyle.desc), T::dim1());
    m_desc->setWordWrap(true);
    m_desc->setContentsMargins(0, 8, 0, 0);

    // Team box.
    m_boxHost = new QWidget;
    m_boxLayout = new QVBoxLayout(m_boxHost);
    m_boxLayout->setContentsMargins(0, 0, 0, 0);

    m_offline = makeOfflineNotice();

    m_nowLabel = plainLabel(u"지금 하는 일"_s, Font::sans(kStyle.label, QFont::DemiBold), T::body());
    m_nowLabel->setContentsMargins(0, 0, 0, 4);

    // Today's finished section.
    m_feedLabel = plainLabel(u"오늘 끝난 일"_s, Font::sans(kStyle.label, QFont::DemiBold), T::body());
    m_feedLabel->setContentsMargins(0, kStyle.feedTop, 0, kStyle.feedGap);
    m_feedToggleRow = new QWidget;
    auto *tr = new QHBoxLayout(m_feedToggleRow);
    tr->setContentsMargins(0, 10, 0, 0);
    tr->addStretch(1);
    m_feedToggle = new theme::HoverText(QString(), 12, T::dim2(), T::ink(), QFont::Normal, false, false,
                                 [this] { setFeedAll(!m_feedAll); });
    tr->addWidget(m_feedToggle);
    m_feedEmpty = plainLabel(u"팀원이 \"끝냈어요\"를 누르면 여기 떠요."_s, Font::sans(14), T::sub());
    m_feedEmpty->setContentsMargins(0, 8, 0, 2);
    // Kept hidden here until the list hosts them (it takes them over at their first row): a
    // widget the list took over itself is hidden again when its row goes, one it found already
    // on its viewport would stay on screen.
    for (QWidget *w : {m_head, static_cast<QWidget *>(m_desc), m_offline, m_boxHost, static_cast<QWidget *>(m_nowLabel),
                       static_cast<QWidget *>(m_feedLabel), m_feedToggleRow, static_cast<QWidget *>(m_feedEmpty)}) {
        w->setParent(this);
        w->hide();
    }
}

const StatusRow *TeamStatusView::statusRow(const QString &key) const
{
    const auto at = m_statusIndex.constFind(key);
    return at == m_statusIndex.cend() ? nullptr : &m_statusRows[*at];
}

QStringList TeamStatusView::keysOf(bool feed) const
{
    QStringList out;
    for (int i = 0; i < m_rows->count(); ++i) {
        const kit::PaintedRow &r = m_rows->row(i);
        if (feed ? r.kind == kFeed : r.kind <= kWaiting)
            out << r.key;
    }
    return out;
}

QString TeamStatusView::titleText() const
{
    return m_title->text();
}

qreal TeamStatusView::pad() const
{
    // Room only while the panel really shows a card: a card trashed underneath leaves none.
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    const bool shown = doc && (m_store.teamCard(doc->team, doc->card) || teamDocKept(*doc));
    return panelRoom(shown, m_avail);
}

QList<FeedRow> TeamStatusView::feedItems() const
{
    QList<FeedRow> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (const kit::PaintedRow &r = m_rows->row(i); r.kind == kFeed)
            out.append(feedRow(m_faces, cardAt(m_snap, m_done[size_t(r.data)])));
    return out;
}

QString TeamStatusView::feedToggleText() const
{
    return teamui::feedToggle(m_feedTotal, m_feedAll);
}

void TeamStatusView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_avail = width();
    m_refresh->markDirty();
}

void TeamStatusView::rebuildBox(const std::optional<Team> &team)
{
    const TeamBox box = teamBox(team);
    const QUuid id = team ? team->id : QUuid();
    // The first-card box shows the team's name: a rename builds it again.
    const QString name = team ? team->name : QString();
    if (box == m_box && id == m_boxTeam && m_boxWidget && (box != TeamBox::firstCard || name == m_boxName)) {
        if (box == TeamBox::board)
            m_board->setCounts(m_counts);
        if (box == TeamBox::alone)
            if (auto *l = m_boxWidget->findChild<parts::OneLine *>(u"inviteText"_s))
                l->setText(inviteShown(m_store.inviteLink(*team)));
        return;
    }
    m_box = box;
    m_boxTeam = id;
    m_boxName = name;
    delete m_boxWidget;
    m_board = nullptr;
    QWidget *w = nullptr;
    if (box == TeamBox::alone) {
        auto *row = new FieldRow(34, 7, 0.14);
        // The link box spans the notice, "복사" at its right end, whatever the link's length.
        row->setObjectName(u"inviteBox"_s);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(11, 0, 11, 0);
        h->setSpacing(10);
        auto *text = new parts::OneLine(inviteShown(m_store.inviteLink(*team)), parts::monoFont(11), T::body());
        text->setObjectName(u"inviteText"_s);
        h->addWidget(text, 1);
        auto *copy = new theme::HoverText(u"복사"_s, 11.5, T::accent(), T::ink(), QFont::Medium);
        copy->setObjectName(u"inviteCopy"_s);
        QPointer<theme::HoverText> guard(copy);
        copy->action = [this, guard] {
            if (!guard || !m_intents.copyInvite())
                return;
            guard->setText(u"복사됨"_s);
            // Every copy schedules its own reset; the first one to run wins.
            QTimer::singleShot(1800, guard.data(), [guard] {
                if (guard)
                    guard->setText(u"복사"_s);
            });
        };
        h->addWidget(copy);
        w = new parts::TeamNoticeBox(u"팀원에게 이 링크를 보내요"_s, u"열면 로그인하고 바로 이 팀에 들어와요."_s, row);
        w->setContentsMargins(0, 0, 0, 0);
        if (w->layout())
            w->layout()->setAlignment(row, Qt::Alignment()); // the box's whole width, not the link's
    } else if (box == TeamBox::firstCard) {
        auto *button = new WideButton([this] {
            if (const std::optional<Team> t = m_store.activeTeam())
                m_intents.openCapture(t->id, std::nullopt);
        });
        button->setObjectName(u"firstCard"_s);
        button->setProperty(parts::kOpensCapture, true);
        kit::setToolTip(button, u"담아두기 창 열기"_s);
        button->setFixedHeight(38);
        auto *h = new QHBoxLayout(button);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(8);
        auto *chip = new parts::PlaceChip(oneLine(team->name, kTeamNameMax), false);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(chip);
        auto *place = plainLabel(u"팀 작업 적기…"_s, Font::sans(13), T::dim2());
        place->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(place, 1);
        button->setAttribute(Qt::WA_StyledBackground, true);
        button->setStyleSheet(
            u"QAbstractButton{background:%1;border:0.5px solid rgba(20,19,15,0.16);border-radius:10px}"_s.arg(
                T::window().name()));
        w = new parts::TeamNoticeBox(u"첫 팀 작업을 올려요"_s, u"올린 작업을 누가 맡고 하는 중인지 여기 보여요."_s, button);
    } else if (box == TeamBox::board) {
        m_board = new BoardView;
        m_board->onUnassigned = [this] { m_intents.showUnassigned(); };
        m_board->setCounts(m_counts);
        w = m_board;
    }
    if (w) {
        auto *wrap = new QWidget;
        auto *v = new QVBoxLayout(wrap);
        v->setContentsMargins(0, 0, 0, box == TeamBox::board ? 0 : kStyle.boxBelow);
        v->addWidget(w);
        m_boxLayout->addWidget(wrap);
        m_boxWidget = wrap;
    }
}

void TeamStatusView::refreshNow()
{
    dropVanishedDoc(m_store, m_ui);
    const std::optional<Team> team = m_store.activeTeam();
    m_title->setText(team ? oneLine(team->name, kTeamNameMax) : u"팀"_s);
    const QString desc = team ? team->desc : QString();
    // A paragraph that wraps: its own line breaks stay, as the settings popover keeps them.
    m_desc->setText(paragraphText(desc));
    m_dots->setActive(m_settings && m_settings->isVisible());
    // Today's finished cards are read once: the board counts them and the feed lists them.
    // The store keeps its cards in the list shared with m_snap until one of them changes.
    const QDateTime now = m_store.currentTime();
    const QDate day = now.toLocalTime().date();
    // What is read from every card (the board's counts, the members' current cards, the next
    // end of "방금") is read again only when the cards or the members changed.
    const bool cardsChanged = !team || !m_built || team->id != m_snap.id
                           || !team->folders.isSharedWith(m_snap.folders)
                           || !team->members.isSharedWith(m_snap.members);
    if (!team) {
        m_snap = Team();
        m_done.clear();
    } else if (cardsChanged || day != m_doneDay) {
        m_snap = *team;
        m_done = doneTodayPlaces(m_snap, now);
    }
    m_built = team.has_value();
    m_doneDay = day;
    m_faces = teamFaces(m_store, team);
    if (team) {
        const std::tuple<std::optional<QUuid>, QString, std::optional<QUuid>> who{m_faces.nowCard, m_faces.ownName,
                                                                                 m_faces.myID};
        if (cardsChanged || who != m_countsFor) {
            m_counts = boardCounts(m_faces, m_snap, 0);
            m_countsFor = who;
        }
        if (cardsChanged) {
            m_memberRows.clear();
            for (const TeamMember &m : team->members)
                m_memberRows << memberRow(m_store, team, m);
        }
    } else {
        m_memberRows.clear();
    }
    m_counts.doneToday = int(m_done.size());
    rebuildBox(team);

    // Rows: me, the members by identity, the invited names, the placeholder.
    m_statusRows.clear();
    m_statusRows << meRow(m_store);
    std::vector<kit::PaintedRow> rows;
    rows.push_back({u"w:head"_s, kWidget, -1, false, m_head});
    if (!desc.isEmpty())
        rows.push_back({u"w:desc"_s, kWidget, -1, false, m_desc});
    // Offline: say so, and show no one at work on the strength of presence that may be old.
    const bool offline = teamOffline(m_env, team ? std::optional<QUuid>(team->id) : std::nullopt);
    if (offline)
        rows.push_back({u"w:offline"_s, kWidget, -1, false, m_offline});
    rows.push_back({u"gap:head"_s, kGap, kStyle.headerBelow, false});
    rows.push_back({u"w:box"_s, kWidget, -1, false, m_boxHost});
    rows.push_back({u"w:now"_s, kWidget, -1, false, m_nowLabel});
    const int rowH = rowpaint::statusRowHeight();
    rows.push_back({u"me"_s, kStatus, rowH, true});
    if (team) {
        for (const StatusRow &m : std::as_const(m_memberRows)) {
            m_statusRows << m;
            rows.push_back({m.key, kStatus, rowH, true});
        }
        for (int i = 0; i < team->invited.size(); ++i) {
            StatusRow p;
            p.key = u"p:"_s + QString::number(i) + u":"_s + team->invited[i];
            p.name = team->invited[i];
            m_statusRows << p;
            rows.push_back({p.key, kPending, rowH, false});
        }
        if (team->members.isEmpty() && team->invited.isEmpty()) {
            StatusRow w;
            w.key = u"waiting"_s;
            m_statusRows << w;
            rows.push_back({w.key, kWaiting, rowH, false});
        }
    }
    if (offline)
        for (StatusRow &m : m_statusRows)
            if (!m.me)
                m.live = false;
    m_statusIndex.clear();
    for (qsizetype i = 0; i < m_statusRows.size(); ++i)
        m_statusIndex.insert(m_statusRows[i].key, i);

    // Today's finished section, shown with the board.
    const bool feed = m_box == TeamBox::board;
    m_feedTotal = 0;
    m_feedTotal = feed ? int(m_done.size()) : 0;
    const QString toggle = feedToggleText();
    m_feedToggle->setText(toggle);
    if (feed) {
        rows.push_back({u"w:feedLabel"_s, kWidget, -1, false, m_feedLabel});
        const int shown = feedShown(m_feedTotal, m_feedAll);
        const int feedH = rowpaint::feedRowHeight();
        for (int i = 0; i < shown; ++i)
            rows.push_back({QString(), kFeed, feedH, true, nullptr, i});
        if (!toggle.isEmpty())
            rows.push_back({u"w:feedToggle"_s, kWidget, -1, false, m_feedToggleRow});
        if (m_feedTotal == 0)
            rows.push_back({u"w:feedEmpty"_s, kWidget, -1, false, m_feedEmpty});
    }
    m_rows->setItems(std::move(rows));

    m_rows->setColumn(kStyle.column, QMargins(0, kStyle.padV, int(pad()), parts::CaptureFab::clearance), kStyle.padH,
                      kColumnAlign);
    if (m_settings)
        m_settings->refresh();
    if (m_picker) {
        if (team)
            m_picker->refresh(*team);
        else
            closePicking();
    }
    armFreshTimer(team, cardsChanged);
}

void TeamStatusView::armFreshTimer(const std::optional<Team> &team, bool cardsChanged)
{
    // The minute tick already covers texts by the minute; this lands a refresh right at the end
    // of a card's "방금", which the card panel and the feed's neighbours read.
    m_freshTimer->stop();
    if (!team)
        return;
    const QDateTime now = Clock::now();
    if (const std::optional<QDateTime> end = m_freshEnd.at(*team, now, cardsChanged))
        m_freshTimer->start(int(std::clamp<qint64>(now.msecsTo(*end) + 50, 0, 3600 * 1000)));
}

// Each visible row's value is read here, the painters draw it.
void TeamStatusView::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    if (c.row.kind == kFeed) {
        if (c.row.data >= 0 && size_t(c.row.data) < m_done.size())
            rowpaint::paintFeedRow(p, c.rect, feedRow(m_faces, cardAt(m_snap, m_done[size_t(c.row.data)])),
                                   c.hovered);
        return;
    }
    const StatusRow *r = statusRow(c.row.key);
    if (!r)
        return;
    rowpaint::PersonRow row;
    row.kind = personKind(c.row.kind);
    row.row = r;
    if (row.kind == rowpaint::PersonRow::Kind::status) {
        row.photo = r->me ? m_faces.myPhoto : m_faces.memberPhoto(r->userID);
        const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
        row.highlighted = r->card && doc && doc->card == *r->card;
    }
    row.hovered = c.hovered;
    rowpaint::paintPersonRow(p, c.rect, row);
}

void TeamStatusView::rowClicked(const QString &key)
{
    if (const int i = m_rows->indexOf(key); i >= 0 && m_rows->row(i).kind == kFeed) {
        openDoc(QUuid::fromString(key));
        return;
    }
    const StatusRow *s = statusRow(key);
    if (!s)
        return;
    if (!s->card && s->pick) {
        togglePicking();
        return;
    }
    openDoc(s->card);
}

void TeamStatusView::openDoc(const std::optional<QUuid> &card)
{
    const std::optional<Team> team = m_store.activeTeam();
    if (!team || !card || !m_store.teamCard(team->id, *card))
        return;
    m_intents.toggleCard(team->id, *card);
}

void TeamStatusView::toggleSettings()
{
    if (m_settings && m_settings->isVisible()) {
        closeSettings();
        return;
    }
    delete m_settings;
    m_settings = new TeamSettings(m_store, m_ui, [this] { closeSettings(); });
    if (varno::team::TeamSync *sync = m_env.team) {
        const std::optional<Team> team = m_store.activeTeam();
        if (team && team->remote) {
            // Edits not yet sent would be lost with the team: send them, then leave.
            QPointer<varno::team::TeamSync> guard(sync);
            m_settings->flushBeforeLeave = [guard](std::function<void()> done) {
                if (guard)
                    guard->flushCards(std::move(done));
                else
                    done();
            };
        }
    }
    openPopover(m_settings, m_dots, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::End,
                QPoint(m_settings->shadowRight(), 6 - m_settings->shadowTop()), [this] { closeSettings(); });
    m_dots->setActive(true);
}

void TeamStatusView::closeSettings()
{
    if (m_settings) {
        m_settings->settle();
        m_settings->hide();
        m_settings->deleteLater();
        m_settings = nullptr;
    }
    m_dots->setActive(false);
}

void TeamStatusView::togglePicking()
{
    if (m_picker && m_picker->isVisible()) {
        closePicking();
        return;
    }
    const std::optional<Team> team = m_store.activeTeam();
    if (!team)
        return;
    delete m_picker;
    const QUuid teamID = team->id;
    m_picker = new TeamNowPicker(m_store, *team, std::nullopt, [this, teamID](const QUuid &card) {
        closePicking();
        m_intents.startCard(teamID, card);
    });
    // 56 right and 44 down from the row's top left corner, as tall as the room under it allows:
    // it never lies over the row, where a second click closes it (see OverlayLayer).
    const QRect me = m_rows->rowRect(m_rows->indexOf(u"me"_s));
    kit::OverlayLayer::Popover how;
    how.edge = kit::OverlayLayer::Edge::Below;
    how.align = kit::OverlayLayer::Align::Start;
    how.offset = QPoint(56 - m_picker->shadowLeft(), 44 - me.height() - m_picker->shadowTop());
    how.sub = me;
    how.onClose = [this] { closePicking(); };
    how.fitHeight = true;
    how.overhang = std::max(0, parts::popoverShadowMargins().bottom() - kPickerEdgeRoom);
    if (kit::OverlayLayer::openPopover(m_picker, m_rows->viewport(), how))
        kit::OverlayLayer::fadeIn(m_picker, 150);
}

void TeamStatusView::closePicking()
{
    if (m_picker) {
        m_picker->hide();
        m_picker->deleteLater();
        m_picker = nullptr;
    }
}

void TeamStatusView::setFeedAll(bool all)
{
    m_feedAll = all;
    refreshNow();
}

QWidget *makeTeamStatusPane(varno::parts::ScreenEnv &env, QWidget *parent)
{
    return new TeamStatusView(env, parent);
}

} // namespace varno::teamui
