#include "ui/team/TeamStatusView.h"
#include "ui/team/TeamDocPanel.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "team/TeamSync.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamBoard.h"
#include "ui/team/TeamNowPicker.h"
#include "ui/team/TeamSettings.h"
#include "ui/team/TeamWidgets.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace teamui {

namespace {

const struct {
    int column = 620, padH = 30, padV = 30;
    int headerBelow = 26, boxBelow = 26;
    qreal title = 26, desc = 13, label = 12;
    int rowH = 46, rowGap = 2, avatar = 26, nameW = 44;
    int feedTop = 32, feedGap = 8;
} kStyle;

enum RowKind { kStatus = 0, kPending = 1, kWaiting = 2 };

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

TeamStatusView::TeamStatusView(varno::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_store(*env.store), m_ui(*env.ui),
      m_refresh(new kit::Refresh(this, [this] { refreshNow(); })), m_freshTimer(new QTimer(this))
{
    setObjectName(u"teamStatus"_s);
    m_freshTimer->setSingleShot(true);
    connect(m_freshTimer, &QTimer::timeout, this, [this] { m_refresh->markDirty(); });
    build();
    auto dirty = [this] { m_refresh->markDirty(); };
    connect(&m_store, &Store::changed, this, dirty);
    connect(&m_store, &Store::memberPhotosChanged, this, dirty);
    connect(&m_store, &Store::myPhotoChanged, this, dirty);
    connect(&m_ui, &varno::UIState::changed, this, dirty);
    // Today's count and the feed move at midnight even when nothing else changes.
    connect(env.ticker ? env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, this, dirty);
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
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *page = new QWidget;
    auto *center = new QHBoxLayout(page);
    m_page = center;
    center->setContentsMargins(0, kStyle.padV, 0, kStyle.padV);
    m_column = new QWidget;
    m_column->setMaximumWidth(kStyle.column);
    center->addWidget(m_column);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(kStyle.padH, 0, kStyle.padH, 0);
    m_layout->setSpacing(0);

    // Header.
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    m_title = new parts::OneLine(QString(), parts::tracked(Font::sans(kStyle.title, QFont::Medium), -0.78), T::ink());
    head->addWidget(m_title, 1);
    m_dots = new TeamDots([this] { toggleSettings(); });
    head->addWidget(m_dots, 0, Qt::AlignVCenter);
    m_layout->addLayout(head);
    m_desc = plainLabel(QString(), Font::sans(kStyle.desc), T::dim1());
    m_desc->setWordWrap(true);
    m_desc->setContentsMargins(0, 8, 0, 0);
    m_layout->addWidget(m_desc);
    m_layout->addSpacing(kStyle.headerBelow);

    // Team box.
    m_boxHost = new QWidget;
    m_boxLayout = new QVBoxLayout(m_boxHost);
    m_boxLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_boxHost);

    auto *nowLabel = plainLabel(u"지금 하는 일"_s, Font::sans(kStyle.label, QFont::DemiBold), T::body());
    nowLabel->setContentsMargins(0, 0, 0, 4);
    m_layout->addWidget(nowLabel);

    auto *rowsWrap = new QWidget;
    auto *rw = new QVBoxLayout(rowsWrap);
    rw->setContentsMargins(0, 0, 0, 0);
    m_rows = new kit::PaintedList;
    m_rows->setObjectName(u"teamRows"_s);
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->viewport()->setAutoFillBackground(false);
    m_rows->setRowPainter([this](const kit::RowContext &c) { paintStatusRow(c); });
    m_rows->accessibleText = [this](const kit::PaintedRow &r) {
        // What the row shows: the pending and waiting rows have no status of their own.
        if (r.kind == kWaiting)
            return u"들어온 팀원이 여기 떠요"_s;
        for (const StatusRow &s : m_statusRows)
            if (s.key == r.key && r.kind == kPending)
                return oneLine(s.name, kPersonNameMax) + u" · 초대 대기 중"_s;
        for (const StatusRow &s : m_statusRows)
            if (s.key == r.key)
                return oneLine(s.name, kPersonNameMax) + u", "_s + oneLine(s.text);
        return QString();
    };
    connect(m_rows, &kit::PaintedList::clicked, this, &TeamStatusView::rowClicked);
    connect(m_rows, &kit::PaintedList::hoveredChanged, this, [this](const QString &key) {
        QString tip;
        for (const StatusRow &s : m_statusRows)
            if (s.key == key)
                tip = s.tip;
        m_rows->viewport()->setToolTip(parts::plainToolTip(tip));
    });
    rw->addWidget(m_rows);
    m_layout->addWidget(rowsWrap);

    // Today's finished section.
    m_feedLabel = plainLabel(u"오늘 끝난 일"_s, Font::sans(kStyle.label, QFont::DemiBold), T::body());
    m_feedLabel->setContentsMargins(0, kStyle.feedTop, 0, kStyle.feedGap);
    m_layout->addWidget(m_feedLabel);
    m_feed = new kit::PaintedList;
    m_feed->setObjectName(u"teamFeed"_s);
    m_feed->setFrameShape(QFrame::NoFrame);
    m_feed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_feed->viewport()->setAutoFillBackground(false);
    m_feed->setRowPainter([this](const kit::RowContext &c) { paintFeedRow(c); });
    m_feed->accessibleText = [this](const kit::PaintedRow &r) {
        for (const FeedRow &f : std::as_const(m_feedItems))
            if (f.card.toString(QUuid::WithoutBraces) == r.key)
                return oneLine(f.text) + u", "_s + f.meta;
        return QString();
    };
    connect(m_feed, &kit::PaintedList::clicked, this,
            [this](const QString &key) { openDoc(QUuid::fromString(key)); });
    m_layout->addWidget(m_feed);
    m_feedToggleRow = new QWidget;
    auto *tr = new QHBoxLayout(m_feedToggleRow);
    tr->setContentsMargins(0, 10, 0, 0);
    tr->addStretch(1);
    m_feedToggle = new theme::HoverText(QString(), 12, T::dim2(), T::ink(), QFont::Normal, false, false,
                                 [this] { setFeedAll(!m_feedAll); });
    tr->addWidget(m_feedToggle);
    m_layout->addWidget(m_feedToggleRow);
    m_feedEmpty = plainLabel(u"팀원이 \"끝냈어요\"를 누르면 여기 떠요."_s, Font::sans(14), T::sub());
    m_feedEmpty->setContentsMargins(0, 8, 0, 2);
    m_layout->addWidget(m_feedEmpty);
    m_layout->addStretch(1);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false);
}

