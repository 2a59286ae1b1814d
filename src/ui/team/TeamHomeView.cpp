/*
 * Shows the active team's home page as one painted list. Each refresh takes the team from the
 * store into m_snap, derives the open counts, the chips, the empty state and the finished header
 * from it, and then either builds new rows or only repaints. Card rows carry no text: the key,
 * accessibility and paint callbacks look it up through m_places into m_snap, so rows, m_places and
 * m_snap have to change together. Clicks go out through the intents or the UI state, and the page
 * shows their effect when it next refreshes.
 */
#include "ui/team/TeamHomeView.h"
#include "ui/kit/Accessible.h"
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamIntents.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/HugHScroll.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamPieces.h"
#include "ui/team/TeamRowPainters.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {

const struct {
    int column = 620, padH = 30, top = 30, bottom = parts::CaptureFab::clearance; // the last row clear of the "+"
    int listTop = 4, doneTop = 28, doneHeader = 26, doneListTop = 6;
} kStyle;
constexpr Qt::Alignment kColumnAlign = Qt::AlignHCenter;

// The page is one list: the top strip, the open cards by folder, the empty state, the finished
// header and the finished cards. Widget rows and gaps are neither painted nor read.
enum Kind { kHeader = 0, kRow = 1, kDone = 2, kWidget = 3, kGap = 4 };

using parts::plainLabel;

// The finished header's caret: down while open, right while closed.
class CaretView : public QWidget
{
public:
    CaretView() { setFixedSize(10, 10); }
    void setOpen(bool on)
    {
        // refreshNow sets this on every pass, so an unchanged state must not cost a repaint.
        if (on != m_open) {
            m_open = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The origin moves to the middle of the 10 by 10 widget, so the quarter turn for the
        // closed state spins the caret about its own centre; the fixed size and this 5, 5 belong
        // together.
        p.translate(5, 5);
        p.rotate(m_open ? 0 : -90);
        theme::Icons::paintCaretDown(p, QRectF(-4, -2.5, 8, 5), T::dim2(), 1.4);
    }

private:
    bool m_open = false;
};
} // namespace

