#include "ui/now/Timeline.h"

#include "model/Clock.h"
#include "model/Dates.h"
#include "store/Store.h"
#include "ui/kit/Ticker.h"
#include "ui/now/TimelineRows.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace varno::now {

namespace {
constexpr struct {
    int top = 26;
    int bottom = 40, bottomRoom = 400;
    int restTop = 36;
    qreal clock = 11;
} kStyle;

QString clockNow()
{
    return Dates::string(Clock::now(), QStringLiteral("HH:mm"), false);
}

// The rail cell of a slot: a dashed rail the row's full height and a dot at `dotTop`.
class RailCell : public QWidget
{
public:
    enum class Dot { hollow, none };
    RailCell(Dot dot, int dotTop) : m_dot(dot), m_top(dotTop) { setFixedWidth(Grid::rail); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        parts::Rail::paint(p, QRectF(rect()), 0);
        if (m_dot == Dot::hollow) {
            const QRectF d(width() / 2.0 - 4.5, m_top, 9, 9);
            p.setPen(Qt::NoPen);
            p.setBrush(T::window());
            p.drawEllipse(d);
            p.setPen(QPen(T::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(d.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

private:
    Dot m_dot;
    int m_top;
};

// A clock in the time column, refreshed every minute.
class ClockLabel : public parts::OneLine
{
public:
    ClockLabel() : OneLine(clockNow(), parts::monoFont(kStyle.clock, QFont::DemiBold), T::accent())
    {
        setAlignment(Qt::AlignRight);
        setFixedWidth(Grid::time);
        connect(&kit::Ticker::shared(), &kit::Ticker::tick, this, [this] { setText(clockNow()); });
    }
};

QWidget *gridRow(QWidget *time, int timeTop, QWidget *rail, QWidget *content)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(Grid::gap);
    auto *tcol = new QWidget;
    tcol->setFixedWidth(Grid::time);
    auto *tl = new QVBoxLayout(tcol);
    tl->setContentsMargins(0, timeTop, 0, 0);
    tl->addWidget(time);
    tl->addStretch(1);
    l->addWidget(tcol);
    l->addWidget(rail);
    l->addWidget(content, 1);
    return w;
}

QVBoxLayout *column(QWidget *w, QMargins m)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(m);
    l->setSpacing(0);
    return l;
}

// "남은 작업들" with its chevron.
class RestButton : public parts::PlainButton
{
public:
    RestButton(bool open, std::function<void()> action) : PlainButton(std::move(action)), m_open(open)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("남은 작업들"));
        setObjectName(QStringLiteral("restSection"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(Font::sans(12));
        return QSize(int(std::ceil(fm.horizontalAdvance(accessibleName()))) + 10 + 8 + 1, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_open ? T::ink() : T::dim2();
        const QFont f = Font::sans(12);
        p.setFont(f);
        p.setPen(c);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, accessibleName());
        const qreal x = QFontMetricsF(f).horizontalAdvance(accessibleName()) + 10;
        const QRectF caret(x, height() / 2.0 - 3, 8, 6);
        p.translate(caret.center());
        if (!m_open)
            p.rotate(-90);
        p.translate(-caret.center());
        theme::Icons::paintCaretDown(p, caret, c, 1.4);
    }

private:
    bool m_open;
};
} // namespace

Timeline::Timeline(Store &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("timeline"));
    m_col = new QVBoxLayout(this);
    m_col->setSpacing(0);
    m_col->setContentsMargins(kSide, kStyle.top, kSide, kStyle.bottom);
    m_past = new PastList;
    m_past->onOpen = [this](const HistoryItem &h) {
        if (onOpenPast)
            onOpenPast(h);
    };
    m_past->onUndo = [this](const HistoryItem &h) {
        if (onUndo)
            onUndo(h);
    };
    m_past->onToggle = [this] {
        if (onToggleYesterday)
            onToggleYesterday();
    };
    m_col->addWidget(m_past);
    m_col->addStretch(1);
}

void Timeline::setFinishProgress(qreal t)
{
    m_state.finishT = t;
    if (m_nowRow)
        m_nowRow->setProgress(t);
}

void Timeline::setSlot(const QString &kind, QWidget *w)
{
    if (m_slot) {
        m_col->removeWidget(m_slot);
        m_slot->hide();
        m_slot->deleteLater();
    }
    m_slot = w;
    m_slotKind = kind;
    if (w) {
        w->setObjectName(QStringLiteral("pickSlot"));
        m_col->insertWidget(m_col->count() - 1, w);
        w->show();
    }
}

void Timeline::sync(const TimelineState &st)
{
    m_state = st;
    const AppState &s = m_store.s();
    const Store::HistoryViews &h = m_store.historyViews();
    // The column: at most 800 wide, centred in what is left of the panel's room.
    const int room = qMax(0, width() - int(st.panelPad));
    const int extra = qMax(0, room - kColumnMax - 2 * kSide) / 2;
    m_col->setContentsMargins(kSide + extra, kStyle.top, kSide + extra + int(st.panelPad), st.pickRoom ? kStyle.bottomRoom : kStyle.bottom);
    m_past->setContent(h, st.yesterdayOpen, st.undoID);

    if (s.now) {
        if (!m_nowRow) {
            m_nowRow = new NowRow;
            m_nowRow->onOpen = [this] {
                if (onOpenNowDetail)
                    onOpenNowDetail();
            };
            m_nowRow->onSetAside = [this] {
                if (onSetAside)
                    onSetAside();
            };
            m_nowRow->onFinish = [this] {
                if (onFinish)
                    onFinish();
            };
            m_nowRow->onTitleWidth = [this](qreal w) {
                if (onTitleWidth)
                    onTitleWidth(w);
            };
            m_col->insertWidget(1, m_nowRow);
        }
        m_nowRow->setItem(*s.now, scopeTeam(m_store, *s.now), st.titleSize);
        m_nowRow->setProgress(st.finishT);
        m_nowRow->show();
    } else if (m_nowRow) {
        m_col->removeWidget(m_nowRow);
        m_nowRow->deleteLater();
        m_nowRow = nullptr;
    }

    // The bottom slot; rebuilt only when what it shows changes.
    QString kind;
    QString key;
    if (!s.now && !h.today.isEmpty()) {
        kind = QStringLiteral("askNext");
        const AskNext a = askNext(h.today);
        key = a.headline;
    } else if (!s.now) {
        kind = QStringLiteral("empty");
        const std::optional<HistoryItem> r = resumeEntry(h.yesterday);
        key = (r ? r->id.toString() + r->title : emptyDayText(s, m_store.totalFiled())) + QString::number(st.titleSize);
        // The heading shows today's date and weekday: a new day rebuilds it, activity or not.
        key += u'|' + Clock::now().toLocalTime().date().toString(Qt::ISODate);
    } else if (restVisible(s, m_store.totalFiled(), st.finishing)) {
        kind = QStringLiteral("rest");
    }
    key += st.pickOpen ? QStringLiteral("|open") : QString();
    if (kind != m_slotKind || key != m_slotKey) {
        m_slotKey = key;
        m_anchor = nullptr;
        QWidget *w = nullptr;
        auto openPick = [this] {
            if (onOpenPick)
                onOpenPick();
        };
        if (kind == QStringLiteral("askNext")) {
            const AskNext a = askNext(h.today);
            auto *content = new QWidget;
            QVBoxLayout *c = column(content, QMargins(0, 14, 0, 24));
            c->addWidget(new parts::OneLine(QStringLiteral("지금 · 비어있음"), parts::microFont(10), T::accent()));
            c->addSpacing(8);
            auto *head = new parts::WrapText(a.headline, parts::tracked(Font::sans(22, QFont::Medium), -0.616), T::ink());
            head->setLineBox(1.76, 0.88, 0.88);
            c->addWidget(head);
            c->addSpacing(8);
            c->addWidget(new parts::WrapText(a.advice, Font::sans(15), T::dim1()));
            c->addSpacing(20);
            auto *link = new parts::PickLink(st.pickOpen, openPick);
            m_anchor = link;
            c->addWidget(link, 0, Qt::AlignLeft);
            w = gridRow(new ClockLabel, 14, new RailCell(RailCell::Dot::hollow, 15), content);
        } else if (kind == QStringLiteral("empty")) {
            auto *content = new QWidget;
            QVBoxLayout *c = column(content, QMargins(0, 24, 0, 30));
            c->addWidget(new parts::OneLine(Dates::string(Clock::now(), QStringLiteral("EEEE"), true), parts::microFont(10), T::accent()));
            c->addSpacing(8);
            const qreal size = st.titleSize;
            auto *date = new parts::WrapText(Dates::string(Clock::now(), QStringLiteral("M월 d일"), true),
                                             parts::tracked(Font::sans(size, QFont::Medium), -0.038 * size), T::ink());
            date->setLineBox(0, -0.02 * size, -0.02 * size);
            c->addWidget(date);
            if (const std::optional<HistoryItem> r = resumeEntry(h.yesterday)) {
                c->addSpacing(16);
                const HistoryItem item = *r;
                c->addWidget(new parts::ResumeCard(item, [this, item] {
                    if (onResume)
                        onResume(item);
                }));
            } else {
                c->addSpacing(14);
                auto *t = new parts::WrapText(emptyDayText(s, m_store.totalFiled()), Font::sans(15), T::dim1());
                t->setLineBox(7.2, 3.6, 3.6);
                c->addWidget(t);
            }
            c->addSpacing(20);
            auto *link = new parts::PickLink(st.pickOpen, openPick);
            m_anchor = link;
            c->addWidget(link, 0, Qt::AlignLeft);
            // The pulsing dot sits on the rail at 30 from the top.
            auto *rail = new QWidget;
            rail->setFixedWidth(Grid::rail);
            auto *railCell = new RailCell(RailCell::Dot::none, 0);
            railCell->setParent(rail);
            auto *dot = new parts::PulseDot(11, T::accent(), true, true, rail);
            struct Fit : QObject {
                QWidget *rail, *cell, *dot;
                Fit(QWidget *r, QWidget *c, QWidget *d) : QObject(r), rail(r), cell(c), dot(d) { r->installEventFilter(this); }
                bool eventFilter(QObject *, QEvent *e) override
                {
                    if (e->type() == QEvent::Resize) {
                        cell->setGeometry(rail->rect());
                        const QSize s = dot->sizeHint();
                        dot->setGeometry((rail->width() - s.width()) / 2, 30 + (11 - s.height()) / 2, s.width(), s.height());
                    }
                    return false;
                }
            };
            new Fit(rail, railCell, dot);
            w = gridRow(new ClockLabel, 30, rail, content);
        } else if (kind == QStringLiteral("rest")) {
            w = new QWidget;
            QVBoxLayout *c = column(w, QMargins(Grid::content, kStyle.restTop, 0, 0));
            auto *b = new RestButton(st.pickOpen, openPick);
            m_anchor = b;
            c->addWidget(b, 0, Qt::AlignLeft);
        }
        setSlot(kind, w);
    }
}

} // namespace varno::now