QString TeamStatusView::titleText() const
{
    return m_title->text();
}

qreal TeamStatusView::pad() const
{
    // Room only while the panel really shows a card: a card trashed underneath leaves none.
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    const bool shown = doc && m_store.teamCard(doc->team, doc->card);
    return panelRoom(shown, m_avail);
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

void TeamStatusView::rebuildBox(const std::optional<Team> &team, int doneToday)
{
    const TeamBox box = teamBox(team);
    const QUuid id = team ? team->id : QUuid();
    if (box == m_box && id == m_boxTeam && m_boxWidget) {
        if (box == TeamBox::board)
            m_board->setCounts(boardCounts(m_store, *team, doneToday));
        if (box == TeamBox::alone)
            if (auto *l = m_boxWidget->findChild<parts::OneLine *>(u"inviteText"_s))
                l->setText(inviteShown(m_store.inviteLink(*team)));
        return;
    }
    m_box = box;
    m_boxTeam = id;
    delete m_boxWidget;
    m_board = nullptr;
    QWidget *w = nullptr;
    if (box == TeamBox::alone) {
        auto *row = new FieldRow(34, 7, 0.14);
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
            const std::optional<Team> t = m_store.activeTeam();
            if (!t || !guard)
                return;
            QGuiApplication::clipboard()->setText(m_store.inviteLink(*t));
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
    } else if (box == TeamBox::firstCard) {
        auto *button = new WideButton([this] {
            if (const std::optional<Team> t = m_store.activeTeam())
                m_ui.onOpenCapture(varno::CapturePreset{Store::CaptureTarget::team(t->id), std::nullopt});
        });
        button->setObjectName(u"firstCard"_s);
        button->setToolTip(parts::plainToolTip(u"담아두기 창 열기"_s));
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
        m_board->onUnassigned = [this] {
            m_ui.setTeamSeg(std::nullopt);
            m_ui.go(varno::Pane::teamhome);
        };
        m_board->setCounts(boardCounts(m_store, *team, doneToday));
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
    m_desc->setVisible(!desc.isEmpty());
    m_dots->setActive(m_settings && m_settings->isVisible());
    // Today's finished cards are read once: the board counts them and the feed lists them.
    const QList<Store::TeamCardRef> doneToday = team ? m_store.teamDoneToday(*team) : QList<Store::TeamCardRef>();
    rebuildBox(team, int(doneToday.size()));

    // Rows: me, the members by identity, the invited names, the placeholder.
    m_statusRows.clear();
    m_statusRows << meRow(m_store);
    std::vector<kit::PaintedRow> rows;
    rows.push_back({u"me"_s, kStatus, kStyle.rowH + kStyle.rowGap, true});
    if (team) {
        for (const TeamMember &m : team->members) {
            m_statusRows << memberRow(m_store, team, m);
            rows.push_back({m_statusRows.last().key, kStatus, kStyle.rowH + kStyle.rowGap, true});
        }
        for (int i = 0; i < team->invited.size(); ++i) {
            StatusRow p;
            p.key = u"p:"_s + QString::number(i) + u":"_s + team->invited[i];
            p.name = team->invited[i];
            m_statusRows << p;
            rows.push_back({p.key, kPending, kStyle.rowH + kStyle.rowGap, false});
        }
        if (team->members.isEmpty() && team->invited.isEmpty()) {
            StatusRow w;
            w.key = u"waiting"_s;
            m_statusRows << w;
            rows.push_back({w.key, kWaiting, kStyle.rowH + kStyle.rowGap, false});
        }
    }
    m_rows->setItems(std::move(rows));
    m_rows->setFixedHeight(m_rows->contentHeight());
    m_rows->viewport()->update();

    // Today's finished section, shown with the board.
    const bool feed = m_box == TeamBox::board;
    m_feedLabel->setVisible(feed);
    m_feedTotal = 0;
    m_feedItems = feed ? feedRows(m_store, doneToday, m_feedAll ? -1 : 5, &m_feedTotal) : QList<FeedRow>();
    std::vector<kit::PaintedRow> feedRowsV;
    const int shown = feedShown(m_feedTotal, m_feedAll);
    const int feedH = int(std::ceil(parts::cssLine(14).height(parts::naturalLine(14)))) + 10;
    for (int i = 0; i < shown; ++i)
        feedRowsV.push_back({m_feedItems[i].card.toString(QUuid::WithoutBraces), 0, feedH, true});
    m_feed->setItems(std::move(feedRowsV));
    m_feed->setFixedHeight(m_feed->contentHeight());
    m_feed->setVisible(feed && shown > 0);
    m_feed->viewport()->update();
    const QString toggle = feedToggleText();
    m_feedToggle->setText(toggle);
    m_feedToggleRow->setVisible(feed && !toggle.isEmpty());
    m_feedEmpty->setVisible(feed && m_feedTotal == 0);

    m_page->setContentsMargins(0, kStyle.padV, int(pad()), kStyle.padV);
    if (m_settings)
        m_settings->refresh();
    if (m_picker) {
        if (team)
            m_picker->refresh(*team);
        else
            closePicking();
    }
    armFreshTimer(team);
}

void TeamStatusView::armFreshTimer(const std::optional<Team> &team)
{
    // The minute tick already covers texts by the minute; this lands a refresh right at the end
    // of a card's "방금", which the card panel and the feed's neighbours read.
    m_freshTimer->stop();
    if (!team)
        return;
    const QDateTime now = Clock::now();
    if (const std::optional<QDateTime> end = nextFreshEnd(*team, now))
        m_freshTimer->start(int(std::clamp<qint64>(now.msecsTo(*end) + 50, 0, 3600 * 1000)));
}

void TeamStatusView::paintStatusRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    const StatusRow *r = nullptr;
    for (const StatusRow &s : m_statusRows)
        if (s.key == c.row.key)
            r = &s;
    if (!r)
        return;
    const QRectF row(c.rect.x(), c.rect.y(), c.rect.width(), kStyle.rowH);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = row;
    const qreal cy = row.center().y();
    if (c.row.kind != kStatus) {
        const QRectF circle(inner.x() + 0.5, cy - 12.5, 25, 25);
        QPen dash(parts::inkAt(c.row.kind == kPending ? 0.25 : 0.30), 1);
        dash.setDashPattern({2.5, 2});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        p.setFont(Font::sans(13));
        p.setPen(c.row.kind == kPending ? T::dim2() : T::dim3());
        const QString text = c.row.kind == kPending ? oneLine(r->name, kPersonNameMax) + u" · 초대 대기 중"_s
                                                    : u"들어온 팀원이 여기 떠요"_s;
        kit::PlainText::paint(&p, QRectF(inner.x() + 38, row.y(), inner.width() - 38, row.height()), text);
        p.restore();
        return;
    }
    const std::optional<varno::TeamDocRef> doc = m_ui.teamDoc();
    const bool highlighted = r->card && doc && doc->card == *r->card;
    if (highlighted || (c.hovered && (r->card || r->pick))) {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(highlighted ? 0.04 : 0.025));
        p.drawRoundedRect(row, 8, 8);
    }
    // Avatar.
    const QRectF av(inner.x(), cy - kStyle.avatar / 2.0, kStyle.avatar, kStyle.avatar);
    const QImage photo = r->me ? m_store.myPhoto() : memberPhoto(m_store, r->userID);
    QColor fg, fill, ring = Qt::transparent;
    if (r->me && r->live) {
        fg = Qt::white;
        fill = T::accent();
    } else if (r->me) {
        fg = T::accent();
        fill = Qt::transparent;
        ring = T::accent();
    } else {
        fg = linkBrown();
        fill = parts::accentWash(0.16);
    }
    paintFace(p, av, r->initial, Font::sans(11, QFont::DemiBold), fg, fill, photo, ring, 1.2);
    qreal x = av.right() + 12;
    // Name, 44 wide, one line.
    p.setFont(Font::sans(13, QFont::DemiBold));
    p.setPen(T::body());
    kit::PlainText::paint(&p, QRectF(x, row.y(), kStyle.nameW, row.height()), oneLine(r->name, kPersonNameMax));
    x += kStyle.nameW + 12;
    if (r->live) {
        p.setPen(Qt::NoPen);
        p.setBrush(parts::accentWash(0.15));
        p.drawEllipse(QRectF(x, cy - 6, 12, 12));
        p.setBrush(T::accent());
        p.drawEllipse(QRectF(x + 3, cy - 3, 6, 6));
        x += 12 + 12 - 4;
    }
    // Right end: the folder while live.
    qreal right = inner.right();
    if (r->live && r->group) {
        const QFont gf = Font::sans(11.5);
        const QString g = kit::PlainText::elide(oneLine(*r->group, kFolderNameMax), QFontMetricsF(gf), 160);
        const qreal gw = QFontMetricsF(gf).horizontalAdvance(g);
        p.setFont(gf);
        p.setPen(T::accent());
        p.drawText(QRectF(right - gw - 1, row.y(), gw + 2, row.height()), Qt::AlignRight | Qt::AlignVCenter, g);
        right -= gw + 12;
    }
    const bool caret = r->pick && !r->live;
    QFont tf = parts::tracked(Font::sans(15, QFont::Medium), -0.225);
    const QFontMetricsF tm(tf);
    const qreal room = std::max<qreal>(0, right - x - (caret ? 9 + 8 : 0));
    const QString text = kit::PlainText::elide(oneLine(r->text), tm, room);
    p.setFont(tf);
    p.setPen(r->live ? T::ink() : T::dim3());
    p.drawText(QRectF(x, row.y(), room + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               text);
    if (caret) {
        const qreal cx = x + tm.horizontalAdvance(text) + 12 - 4;
        theme::Icons::paintCaretDown(p, QRectF(cx, cy - 3, 9, 6), T::dim3(), 1.4);
    }
    p.restore();
}

void TeamStatusView::paintFeedRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    const FeedRow *r = nullptr;
    for (const FeedRow &f : m_feedItems)
        if (f.card.toString(QUuid::WithoutBraces) == c.row.key)
            r = &f;
    if (!r)
        return;
    p.save();
    const QRectF row = QRectF(c.rect).adjusted(0, 5, 0, -5);
    p.setFont(Font::sans(13));
    p.setPen(T::dim2());
    p.drawText(QRectF(row.x(), row.y(), 14, row.height()), Qt::AlignLeft | Qt::AlignVCenter, u"✓"_s);
    const QFont mf = Font::sans(11.5);
    const qreal mw = QFontMetricsF(mf).horizontalAdvance(r->meta);
    p.setFont(mf);
    p.setPen(T::dim3());
    p.drawText(QRectF(row.right() - mw - 1, row.y(), mw + 2, row.height()), Qt::AlignRight | Qt::AlignVCenter,
               r->meta);
    p.setFont(Font::sans(14));
    p.setPen(c.hovered ? T::body() : T::dim1());
    kit::PlainText::paint(&p, QRectF(row.x() + 26, row.y(), std::max<qreal>(0, row.width() - 26 - mw - 12), row.height()),
                          r->text);
    p.restore();
}

