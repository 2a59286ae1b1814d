/*
 * Stacks the day in one vertical layout: the past list at index 0, the now row at index 1 while
 * there is a now item, then the bottom slot, then a stretch. Data comes in through sync(), which
 * keeps a copy of the value, sets the margins, hands the past rows on, creates or drops the now
 * row, and rebuilds the slot through makeSlot() and setSlot() when its content differs from what
 * was last shown. Presses travel the other way: child callbacks forward to the timeline's own
 * callbacks, which are tested at press time, so the owner may set them after construction.
 */
#include "ui/now/Timeline.h"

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
    // The larger bottom margin replaces the smaller one while pickRoom is set, leaving 400 of
    // empty column under the slot.
    int bottom = 40, bottomRoom = 400;
    int restTop = 36;
    qreal clock = 11;
} kStyle;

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
            // The window-coloured disc goes first so that the rail does not show through the ring.
            // The ring's 1.5 pen is centred on its path, so the path is inset by 0.75 and the
            // stroke's outer edge stays on the 9 by 9 box.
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

// Builds one row of three columns: fixed time, rail, and content that takes the remaining width.
// The rail gets no vertical margin, so its line can run the row's full height, while timeTop and
// the stretch below hold the clock near the top. The result has no parent until the caller puts it
// somewhere; the three widgets passed in become its descendants.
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

// Zero spacing means that the gaps between the parts are exactly the addSpacing() calls of the
// caller.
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
        // The width is the text rounded up, a gap of 10, the caret's 8 and 1 to spare: text of
        // 60.3 gives 61 + 19 = 80. paintEvent() puts the caret at text width + 10, so the two must
        // change together.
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
        // Rotation works about the painter's origin, so the origin moves to the caret's centre and
        // back. Closed, the down caret is turned a quarter counter-clockwise and points right.
        p.translate(caret.center());
        if (!m_open)
            p.rotate(-90);
        p.translate(-caret.center());
        theme::Icons::paintCaretDown(p, caret, c, 1.4);
    }

public:
    void setOn(bool on)
    {
        if (on == m_open)
            return;
        m_open = on;
        update();
    }

private:
    bool m_open;
};

// The pick link's open look, whichever kind of link the slot has.
void setPickOn(QWidget *anchor, bool on)
{
    // RestButton declares no Q_OBJECT, so it is found with dynamic_cast instead of qobject_cast. A
    // null anchor fails both casts and nothing happens.
    if (auto *link = qobject_cast<parts::PickLink *>(anchor))
        link->setOn(on);
    else if (auto *rest = dynamic_cast<RestButton *>(anchor))
        rest->setOn(on);
}
} // namespace

// A clock in the time column; the value's clock moves it on with the minute.
class ClockLabel : public parts::OneLine
{
public:
    explicit ClockLabel(const QString &text) : OneLine(text, parts::monoFont(kStyle.clock, QFont::DemiBold), T::accent())
    {
        setAlignment(Qt::AlignRight);
        setFixedWidth(Grid::time);
    }
};

// The past list is made once and stays for the timeline's life, so its callbacks are wired here
// and sync() only changes its rows.
Timeline::Timeline(QWidget *parent) : QWidget(parent)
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
    // The stretch takes the spare height, which keeps the rows at the top. It has to stay the last
    // item, because setSlot() inserts just before it.
    m_col->addStretch(1);
}

// The progress is also written into the kept value, so value() agrees with the screen during the
// morph. The next sync() replaces it with its own finishT. Without a now row only the value
// changes.
void Timeline::setFinishProgress(qreal t)
{
    m_value.state.finishT = t;
    if (m_nowRow)
        m_nowRow->setProgress(t);
}

void Timeline::setSlot(const QString &kind, QWidget *w)
{
    if (m_slot) {
        m_col->removeWidget(m_slot);
        m_slot->hide();
        // Deletion waits for the event loop, since a press on a link inside the old slot can lead
        // here while that link's handler is still running. Hiding it first takes it off the screen
        // at once.
        m_slot->deleteLater();
    }
    m_slot = w;
    m_slotKind = kind;
    if (w) {
        w->setObjectName(QStringLiteral("pickSlot"));
        // The old slot has left the layout by now, so count() - 1 is the stretch's index: with the
        // past list, now row and stretch the count is 3 and the slot goes in at 2.
        m_col->insertWidget(m_col->count() - 1, w);
        w->show();
    }
}

