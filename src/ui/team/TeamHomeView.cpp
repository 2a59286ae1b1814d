#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamDocPanel.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/HugHScroll.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamWidgets.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace teamui {

namespace {

const struct {
    int column = 620, padH = 30, top = 30, bottom = 44;
    int groupTop = 22, headerBelow = 4, rowH = 0; // row height computed from the line box
    int doneTop = 28, doneHeader = 26, doneRow = 0;
    qreal rowGroupShare = 0.55; // most a row's right-hand status or meta may take of the text room
} kStyle;

enum Kind { kHeader = 0, kRow = 1 };

int rowHeight()
{
    return int(std::ceil(parts::cssLine(14.5).height(parts::naturalLine(14.5)))) + 8 + 9;
}
int headerHeight()
{
    return kStyle.groupTop + 14 + kStyle.headerBelow;
}
int doneRowHeight()
{
    return int(std::ceil(parts::naturalLine(13.5))) + 12;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setStyleSheet(u"color:%1;background:transparent;border:none"_s.arg(color.name(QColor::HexArgb)));
    return l;
}

// The finished header's caret: down while open, right while closed.
class CaretView : public QWidget
{
public:
    CaretView() { setFixedSize(10, 10); }
    void setOpen(bool on)
    {
        if (on != m_open) {
            m_open = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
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
    explicit ClusterView(Store &store) : m_store(store) {}
    void setPeople(QList<ClusterPerson> people, QString help)
    {
        m_people = std::move(people);
        setToolTip(parts::plainToolTip(help));
        m_help = help;
        setFixedSize(sizeHint());
        update();
    }
    QString help() const { return m_help; }
    QSize sizeHint() const override { return {int(m_people.isEmpty() ? 0 : 20 + (m_people.size() - 1) * 14), 20}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        for (const ClusterPerson &c : m_people) {
            const QRectF r(x, 0, 20, 20);
            const QImage photo = c.me ? m_store.myPhoto() : memberPhoto(m_store, c.userID);
            paintFace(p, r, c.initial, Font::sans(9.5, QFont::DemiBold), c.me ? QColor(Qt::white) : T::sub(),
                      c.me ? T::accent() : T::hover(), photo);
            p.setPen(QPen(T::window(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(1, 1, -1, -1));
            x += 14;
        }
    }

private:
    Store &m_store;
    QList<ClusterPerson> m_people;
    QString m_help;
};

TeamHomeView::TeamHomeView(varno::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_store(*env.store), m_ui(*env.ui),
      m_refresh(new kit::Refresh(this, [this] { refreshNow(); })), m_freshTimer(new QTimer(this))
{
    setObjectName(u"teamHome"_s);
    m_freshTimer->setSingleShot(true);
    connect(m_freshTimer, &QTimer::timeout, this, [this] { m_refresh->markDirty(); });
    build();
    auto dirty = [this] { m_refresh->markDirty(); };
    connect(&m_store, &Store::changed, this, dirty);
    connect(&m_store, &Store::memberPhotosChanged, this, dirty);
    connect(&m_store, &Store::myPhotoChanged, this, dirty);
    connect(&m_ui, &varno::UIState::changed, this, dirty);
    // "방금" and "오늘"/"어제" move with time alone.
    connect(env.ticker ? env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, this, dirty);
    refreshNow();
}

TeamHomeView::~TeamHomeView()
{
    delete m_sheet;
}

void TeamHomeView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto *page = new QWidget;
    m_page = new QHBoxLayout(page);
    m_page->setContentsMargins(0, kStyle.top, 0, kStyle.bottom);
    m_body = new QWidget;
    m_body->setMaximumWidth(kStyle.column);
    m_page->addWidget(m_body);
    auto *v = new QVBoxLayout(m_body);
    v->setContentsMargins(kStyle.padH, 0, kStyle.padH, 0);
    v->setSpacing(0);

    // Top row: chips with the order button, the people.
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_track = new QWidget;
    m_track->setObjectName(u"chipTrack"_s);
    m_track->setAttribute(Qt::WA_StyledBackground, true);
    m_track->setStyleSheet(u"#chipTrack{background:rgba(20,19,15,0.05);border-radius:9px}"_s);
    auto *trackRow = new QHBoxLayout(m_track);
    trackRow->setContentsMargins(0, 0, 0, 0);
    auto *chips = new QWidget;
    m_chips = new QHBoxLayout(chips);
    m_chips->setContentsMargins(2, 2, 2, 2);
    m_chips->setSpacing(2);
    m_dots = new parts::DotsH(false, [this] { toggleSheet(); }, u"폴더 정리"_s);
    auto *hug = new parts::HugHScroll(chips);
    trackRow->addWidget(hug);
    top->addWidget(m_track, 1, Qt::AlignLeft);
    top->addStretch(0);
    m_cluster = new ClusterView(m_store);
    top->addWidget(m_cluster, 0, Qt::AlignVCenter);
    v->addLayout(top);

    m_list = new kit::PaintedList;
    m_list->setObjectName(u"teamHomeList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    connect(m_list, &kit::PaintedList::clicked, this, &TeamHomeView::clickRow);
    m_list->accessibleText = [this](const kit::PaintedRow &r) {
        for (const auto &[f, c] : m_rows)
            if (c.id.toString(QUuid::WithoutBraces) == r.key)
                return kit::PlainText::flatten(c.text);
        return kit::PlainText::flatten(r.key.mid(2));
    };
    auto *listWrap = new QWidget;
    auto *lw = new QVBoxLayout(listWrap);
    lw->setContentsMargins(0, 4, 0, 0);
    lw->addWidget(m_list);
    v->addWidget(listWrap);

    m_emptyHost = new QWidget;
    m_emptyLayout = new QVBoxLayout(m_emptyHost);
    m_emptyLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_emptyHost);

    // Finished section.
    auto *header = new BoxButton([this] { toggleDone(); });
    header->setObjectName(u"doneHeader"_s);
    header->setFixedHeight(kStyle.doneHeader);
    m_doneHeader = header;
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(6);
    auto *caret = new CaretView;
    caret->setObjectName(u"doneCaret"_s);
    caret->setAttribute(Qt::WA_TransparentForMouseEvents);
    hh->addWidget(caret);
    auto *label = plainLabel(QString(), Font::sans(12), T::dim2());
    label->setObjectName(u"doneLabel"_s);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    hh->addWidget(label);
    hh->addStretch(1);
    auto *doneWrap = new QWidget;
    auto *dv = new QVBoxLayout(doneWrap);
    dv->setContentsMargins(0, kStyle.doneTop, 0, 0);
    dv->setSpacing(0);
    dv->addWidget(header);
    m_done = new kit::PaintedList;
    m_done->setObjectName(u"teamDoneList"_s);
    m_done->setFrameShape(QFrame::NoFrame);
    m_done->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_done->viewport()->setAutoFillBackground(false);
    m_done->setRowPainter([this](const kit::RowContext &c) { paintDone(c); });
    m_done->accessibleText = [this](const kit::PaintedRow &r) {
        const auto at = m_doneIndex.constFind(r.key);
        if (at == m_doneIndex.cend())
            return QString();
        const QPair<QString, TeamCard> &e = m_doneRows[*at];
        return kit::PlainText::flatten(e.second.text) + u", "_s
            + kit::PlainText::flatten(doneRowMeta(m_store, oneLine(e.first, kFolderNameMax), e.second, !m_seg,
                                                  Clock::now()));
    };
    connect(m_done, &kit::PaintedList::clicked, this, [this](const QString &key) {
        m_ui.setTeamDoc(varno::TeamDocRef{m_team, QUuid::fromString(key)});
    });
    auto *doneListWrap = new QWidget;
    auto *dlw = new QVBoxLayout(doneListWrap);
    dlw->setContentsMargins(0, 6, 0, 0);
    dlw->addWidget(m_done);
    dv->addWidget(doneListWrap);
    doneWrap->setObjectName(u"doneSection"_s);
    v->addWidget(doneWrap);
    v->addStretch(1);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false);
}

qreal TeamHomeView::pad() const
{
    // Room only while the open card exists: one trashed by a team-mate leaves no blank band.
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    return panelRoom(doc && m_store.teamCard(doc->team, doc->card), m_avail);
}

bool TeamHomeView::clusterShown() const
{
    return m_cluster->isVisibleTo(const_cast<TeamHomeView *>(this));
}

QString TeamHomeView::clusterHelp() const
{
    return m_cluster->help();
}

void TeamHomeView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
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
    m_ui.setTeamSeg(folder);
    m_ui.setTeamDoc(std::nullopt);
}

void TeamHomeView::rebuildChips(const Team &team, const std::optional<QString> &seg)
{
    QStringList key{QString::number(Store::teamOpenCount(team)), seg.value_or(u"\x01"_s)};
    for (const TeamFolder &f : team.folders)
        key << f.name << QString::number(Store::liveCards(f).size());
    if (key == m_chipKey)
        return;
    m_chipKey = key;
    while (QLayoutItem *it = m_chips->takeAt(0)) {
        if (it->widget() && it->widget() != m_dots)
            it->widget()->deleteLater();
        delete it;
    }
    m_chips->addWidget(new parts::SegChip(u"전체"_s, int(Store::teamOpenCount(team)), !seg,
                                          [this] { chooseChip(std::nullopt); }));
    for (const TeamFolder &f : team.folders) {
        const QString name = f.name;
        m_chips->addWidget(new parts::SegChip(oneLine(name, kFolderNameMax), int(Store::liveCards(f).size()),
                                              seg == name, [this, name] { chooseChip(name); }));
    }
    m_chips->addWidget(m_dots);
}

void TeamHomeView::rebuildEmpty(const Team &team, const std::optional<QString> &seg, const QList<TeamFolder> &groups)
{
    QString key;
    QString title;
    std::function<QWidget *()> make;
    const QUuid teamID = team.id;
    const QString teamName = oneLine(team.name, kTeamNameMax);
    if (seg) {
        if (groups.size() == 1 && Store::liveCards(groups[0]).isEmpty()) {
            const QString folder = *seg;
            key = u"folder:"_s + folder + u":"_s + teamName;
            title = folderHintTitle(oneLine(folder, kFolderNameMax));
            make = [this, folder, teamID, teamName, title] {
                parts::InputMiniSpec spec;
                spec.width = 360;
                spec.place = teamName;
                spec.text = u"스토어 설명 수정"_s;
                spec.tag = oneLine(folder, kFolderNameMax);
                auto *mini = new parts::InputMini(spec, [this, folder, teamID] {
                    m_ui.onOpenCapture(varno::CapturePreset{Store::CaptureTarget::team(teamID), folder});
                });
                auto *w = new parts::EmptyCenter(title, folderHintSub(oneLine(folder, kFolderNameMax)), std::nullopt,
                                                 mini);
                w->setContentsMargins(0, 38, 0, 0);
                return w;
            };
        }
    } else if (Store::teamOpenCount(team) == 0) {
        bool anyCard = false;
        for (const TeamFolder &f : team.folders)
            anyCard = anyCard || !f.cards.isEmpty();
        if (anyCard) {
            QList<TeamCard> today;
            for (const Store::TeamCardRef &r : m_store.teamDoneToday(team))
                today << r.card;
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
                auto *mini = new parts::InputMini(spec, [this, teamID] {
                    m_ui.onOpenCapture(varno::CapturePreset{Store::CaptureTarget::team(teamID), std::nullopt});
                });
                auto *w = new parts::EmptyCenter(title, u"적는 순간 팀원 모두의 이 목록에 떠요"_s, std::nullopt, mini);
                w->setContentsMargins(0, 60, 0, 0);
                return w;
            };
        }
    }
    m_emptyTitle = title;
    if (key == m_emptyKey)
        return;
    m_emptyKey = key;
    while (QLayoutItem *it = m_emptyLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    m_tally = nullptr;
    if (make) {
        QWidget *w = make();
        m_emptyLayout->addWidget(w);
        m_tally = w->findChild<QLabel *>(u"tally"_s);
    }
    m_emptyHost->setVisible(bool(make));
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
    return l && m_doneHeader->parentWidget()->isVisibleTo(const_cast<TeamHomeView *>(this)) ? l->text() : QString();
}

void TeamHomeView::refreshNow()
{
    dropVanishedDoc(m_store, m_ui);
    const std::optional<Team> team = m_store.activeTeam();
    m_body->setVisible(team.has_value());
    m_page->setContentsMargins(0, kStyle.top, int(pad()), kStyle.bottom);
    if (!team) {
        closeSheet();
        return;
    }
    m_team = team->id;
    m_seg = homeSeg(m_ui.teamSeg(), team);
    rebuildChips(*team, m_seg);
    m_dots->setActive(m_ui.teamSheet());
    m_cluster->setPeople(clusterPeople(m_store, *team), teamui::clusterHelp(m_store, *team));
    m_cluster->setVisible(!m_ui.teamDoc());

    const QList<TeamFolder> groups = homeGroups(*team, m_seg);
    m_rows.clear();
    m_rowIndex.clear();
    std::vector<kit::PaintedRow> rows;
    for (const TeamFolder &f : groups) {
        if (!m_seg)
            rows.push_back({u"f:"_s + f.name, kHeader, headerHeight(), false});
        else
            rows.push_back({u"f:"_s + f.name, kHeader, kStyle.groupTop, false});
        for (const TeamCard &c : Store::liveCards(f)) {
            rows.push_back({c.id.toString(QUuid::WithoutBraces), kRow, rowHeight(), true});
            m_rowIndex.insert(rows.back().key, m_rows.size());
            m_rows.append({f.name, c});
        }
    }
    m_list->setItems(std::move(rows));
    m_list->setFixedHeight(m_list->contentHeight());
    m_list->viewport()->update();
    rebuildEmpty(*team, m_seg, groups);

    // Finished section: counted always, listed only while open.
    const int finished = finishedCount(*team, m_seg);
    m_doneHeader->parentWidget()->setVisible(finished > 0);
    if (auto *l = m_doneHeader->findChild<QLabel *>(u"doneLabel"_s))
        l->setText(u"끝난 것 "_s + QString::number(finished));
    if (auto *caret = m_doneHeader->findChild<QWidget *>(u"doneCaret"_s))
        static_cast<CaretView *>(caret)->setOpen(m_ui.teamDoneOpen());
    m_doneRows = m_ui.teamDoneOpen() ? finishedList(*team, m_seg) : QList<QPair<QString, TeamCard>>();
    std::vector<kit::PaintedRow> done;
    m_doneIndex.clear();
    for (const auto &[f, c] : m_doneRows) {
        done.push_back({c.id.toString(QUuid::WithoutBraces), 0, doneRowHeight(), true});
        m_doneIndex.insert(done.back().key, qsizetype(done.size()) - 1);
    }
    m_done->setItems(std::move(done));
    m_done->setFixedHeight(m_done->contentHeight());
    m_done->setVisible(!m_doneRows.isEmpty());
    m_done->viewport()->update();

    if (m_ui.teamSheet())
        openSheet();
    else
        closeSheet();

    m_freshTimer->stop();
    const QDateTime now = Clock::now();
    if (const std::optional<QDateTime> end = nextFreshEnd(*team, now))
        m_freshTimer->start(int(std::clamp<qint64>(now.msecsTo(*end) + 50, 0, 3600 * 1000)));
}

void TeamHomeView::clickRow(const QString &key)
{
    const QUuid id = QUuid::fromString(key);
    if (id.isNull())
        return;
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    if (doc && doc->card == id)
        m_ui.setTeamDoc(std::nullopt);
    else
        m_ui.setTeamDoc(varno::TeamDocRef{m_team, id});
}

void TeamHomeView::toggleDone()
{
    m_ui.setTeamDoneOpen(!m_ui.teamDoneOpen());
    m_refresh->flush();
    refreshNow();
}

void TeamHomeView::toggleSheet()
{
    m_ui.setTeamSheet(!m_ui.teamSheet());
    refreshNow();
}

void TeamHomeView::openSheet()
{
    const std::optional<Team> team = m_store.activeTeam();
    if (!team)
        return;
    QList<parts::OrderSheet::Row> rows;
    for (const TeamFolder &f : team->folders)
        rows.append({f.name, int(Store::liveCards(f).size())});
    if (m_sheet) {
        m_sheet->setRows(rows);
        return;
    }
    auto *sheet = new parts::OrderSheet(
        {u"팀 폴더 순서"_s, u"끌어서 옮겨요 · 팀 모두에게"_s, u"새 팀 폴더"_s, u"팀 폴더 이름"_s});
    sheet->setRows(rows);
    const QUuid teamID = team->id;
    QPointer<parts::OrderSheet> guard(sheet);
    sheet->move = [this, teamID](const QString &dragged, const QString &target) {
        m_store.moveTeamFolder(teamID, dragged, target);
    };
    sheet->commit = [this, teamID, guard] {
        if (!guard)
            return;
        // Capped where the server caps: a longer name would differ between members.
        const QString name = capped(guard->addText().trimmed(), kFolderNameMax);
        if (!m_store.addTeamFolder(teamID, name))
            return;
        guard->setAddText(QString());
        guard->setAdding(false);
        m_ui.setTeamSheet(false);
        m_ui.setTeamSeg(name);
    };
    sheet->rename = [this, teamID](const QString &from, const QString &to) {
        const QString name = capped(to, kFolderNameMax);
        if (!m_store.renameTeamFolder(teamID, from, name))
            return false;
        if (m_ui.teamSeg() == from)
            m_ui.setTeamSeg(name);
        return true;
    };
    sheet->menu = [](const QString &) { return QList<parts::OrderSheet::MenuItem>(); };
    m_sheet = sheet;
    openPopover(sheet, m_track, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start,
                QPoint(-parts::popoverShadowMargins().left(), 32 - m_track->height() - parts::popoverShadowMargins().top()),
                [this] { m_ui.setTeamSheet(false); }, m_env.overlay);
}

void TeamHomeView::closeSheet()
{
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}

void TeamHomeView::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (c.row.kind == kHeader) {
        if (!m_seg) {
            const QString name = c.row.key.mid(2);
            int live = 0;
            if (const std::optional<Team> t = m_store.team(m_team))
                for (const TeamFolder &tf : t->folders)
                    if (tf.name == name)
                        live = int(Store::liveCards(tf).size());
            QFont f = parts::monoFont(10);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
            const QRectF r = QRectF(c.rect).adjusted(8, kStyle.groupTop, -8, -kStyle.headerBelow);
            const QFontMetricsF fm(f);
            const QString shown = kit::PlainText::elide(oneLine(name, kFolderNameMax), fm, r.width() - 40);
            p.setFont(f);
            p.setPen(headingBrown());
            p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, shown);
            QFont n = parts::monoFont(10);
            p.setFont(n);
            QColor dim = headingBrown();
            dim.setAlphaF(0.45f);
            p.setPen(dim);
            p.drawText(r.adjusted(fm.horizontalAdvance(shown) + 7, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
                       QString::number(live));
        }
        p.restore();
        return;
    }
    const auto at = m_rowIndex.constFind(c.row.key);
    const TeamCard *card = at == m_rowIndex.cend() ? nullptr : &m_rows[*at].second;
    if (!card) {
        p.restore();
        return;
    }
    const QRectF row(c.rect);
    if (c.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(0.025));
        p.drawRoundedRect(row, 8, 8);
    }
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    if (doc && doc->card == card->id) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::accent());
        p.drawEllipse(QRectF(row.x() - 2.5 + 0.5, row.center().y() - 2.5, 5, 5));
    }
    const RowStatus st = rowStatus(m_store, *card, Clock::now());
    const QRectF inner = row.adjusted(8, 8, -8, -9);
    const QRectF av(inner.x(), inner.center().y() - 10, 20, 20);
    if (st.avatarName) {
        const QString initial = initialOf(st.mine ? myName(m_store) : *st.avatarName);
        const QImage photo = m_store.photo(*st.avatarName, m_team, st.avatarID);
        QColor fg = st.planned ? T::accent() : (st.mine ? QColor(Qt::white) : linkBrown());
        QColor fill = st.planned ? T::window() : (st.mine ? T::accent() : parts::accentWash(0.16));
        paintFace(p, av, initial, Font::sans(9.5, QFont::DemiBold), fg, fill, photo,
                  st.planned ? T::accent() : QColor(Qt::transparent), 1.2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(0.06));
        p.drawEllipse(av.translated(0, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(av);
        p.setPen(QPen(parts::inkAt(0.14), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(av.adjusted(0.5, 0.5, -0.5, -0.5));
        paintPersonIcon(p, av, T::dim5());
    }
    // Right-hand group at its natural size, but never over the avatar: in a narrow list it
    // elides and leaves the title a share of the row.
    qreal right = inner.right();
    const qreal titleX = av.right() + 11;
    const qreal groupMax = std::max<qreal>(0, (right - titleX) * kStyle.rowGroupShare);
    const QFont sf = Font::sans(11.5);
    const QFontMetricsF sm(sf);
    p.setFont(sf);
    if (st.kind == RowStatus::Kind::ask) {
        const QColor col = st.askToMe ? linkBrown() : T::dim2();
        const qreal fixed = 4 + 10 + 4;
        const qreal room = std::max<qreal>(0, groupMax - fixed);
        const QString to = kit::PlainText::elide(oneLine(st.askTo, kPersonNameMax + 8), sm, room * 0.6);
        const QString from =
            kit::PlainText::elide(oneLine(st.askFrom, kPersonNameMax), sm, std::max<qreal>(0, room - sm.horizontalAdvance(to)));
        const qreal tw = sm.horizontalAdvance(to), fw = sm.horizontalAdvance(from);
        p.setPen(col);
        p.drawText(QRectF(right - tw - 1, inner.y(), tw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, to);
        right -= tw + 4;
        paintArrow(p, QRectF(right - 10, inner.center().y() - 4, 10, 8), col);
        right -= 10 + 4;
        p.setPen(col);
        p.drawText(QRectF(right - fw - 1, inner.y(), fw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, from);
        right -= fw + 11;
    } else if (st.kind != RowStatus::Kind::none) {
        const QString t = kit::PlainText::elide(oneLine(st.text, kPersonNameMax + 8), sm, groupMax);
        const qreal tw = sm.horizontalAdvance(t);
        p.setPen(st.kind == RowStatus::Kind::doing ? T::accent()
                 : st.kind == RowStatus::Kind::planned ? plannedBrown()
                                                      : T::dim3());
        p.drawText(QRectF(right - tw - 1, inner.y(), tw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, t);
        right -= tw + 11;
    }
    QFont tf = Font::sans(14.5);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.145);
    p.setFont(tf);
    p.setPen(T::ink());
    const qreal x = av.right() + 11;
    kit::PlainText::paint(&p, QRectF(x, inner.y(), std::max<qreal>(0, right - x), inner.height()), card->text);
    p.restore();
}

void TeamHomeView::paintDone(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    const auto at = m_doneIndex.constFind(c.row.key);
    const QPair<QString, TeamCard> *entry = at == m_doneIndex.cend() ? nullptr : &m_doneRows[*at];
    if (!entry)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(c.rect);
    if (c.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(0.025));
        p.drawRoundedRect(row, 8, 8);
    }
    const QRectF inner = row.adjusted(8, 6, -8, -6);
    parts::glyph::paintCheck(p, QRectF(inner.x() + 4, inner.center().y() - 4.5, 12, 9), T::dim2(), 1.3);
    const QFont mf = Font::sans(11);
    // The meta elides before it reaches the check glyph, leaving the title a share of the row.
    const qreal metaMax = std::max<qreal>(0, (inner.right() - (inner.x() + 20 + 11)) * kStyle.rowGroupShare);
    const QString meta = kit::PlainText::elide(
        kit::PlainText::flatten(doneRowMeta(m_store, oneLine(entry->first, kFolderNameMax), entry->second, !m_seg,
                                            Clock::now())),
        QFontMetricsF(mf), metaMax);
    const qreal mw = QFontMetricsF(mf).horizontalAdvance(meta);
    p.setFont(mf);
    p.setPen(T::dim3());
    p.drawText(QRectF(inner.right() - mw - 1, inner.y(), mw + 2, inner.height()), Qt::AlignRight | Qt::AlignVCenter, meta);
    const QFont tf = Font::sans(13.5);
    const QFontMetricsF tm(tf);
    const qreal x = inner.x() + 20 + 11;
    const qreal room = std::max<qreal>(0, inner.right() - mw - 11 - x);
    const QString text = kit::PlainText::elide(entry->second.text, tm, room);
    p.setFont(tf);
    p.setPen(T::dim1());
    p.drawText(QRectF(x, inner.y(), room + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text);
    const qreal tw = tm.horizontalAdvance(text);
    p.fillRect(QRectF(x, inner.center().y(), tw, 1), parts::inkAt(0.22));
    p.restore();
}

QWidget *makeTeamHomePane(varno::ScreenEnv &env, QWidget *parent)
{
    return new TeamHomeView(env, parent);
}

} // namespace teamui