void TeamStatusView::rowClicked(const QString &key)
{
    for (const StatusRow &s : m_statusRows) {
        if (s.key != key)
            continue;
        if (!s.card && s.pick) {
            togglePicking();
            return;
        }
        openDoc(s.card);
        return;
    }
}

void TeamStatusView::openDoc(const std::optional<QUuid> &card)
{
    const std::optional<Team> team = m_store.activeTeam();
    if (!team || !card || !m_store.teamCard(team->id, *card))
        return;
    const varno::TeamDocRef ref{team->id, *card};
    if (m_ui.teamDoc() == ref)
        m_ui.setTeamDoc(std::nullopt);
    else
        m_ui.setTeamDoc(ref);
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
                QPoint(m_settings->shadowRight(), 6 - m_settings->shadowTop()), [this] { closeSettings(); },
                m_env.overlay);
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
        m_store.startTeamCard(teamID, card);
    });
    const QRect me = m_rows->rowRect(0);
    openPopover(m_picker, m_rows->viewport(), kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start,
                QPoint(56 - m_picker->shadowLeft(), 44 - me.height() - m_picker->shadowTop()),
                [this] { closePicking(); }, m_env.overlay, me);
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

QWidget *makeTeamStatusPane(varno::ScreenEnv &env, QWidget *parent)
{
    return new TeamStatusView(env, parent);
}

} // namespace teamui