void Timeline::sync(const TimelineValue &v)
{
    m_value = v;
    const TimelineState &st = v.state;
    // The column: at most 800 wide, centred in what is left of the panel's room.
    const int room = qMax(0, width() - int(st.panelPad));
    // Beside the panel in a narrow pane the sides give up some of their air to the column.
    const int side = room < kNarrowRoom ? kSideNarrow : kSide;
    // Room beyond the column and its sides is split evenly: a room of 1000 gives (1000 - 800 - 80)
    // / 2 = 60, so margins of 100 and a column of 800. A room of 880 or less gives 0 and the
    // column simply narrows.
    const int extra = qMax(0, room - kColumnMax - 2 * side) / 2;
    // The panel's width is added on the right alone, so the column is centred in the room beside
    // the panel and not in the whole widget.
    m_col->setContentsMargins(side + extra, kStyle.top, side + extra + int(st.panelPad), st.pickRoom ? kStyle.bottomRoom : kStyle.bottom);
    m_past->setRows(v.past, v.yesterday);

    if (v.now) {
        // The row is reused from one refresh to the next, so its callbacks are wired only when it
        // is created.
        if (!m_nowRow) {
            m_nowRow = new NowRow;
            m_nowRow->onOpen = [this] {
                if (onOpenNowDetail)
                    onOpenNowDetail();
            };
            m_nowRow->onOpenMemo = [this] {
                if (onOpenNowMemo)
                    onOpenNowMemo();
            };
            m_nowRow->onSetAside = [this](const QString &item) {
                if (onSetAside)
                    onSetAside(item);
            };
            m_nowRow->onFinish = [this](const QString &item) {
                if (onFinish)
                    onFinish(item);
            };
            m_nowRow->onTitleWidth = [this](qreal w) {
                if (onTitleWidth)
                    onTitleWidth(w);
            };
            // Index 1 is right after the past list; a slot still there from the last refresh moves
            // down by one.
            m_col->insertWidget(1, m_nowRow);
        }
        // setItem() lays the row out with the progress it already has, then setProgress() moves it
        // to the new one and returns early if nothing changed.
        m_nowRow->setItem(*v.now, v.nowTeam, st.titleSize);
        m_nowRow->setProgress(st.finishT);
        m_nowRow->show();
    } else if (m_nowRow) {
        m_col->removeWidget(m_nowRow);
        m_nowRow->deleteLater();
        // The row lives on until the event loop deletes it, so the pointer is cleared now: a
        // sync() before then must build a new row and not fill the dying one.
        m_nowRow = nullptr;
    }

    // The bottom slot; rebuilt only when what it shows changes (the empty day's heading follows
    // the title's size).
    const TimelineSlot::Kind kind = v.slot.kind;
    const bool sizeMatters = kind == TimelineSlot::Kind::empty;
    // The picker opening or closing only changes the link's look: the link stays the same
    // widget, so the open picker keeps its anchor.
    if (slotName(kind) != m_slotKind || v.slot != m_slotShown || (sizeMatters && st.titleSize != m_slotTitleSize)) {
        m_slotShown = v.slot;
        m_slotOpen = st.pickOpen;
        m_slotTitleSize = st.titleSize;
        // makeSlot() runs before setSlot(), so m_anchor and m_clock already point into the new
        // slot when the old one is dropped. For kind none it returns null, and the old slot is
        // removed with nothing in its place.
        setSlot(slotName(kind), makeSlot(v));
    } else if (st.pickOpen != m_slotOpen) {
        m_slotOpen = st.pickOpen;
        setPickOn(m_anchor, st.pickOpen);
    }
    // The clock text is not part of TimelineSlot, so a new minute only changes this label and does
    // not rebuild the slot. The rest link and the empty slot have no clock.
    if (m_clock)
        m_clock->setText(v.clock);
}