// The people of the team as small overlapping faces.
class ClusterView : public QWidget
{
public:
    void setPeople(QList<ClusterPerson> people, QString help, TeamFaces faces)
    {
        m_people = std::move(people);
        m_faces = std::move(faces);
        kit::setToolTip(this, help);
        m_help = help;
        // sizeHint counts m_people, so the new list has to be stored before the size is fixed.
        setFixedSize(sizeHint());
        update();
    }
    QString help() const { return m_help; }
    // The first face takes 20 pixels and each further one adds 14, overlapping its neighbour by 6:
    // three people make 20 + 2 * 14 = 48. An empty team gives width 0 instead of the 6 the formula
    // would yield.
    QSize sizeHint() const override { return {int(m_people.isEmpty() ? 0 : 20 + (m_people.size() - 1) * 14), 20}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (const ClusterPerson &c : m_people) {
            const QRectF r(x, 0, 20, 20);
            const QImage photo = c.me ? m_faces.myPhoto : m_faces.memberPhoto(c.userID);
            paintFace(p, r, c.initial, Font::sans(9.5, QFont::DemiBold), c.me ? QColor(Qt::white) : T::sub(),
                      c.me ? T::accent() : T::hover(), photo);
            // A ring in the window's colour sets each face off from the one it overlaps. It is
            // inset by 1 because a 2 pixel pen straddles its path, which keeps the stroke inside
            // the 20 pixel face.
            p.setPen(QPen(T::window(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            x += 14;
        }
    }

private:
    QList<ClusterPerson> m_people;
    TeamFaces m_faces;
    QString m_help;
};

TeamHomeView::TeamHomeView(varno::parts::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_store(*env.store), m_ui(*env.ui), m_intents(*env.store, *env.ui),
      m_refresh(new kit::Refresh(this, [this] { refreshNow(); })), m_freshTimer(new QTimer(this))
{
    setObjectName(u"teamHome"_s);
    m_freshTimer->setSingleShot(true);
    connect(m_freshTimer, &QTimer::timeout, this, [this] { m_refresh->markDirty(); });
    // refreshNow writes into the list, chips and header at once, so build has to have made them
    // first.
    build();
    // "방금" and "오늘"/"어제" move with time alone.
    watchPaneSources(this, env, m_refresh);
    refreshNow();
}

TeamHomeView::~TeamHomeView()
{
    // The order sheet is created without this view as parent, so it is deleted here by hand. After
    // closeSheet the pointer is null and the delete does nothing.
    delete m_sheet;
}

// Makes the lasting widgets and the list's callbacks once; refreshNow fills them. The callbacks
// read m_snap and m_places when they are called, so they need no renewal when the cards change.
void TeamHomeView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_list = new kit::PaintedList(this);
    m_list->setObjectName(u"teamHomeList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setColumn(kStyle.column, QMargins(0, kStyle.top, 0, kStyle.bottom), kStyle.padH, kColumnAlign);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    // A card row's key is its card's id, made only for the rows shown or looked up.
    m_list->rowKey = [this](const kit::PaintedRow &r) {
        // The range check covers rows without a card (data is -1) and the moment when m_places is
        // already cleared while the list still holds its old rows; both get an empty key.
        return r.data >= 0 && size_t(r.data) < m_places.size()
                 ? cardAt(m_snap, m_places[size_t(r.data)]).id.toString(QUuid::WithoutBraces)
                 : QString();
    };
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        // The key is turned back into a row because only the row's kind tells a finished card from
        // an open one. A key that is no longer listed gives a negative index and falls through to
        // clickRow.
        const int i = m_list->indexOf(key);
        if (i >= 0 && m_list->row(i).kind == kDone)
            m_ui.setTeamDoc(varno::TeamDocRef{m_team, QUuid::fromString(key)}); // opens, never closes
        else
            clickRow(key);
    });
    m_list->accessibleText = [this](const kit::PaintedRow &r) -> QString {
        switch (r.kind) {
        case kHeader:
            return kit::PlainText::flatten(m_snap.folders.at(r.data).name);
        case kRow:
            return kit::PlainText::flatten(cardAt(m_snap, m_places[size_t(r.data)]).text);
        case kDone: {
            const CardPlace place = m_places[size_t(r.data)];
            return kit::PlainText::flatten(cardAt(m_snap, place).text) + u", "_s
                 + kit::PlainText::flatten(doneMeta(place));
        }
        default:
            return QString();
        }
    };
    // A card row's status at its end ("내가 할 예정", "나 → 나에게 요청", "방금"), read after its title.
    m_list->accessibleDescription = [this](const kit::PaintedRow &r) -> QString {
        if (r.kind != kRow)
            return QString();
        const RowStatus st = rowStatus(m_faces, cardAt(m_snap, m_places[size_t(r.data)]), Clock::now());
        return kit::PlainText::flatten(st.kind == RowStatus::Kind::ask ? st.askFrom + u" → "_s + st.askTo : st.text);
    };
    outer->addWidget(m_list);

    // Top row: chips with the order button, the people.
    m_top = new QWidget;
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    m_track = new QWidget;
    m_track->setObjectName(u"chipTrack"_s);
    m_track->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the tint on the track itself; a rule without a selector would reach
    // the widgets inside it too.
    m_track->setStyleSheet(u"#chipTrack{background:rgba(20,19,15,0.05);border-radius:9px}"_s);
    auto *trackRow = new QHBoxLayout(m_track);
    trackRow->setContentsMargins(0, 0, 0, 0);
    auto *chips = new QWidget;
    m_chips = new QHBoxLayout(chips);
    m_chips->setContentsMargins(2, 2, 2, 2);
    m_chips->setSpacing(2);
    // Made once and not yet placed: rebuildChips puts it behind the last chip each time and spares
    // it when it clears the old ones.
    m_dots = new parts::DotsH(false, [this] { toggleSheet(); }, u"폴더 정리"_s);
    auto *hug = new parts::HugHScroll(chips);
    trackRow->addWidget(hug);
    top->addWidget(m_track, 1, Qt::AlignLeft);
    top->addStretch(0);
    m_cluster = new ClusterView;
    top->addWidget(m_cluster, 0, Qt::AlignVCenter);

    m_offline = makeOfflineNotice();

    m_emptyHost = new QWidget;
    m_emptyLayout = new QVBoxLayout(m_emptyHost);
    m_emptyLayout->setContentsMargins(0, 0, 0, 0);

    // Finished section's header.
    auto *header = new BoxButton([this] { toggleDone(); });
    header->setObjectName(u"doneHeader"_s);
    header->setFixedHeight(kStyle.doneHeader);
    // Held as a general widget but cast back to BoxButton in refreshNow without a check, so it has
    // to stay one.
    m_doneHeader = header;
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(6);
    auto *caret = new CaretView;
    // refreshNow finds the caret by this name and casts it to CaretView unchecked, so nothing else
    // under the header may carry the name.
    caret->setObjectName(u"doneCaret"_s);
    // Lets presses on the caret, and on the label below, reach the header button that toggles the
    // section.
    caret->setAttribute(Qt::WA_TransparentForMouseEvents);
    hh->addWidget(caret);
    auto *label = plainLabel(QString(), Font::sans(12), T::dim2());
    label->setObjectName(u"doneLabel"_s);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    hh->addWidget(label);
    hh->addStretch(1);
    // Kept hidden here until the list hosts them (it takes them over at their first row): a
    // widget the list took over itself is hidden again when its row goes, one it found already
    // on its viewport would stay on screen.
    for (QWidget *w : {m_top, m_offline, m_emptyHost, m_doneHeader}) {
        w->setParent(this);
        w->hide();
    }
}

qreal TeamHomeView::pad() const
{
    // Room only while the open card exists: one trashed by a team-mate leaves no blank band.
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    // A card missing from the store still gets its room while its panel keeps it open, so the list
    // does not widen underneath a panel someone is typing in. m_avail is the width from the last
    // resize.
    return panelRoom(doc && (m_store.teamCard(doc->team, doc->card) || teamDocKept(*doc)), m_avail);
}

bool TeamHomeView::clusterShown() const
{
    // isHidden asks about the cluster's own flag, so the answer holds even while the page around
    // it is not on screen. Without a team refreshNow returns before it sets that flag, hence the
    // test of m_hasTeam.
    return m_hasTeam && !m_cluster->isHidden();
}

QString TeamHomeView::clusterHelp() const
{
    return m_cluster->help();
}

void TeamHomeView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The room kept for the panel depends on the width, so a resize needs a refresh as well as a
    // new layout.
    m_avail = width();
    m_refresh->markDirty();
}

QStringList TeamHomeView::chipTexts() const
{
    QStringList out;
    for (auto *chip : findChildren<parts::SegChip *>())
        out << chip->name();
    return out;
}

void TeamHomeView::chooseChip(const std::optional<QString> &folder)
{
    m_intents.chooseFolder(folder);
}

// Replaces the chips only when their key changes. m_live has to match team.folders index by index,
// so refreshNow fills it before this call.
void TeamHomeView::rebuildChips(const Team &team, const std::optional<QString> &seg)
{
    // Counts from the table of open cards per folder, made once per change of the cards.
    int open = 0;
    for (int n : m_live)
        open += n;
    // The key lists everything the chips show. With folder A holding 2 open cards, B none and B
    // chosen, it is 2, B, A, 2, B, 0. The control character stands for no choice, which keeps that
    // apart from a chosen folder with an empty name.
    QStringList key{QString::number(open), seg.value_or(u"\x01"_s)};
    for (int i = 0; i < team.folders.size(); ++i)
        key << team.folders.at(i).name << QString::number(m_live[size_t(i)]);
    if (key == m_chipKey)
        return;
    m_chipKey = key;
    while (QLayoutItem *it = m_chips->takeAt(0)) {
        // deleteLater lets a chip live until control is back in the event loop, so a rebuild
        // reached from a chip's own click does not destroy it midway. The layout item is ours once
        // taken and is deleted directly.
        if (it->widget() && it->widget() != m_dots)
            it->widget()->deleteLater();
        delete it;
    }
    m_chips->addWidget(new parts::SegChip(u"전체"_s, open, !seg, [this] { chooseChip(std::nullopt); }));
    for (int i = 0; i < team.folders.size(); ++i) {
        const QString name = team.folders.at(i).name;
        // Only the label is shortened. The comparison and the click use the full name, since a
        // shortened one would not match its folder.
        m_chips->addWidget(new parts::SegChip(oneLine(name, kFolderNameMax), m_live[size_t(i)], seg == name,
                                              [this, name] { chooseChip(name); }));
    }
    m_chips->addWidget(m_dots);
}

// Chooses the empty state, if one applies, and rebuilds its widget only when the key changes. A
// chosen folder without open cards gets a hint for that folder. With no folder chosen and nothing
// open, the team gets the all-done note if it has any card, or the first-card hint if it has none.
// Otherwise make, title and key stay empty and the old widget is removed.
void TeamHomeView::rebuildEmpty(const Team &team, const std::optional<QString> &seg, const std::vector<int> &groups)
{
    QString key;
    QString title;
    std::function<QWidget *()> make;
    const QUuid teamID = team.id;
    const QString teamName = oneLine(team.name, kTeamNameMax);
    if (seg) {
        // groups holds the index of the chosen folder, listed even when it has no open card. If
        // the name matches no folder, or more than one, no hint is shown.
        if (groups.size() == 1 && m_live[size_t(groups[0])] == 0) {
            const QString folder = *seg;
            key = u"folder:"_s + folder + u":"_s + teamName;
            title = folderHintTitle(oneLine(folder, kFolderNameMax));
            make = [this, folder, teamID, teamName, title] {
                parts::InputMiniSpec spec;
                spec.width = 360;
                spec.place = teamName;
                spec.text = u"스토어 설명 수정"_s;
                spec.tag = oneLine(folder, kFolderNameMax);
                auto *mini = new parts::InputMini(spec, [this, folder, teamID] { m_intents.openCapture(teamID, folder); });
                auto *w = new parts::EmptyCenter(title, folderHintSub(oneLine(folder, kFolderNameMax)), std::nullopt,
                                                 mini);
                w->setContentsMargins(0, 38, 0, 0);
                return w;
            };
        }
    } else if (std::all_of(m_live.begin(), m_live.end(), [](int n) { return n == 0; })) {
        // all_of is true for an empty list, so a team without folders also comes here; it finds no
        // card and gets the first-card hint.
        bool anyCard = false;
        for (const TeamFolder &f : team.folders)
            anyCard = anyCard || !f.cards.isEmpty();
        if (anyCard) {
            QList<TeamCard> today;
            for (const Store::TeamCardRef &r : m_store.teamDoneToday(team))
                today << r.card;
            // Cards finished only on earlier days leave the tally empty, and the note then shows
            // its title alone. The tally is part of the key, so finishing or reopening a card
            // today renews the note when the summary's text changes.
            const QString tally = today.isEmpty() ? QString() : doneSummary(m_store, today);
            key = u"alldone:"_s + tally;
            title = u"팀 할 일을 모두 끝냈어요"_s;
            make = [tally, title] {
                auto *w = new QWidget;
                auto *v = new QVBoxLayout(w);
                v->setContentsMargins(0, 26, 0, 0);
                v->setSpacing(4);
                v->addWidget(plainLabel(title, Font::sans(15, QFont::Medium), T::ink()));
                if (!tally.isEmpty()) {
                    auto *t = plainLabel(kit::PlainText::flatten(tally), Font::sans(12.5), T::dim1());
                    t->setObjectName(u"tally"_s);
                    t->setWordWrap(true);
                    v->addWidget(t);
                }
                return w;
            };
        } else {
            key = u"first:"_s + teamName;
            title = u"저장 위치를 팀으로 두고 적어요"_s;
            make = [this, teamID, teamName, title] {
                parts::InputMiniSpec spec;
                spec.width = 360;
                spec.place = teamName;
                spec.bigChip = true;
                spec.text = u"릴리즈 노트 초안"_s;
                auto *mini = new parts::InputMini(spec, [this, teamID] { m_intents.openCapture(teamID, std::nullopt); });
                auto *w = new parts::EmptyCenter(title, u"적는 순간 팀원 모두의 이 목록에 떠요"_s, std::nullopt, mini);
                w->setContentsMargins(0, 60, 0, 0);
                return w;
            };
        }
    }
    m_emptyTitle = title;
    // buildRows lists the empty row by this flag and refreshNow puts it into the shape, so
    // rebuildEmpty has to run before both.
    m_emptyShown = bool(make);
    if (key == m_emptyKey)
        return;
    m_emptyKey = key;
    while (QLayoutItem *it = m_emptyLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    // The old label went with its parent in the loop above, so the pointer is cleared first. It is
    // set again only if the new widget has a tally; tallyText answers with an empty string
    // otherwise.
    m_tally = nullptr;
    if (make) {
        QWidget *w = make();
        m_emptyLayout->addWidget(w);
        m_tally = w->findChild<QLabel *>(u"tally"_s);
    }
}

QString TeamHomeView::emptyText() const
{
    return m_emptyTitle;
}

QString TeamHomeView::tallyText() const
{
    return m_tally ? m_tally->text() : QString();
}

QString TeamHomeView::doneHeaderText() const
{
    auto *l = m_doneHeader->findChild<QLabel *>(u"doneLabel"_s);
    return l && m_doneShown ? l->text() : QString();
}

void TeamHomeView::refreshNow()
{
    // Comes first because the list's right margin and the cluster's visibility both depend on
    // which card is open.
    dropVanishedDoc(m_store, m_ui);
    const std::optional<Team> team = m_store.activeTeam();
    m_hasTeam = team.has_value();
    m_list->setColumn(kStyle.column, QMargins(0, kStyle.top, int(pad()), kStyle.bottom), kStyle.padH, kColumnAlign);
    if (!team) {
        m_snap = Team();
        m_places.clear();
        m_live.clear();
        // Together with the blank m_snap this makes the sameCards test fail for the next team, so
        // its rows are built from scratch.
        m_shape = Shape();
        m_doneShown = false;
        m_list->setItems({});
        closeSheet();
        return;
    }
    // The cards are the store's own while its folder list is still shared with the copy the
    // rows were built from: a change to any card gives the store a list of its own.
    const bool sameCards = m_shape.built && team->id == m_snap.id && team->folders.isSharedWith(m_snap.folders);
    if (!sameCards) {
        m_snap = *team;
        m_live.clear();
        // as_const matters: a plain loop over a shared QList detaches it, m_snap would hold a list
        // of its own, and sameCards would be false on every refresh.
        for (const TeamFolder &f : std::as_const(m_snap).folders)
            m_live.push_back(openCount(f));
    }
    const Team &snap = m_snap;
    m_team = snap.id;
    m_seg = homeSeg(m_ui.teamSeg(), team);
    rebuildChips(snap, m_seg);
    m_dots->setActive(m_ui.teamSheet());
    m_faces = teamFaces(m_store, team);
    m_faces.offline = teamOffline(m_env, snap.id);
    m_cluster->setPeople(clusterPeople(m_store, snap), teamui::clusterHelp(m_store, snap), m_faces);
    m_cluster->setVisible(!m_ui.teamDoc());

    std::vector<int> groups;
    // A chosen folder is listed whatever it holds, so that its hint can show; without a choice
    // only folders with open cards are. Open counts of 2, 0 and 1 give groups 0 and 2.
    for (int i = 0; i < snap.folders.size(); ++i)
        if (m_seg ? snap.folders.at(i).name == *m_seg : m_live[size_t(i)] > 0)
            groups.push_back(i);
    rebuildEmpty(snap, m_seg, groups);

    // Finished section: counted always, listed only while open.
    const int finished = finishedCount(snap, m_seg);
    m_doneShown = finished > 0;
    if (auto *l = m_doneHeader->findChild<QLabel *>(u"doneLabel"_s))
        l->setText(u"끝난 것 "_s + QString::number(finished));
    {
        auto *hb = static_cast<BoxButton *>(m_doneHeader);
        hb->setLabelText(u"끝난 것 "_s + QString::number(finished));
        QAccessible::State st;
        st.expandable = true;
        st.expanded = m_ui.teamDoneOpen();
        st.collapsed = !m_ui.teamDoneOpen();
        hb->setAccessibleState(st);
    }
    if (auto *caret = m_doneHeader->findChild<QWidget *>(u"doneCaret"_s))
        static_cast<CaretView *>(caret)->setOpen(m_ui.teamDoneOpen());

    // The rows are rebuilt only when what they list changed; otherwise the painters read the
    // states that move (the open card, "방금", names) when they paint.
    const Shape shape{true, m_seg, m_ui.teamDoneOpen(), m_doneShown, m_emptyShown, m_emptyKey,
                      teamOffline(m_env, snap.id)};
    if (!sameCards || shape != m_shape) {
        m_shape = shape;
        m_list->setItems(buildRows(groups));
    } else {
        m_list->viewport()->update();
        // The rows stay, but their status texts may have changed with time or names, so screen
        // readers need a notice just as the viewport needs a repaint.
        kit::accessibleRowsChanged(m_list);
    }

    // Runs on every refresh, so a sheet that is already open also gets the current folders and
    // counts here.
    if (m_ui.teamSheet())
        openSheet();
    else
        closeSheet();

    m_freshTimer->stop();
    const QDateTime now = Clock::now();
    // Plans the next refresh for when a time-based text is due to change, 50 ms late so that the
    // moment has passed. An end 30 seconds away gives 30050 ms and one already past gives at least
    // 0. The cap of an hour keeps the value within int; a later end is simply planned again by the
    // refresh that fires.
    if (const std::optional<QDateTime> end = m_freshEnd.at(snap, now, !sameCards))
        m_freshTimer->start(int(std::clamp<qint64>(now.msecsTo(*end) + 50, 0, 3600 * 1000)));
}

// The page's rows over m_snap: each card row's `data` indexes m_places, each folder header's
// the folder. Nothing is made per card: keys and texts wait for the rows shown.
std::vector<kit::PaintedRow> TeamHomeView::buildRows(const std::vector<int> &groups)
{
    const Team &snap = m_snap;
    m_places.clear();
    std::vector<kit::PaintedRow> rows;
    rows.reserve(size_t(snap.folders.size()) * 2 + 8);
    rows.push_back({u"top"_s, kWidget, -1, false, m_top});
    if (m_shape.offline)
        rows.push_back({u"offline"_s, kWidget, -1, false, m_offline});
    rows.push_back({u"gap:list"_s, kGap, kStyle.listTop, false});
    // With one folder chosen its header row remains as a gap: it gets the gap's height, and
    // paintRow draws nothing in it.
    const int headerH = m_seg ? rowpaint::folderGapHeight() : rowpaint::folderHeaderHeight();
    const int cardH = rowpaint::cardRowHeight();
    for (const int fi : groups) {
        const TeamFolder &f = snap.folders.at(fi);
        // The prefix keeps folder names apart from the fixed keys: a folder called "top" becomes
        // "f:top". It also keeps such a key from parsing as a card id in clickRow.
        rows.push_back({u"f:"_s + f.name, kHeader, headerH, false, nullptr, fi});
        for (int ci = 0; ci < f.cards.size(); ++ci) {
            const TeamCard &c = f.cards.at(ci);
            if (c.doneAt)
                continue;
            // The index is taken before the push below, so it points at the entry about to be
            // added. The two pushes have to stay paired, here and in the finished list.
            rows.push_back({QString(), kRow, cardH, true, nullptr, int(m_places.size())});
            m_places.push_back({fi, ci});
        }
    }
    if (m_emptyShown)
        rows.push_back({u"empty"_s, kWidget, -1, false, m_emptyHost});
    if (m_doneShown) {
        rows.push_back({u"gap:done"_s, kGap, kStyle.doneTop, false});
        rows.push_back({u"doneHeader"_s, kWidget, -1, false, m_doneHeader});
        rows.push_back({u"gap:doneList"_s, kGap, kStyle.doneListTop, false});
        // While the section is closed only its header is listed, and the finished cards are not
        // even collected.
        if (m_ui.teamDoneOpen()) {
            const int doneH = rowpaint::doneRowHeight();
            for (const CardPlace p : finishedPlaces(snap, m_seg)) {
                rows.push_back({QString(), kDone, doneH, true, nullptr, int(m_places.size())});
                m_places.push_back(p);
            }
        }
    }
    return rows;
}

void TeamHomeView::clickRow(const QString &key)
{
    const QUuid id = QUuid::fromString(key);
    // Keys of headers, gaps and widget rows do not parse as an id and come out null, so a click on
    // them does nothing.
    if (id.isNull())
        return;
    m_intents.toggleCard(m_team, id);
}

void TeamHomeView::toggleDone()
{
    m_intents.toggleDone();
    m_refresh->flush();
    refreshNow();
}

void TeamHomeView::toggleSheet()
{
    m_intents.toggleSheet();
    // The intent changes only the state; refreshNow reads it and opens or closes the sheet itself.
    refreshNow();
}

void TeamHomeView::openSheet()
{
    const std::optional<Team> team = m_store.activeTeam();
    if (!team)
        return;
    QList<parts::OrderSheet::Row> rows;
    for (const TeamFolder &f : team->folders)
        rows.append({f.name, openCount(f)});
    // An open sheet just gets new rows. Making another would lose a folder name being typed in it.
    if (m_sheet) {
        m_sheet->setRows(rows);
        return;
    }
    auto *sheet = new parts::OrderSheet(
        {u"팀 폴더 순서"_s, u"끌어서 옮겨요 · 팀 모두에게"_s, u"새 팀 폴더"_s, u"팀 폴더 이름"_s});
    sheet->setRows(rows);
    const QUuid teamID = team->id;
    QPointer<parts::OrderSheet> guard(sheet);
    // move, commit and rename hold their own copy of the intents and so need no pointer to this
    // view.
    const TeamIntents intents = m_intents;
    sheet->move = [intents, teamID](const QString &dragged, const QString &target) {
        intents.moveFolder(teamID, dragged, target);
    };
    // The callback is stored in the sheet it works on, so it holds the sheet weakly and checks
    // again after addFolder, which may have led to its closing. A refused name stays in the field,
    // still in adding mode; only a success clears it.
    sheet->commit = [intents, teamID, guard] {
        // Capped where the server caps: a longer name would differ between members.
        if (!guard || !intents.addFolder(teamID, guard->addText()))
            return;
        if (guard) {
            guard->setAddText(QString());
            guard->setAdding(false);
        }
    };
    sheet->rename = [intents, teamID](const QString &from, const QString &to) {
        return intents.renameFolder(teamID, from, to);
    };
    sheet->menu = [](const QString &) { return QList<parts::OrderSheet::MenuItem>(); };
    m_sheet = sheet;
    openPopover(sheet, m_track, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start,
                QPoint(-parts::popoverShadowMargins().left(), 32 - m_track->height() - parts::popoverShadowMargins().top()),
                [this] { m_intents.closeSheet(); });
}

void TeamHomeView::closeSheet()
{
    if (m_sheet) {
        // Hidden at once but deleted later, so a close that starts inside one of the sheet's own
        // callbacks can still return into it. Clearing the pointer lets openSheet make a fresh
        // one.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}

QString TeamHomeView::doneMeta(CardPlace place) const
{
    // Built on each call with the current time, so the wording follows the clock without new rows.
    // The folder's name goes with a flag that is true only while all folders are shown.
    return doneRowMeta(m_faces, oneLine(m_snap.folders.at(place.folder).name, kFolderNameMax), cardAt(m_snap, place),
                       !m_seg, Clock::now());
}

QStringList TeamHomeView::openKeys() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (const kit::PaintedRow &r = m_list->row(i); r.kind == kHeader || r.kind == kRow)
            out << r.key;
    return out;
}

QStringList TeamHomeView::doneKeys() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->row(i).kind == kDone)
            out << m_list->row(i).key;
    return out;
}

// Each visible row's value is read here, the painters draw it.
void TeamHomeView::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    if (c.row.kind == kHeader) {
        if (!m_seg)
            rowpaint::paintFolderHeader(p, c.rect, {oneLine(m_snap.folders.at(c.row.data).name, kFolderNameMax),
                                                    m_live[size_t(c.row.data)]});
        return;
    }
    // Guards the lookup below against rows that stand for no card and against an index past the
    // end of m_places.
    if (c.row.data < 0 || size_t(c.row.data) >= m_places.size())
        return;
    const CardPlace place = m_places[size_t(c.row.data)];
    if (c.row.kind == kDone) {
        rowpaint::paintDoneRow(p, c.rect,
                               {cardAt(m_snap, place).text, kit::PlainText::flatten(doneMeta(place)), c.hovered});
        return;
    }
    const TeamCard &card = cardAt(m_snap, place);
    rowpaint::CardRow r;
    r.text = card.text;
    r.status = rowStatus(m_faces, card, Clock::now());
    if (r.status.avatarName) {
        // The user's own row takes the initial from their own name in m_faces, not from the name
        // in the status.
        r.initial = initialOf(r.status.mine ? m_faces.myName : *r.status.avatarName);
        r.photo = m_faces.photo(r.status.avatarName, r.status.avatarID);
    }
    // Read while painting, so opening another card needs only a repaint to move the highlight, not
    // new rows.
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    r.open = doc && doc->card == card.id;
    r.hovered = c.hovered;
    rowpaint::paintCardRow(p, c.rect, r);
}

QWidget *makeTeamHomePane(varno::parts::ScreenEnv &env, QWidget *parent)
{
    return new TeamHomeView(env, parent);
}

} // namespace varno::teamui