QWidget *Timeline::makeSlot(const TimelineValue &v)
{
    const TimelineSlot &slot = v.slot;
    const TimelineState &st = v.state;
    // Cleared first so that a kind without an anchor or a clock leaves null here, not a pointer
    // into the slot being replaced.
    m_anchor = nullptr;
    m_clock = nullptr;
    auto openPick = [this] {
        if (onOpenPick)
            onOpenPick();
    };
    switch (slot.kind) {
    case TimelineSlot::Kind::none: return nullptr;
    case TimelineSlot::Kind::askNext: {
        auto *content = new QWidget;
        QVBoxLayout *c = column(content, QMargins(0, 14, 0, 24));
        c->addWidget(new parts::OneLine(QStringLiteral("지금 · 비어있음"), parts::microFont(10), T::accent()));
        c->addSpacing(8);
        auto *head = new parts::WrapText(slot.ask.headline, parts::tracked(Font::sans(22, QFont::Medium), -0.616), T::ink());
        head->setLineBox(1.76, 0.88, 0.88);
        c->addWidget(head);
        c->addSpacing(8);
        c->addWidget(new parts::WrapText(slot.ask.advice, Font::sans(15), T::dim1()));
        c->addSpacing(20);
        auto *link = new parts::PickLink(st.pickOpen, openPick);
        m_anchor = link;
        c->addWidget(link, 0, Qt::AlignLeft);
        m_clock = new ClockLabel(v.clock);
        return gridRow(m_clock, 14, new RailCell(RailCell::Dot::hollow, 15), content);
    }
    case TimelineSlot::Kind::empty: {
        auto *content = new QWidget;
        QVBoxLayout *c = column(content, QMargins(0, 24, 0, 30));
        c->addWidget(new parts::OneLine(slot.weekday, parts::microFont(10), T::accent()));
        c->addSpacing(8);
        const qreal size = st.titleSize;
        // Tracking and line box are fixed from the size at build time: 34 gives a tracking of
        // -1.292 and box values of -0.68. That is why sync() rebuilds this kind of slot when the
        // title size changes.
        auto *date = new parts::WrapText(slot.date, parts::tracked(Font::sans(size, QFont::Medium), -0.038 * size), T::ink());
        date->setLineBox(0, -0.02 * size, -0.02 * size);
        c->addWidget(date);
        if (slot.resume) {
            c->addSpacing(16);
            // Copied, because `slot` refers to the caller's value, which may be gone by the time
            // the card is pressed.
            const HistoryItem item = *slot.resume;
            c->addWidget(new parts::ResumeCard(item, [this, item] {
                if (onResume)
                    onResume(item);
            }));
        } else {
            c->addSpacing(14);
            auto *t = new parts::WrapText(slot.emptyText, Font::sans(15), T::dim1());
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
        // Created after the rail cell, so it is stacked above the dashed line.
        auto *dot = new parts::PulseDot(11, T::accent(), true, true, rail);
        // Stands in for a layout, since the dot overlaps the cell. It is a child of the rail it
        // watches and is deleted with it.
        struct Fit : QObject {
            QWidget *rail, *cell, *dot;
            Fit(QWidget *r, QWidget *c, QWidget *d) : QObject(r), rail(r), cell(c), dot(d) { r->installEventFilter(this); }
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Resize) {
                    cell->setGeometry(rail->rect());
                    const QSize s = dot->sizeHint();
                    // Keeps the dot's centre at 30 + 5.5 whatever margin its size hint adds: a
                    // hint 25 high gives a top of 30 + (11 - 25) / 2 = 23, and 23 + 12.5 = 35.5.
                    dot->setGeometry((rail->width() - s.width()) / 2, 30 + (11 - s.height()) / 2, s.width(), s.height());
                }
                return false;
            }
        };
        new Fit(rail, railCell, dot);
        m_clock = new ClockLabel(v.clock);
        return gridRow(m_clock, 30, rail, content);
    }
    case TimelineSlot::Kind::rest: {
        auto *w = new QWidget;
        // A left margin as wide as the time and rail columns lines the button up with the content
        // without building a grid row.
        QVBoxLayout *c = column(w, QMargins(Grid::content, kStyle.restTop, 0, 0));
        auto *b = new RestButton(st.pickOpen, openPick);
        m_anchor = b;
        c->addWidget(b, 0, Qt::AlignLeft);
        return w;
    }
    }
    return nullptr;
}

} // namespace varno::now
