// The shared small views in their states.
#include "shots/ShotRegistry.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/HoverOpacity.h"
#include "ui/parts/HugHScroll.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/TeamControls.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Toast.h"
#include "ui/parts/Type.h"
#include "ui/parts/WorkRow.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace varno;

namespace {

using namespace varno::parts;
using namespace Qt::Literals::StringLiterals;

// A sheet of labelled samples on the window paper.
struct Board {
    // No parent is given, so Board owns this widget. The grid reparents each caption and sample to
    // it, and the destructor's single delete frees the whole sheet.
    QWidget *w = new QWidget;
    // Members are built in declaration order, so this must stay below w, which it takes as its
    // parent and whose layout it becomes.
    QGridLayout *grid = new QGridLayout(w);
    int row = 0;
    Board()
    {
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, T::window());
        w->setPalette(p);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(10);
        // Column 2 takes all the spare width. Captions and samples keep their natural widths in
        // columns 0 and 1 unless a sample asks to span into column 2.
        grid->setColumnStretch(2, 1);
    }
    // Puts the caption in column 0 and the sample beside it on the current row, then moves the row
    // on. The grid takes the sample over, so the caller must not delete it, but may keep its
    // pointer for hovering while the Board lives.
    void add(const QString &caption, QWidget *sample, bool stretch = false)
    {
        auto *l = new QLabel(caption);
        // Captions are taken literally: a newline breaks the line, as in the FolderPickRow
        // caption, and no character is read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setFont(monoFont(10));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, T::dim2());
        l->setPalette(p);
        grid->addWidget(l, row, 0, Qt::AlignVCenter);
        // A stretched sample has no alignment and fills columns 1 and 2. The others are aligned
        // left, which holds them at their own size instead of widening them to the cell.
        if (stretch)
            grid->addWidget(sample, row, 1, 1, 2);
        else
            grid->addWidget(sample, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    // Pointers kept from add, such as hd or hovSug, dangle once the Board goes out of scope.
    ~Board() { delete w; }
};

// Delivers an enter event straight to the widget, so the hovered look does not depend on where the
// real pointer is. The point is in the widget's own coordinates. Call it after Context::show, when
// the layout has given the widget its final geometry, and before Context::save, which runs the
// pending events that any repaint needs.
void hoverOn(QWidget *w, QPoint at)
{
    QEnterEvent enter(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &enter);
}

// A glyph drawn large on a small square so its shape can be judged.
class GlyphSample : public QWidget
{
public:
    // The size is in the glyph's own units and zoom is pixels per unit, so a paint function can
    // draw at the glyph's real coordinates.
    GlyphSample(std::function<void(QPainter &)> paint, QSizeF size, qreal zoom)
        : m_paint(std::move(paint)), m_size(size), m_zoom(zoom)
    {
        // One extra pixel on each side keeps edge strokes from touching the border: a 9 by 7 glyph
        // at zoom 6 gives 54 by 42, and the widget is 56 by 44.
        setFixedSize((size * zoom).toSize() + QSize(2, 2));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), T::column());
        // The shift comes before the scaling so that it stays one pixel. After scaling by 6 it
        // would move the glyph six pixels and push it out of the square.
        p.translate(1, 1);
        p.scale(m_zoom, m_zoom);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
    QSizeF m_size;
    qreal m_zoom;
};

// Work rows painted the way the list paints them.
class RowSheet : public QWidget
{
public:
    // One row to draw: the value worked out beforehand, and how far the hover has come, from 0 at
    // rest to 1 when hovered.
    struct Item {
        WorkRow::Value v;
        qreal hover;
    };
    // Fixes the size up front by adding up the same WorkRow::height values that paintEvent steps
    // by. The loop reads m_items because the parameter has already been moved from. Heights are
    // fractional, so the sum is rounded up, and the extra 16 is split into 8 above and 8 below the
    // rows.
    explicit RowSheet(QList<Item> items, int width) : m_items(std::move(items))
    {
        qreal h = 0;
        for (const Item &i : m_items)
            h += WorkRow::height(i.v);
        setFixedSize(width, int(std::ceil(h)) + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), T::window());
        // Half of the 16 added in the constructor. Change both together or the last row moves off
        // centre or gets cut.
        qreal y = 8;
        for (const Item &i : m_items) {
            const qreal h = WorkRow::height(i.v);
            // The braces pass a pointer to the value, which stays valid because m_items outlives
            // the call. The last number is 1 for the row whose value says isNow and 0 for the
            // others, so no animation is needed to reach the final look.
            WorkRow::paint(p, QRectF(0, y, width(), h), {&i.v, i.hover, i.v.isNow ? 1.0 : 0.0});
            y += h;
        }
    }

private:
    QList<Item> m_items;
};

// An 18-pt avatar with its working ring held at one moment of the pulse.
class RingSample : public QWidget
{
public:
    // The ring is set first and then pinned at the given phase, so the picture does not depend on
    // how long after the start it is grabbed.
    RingSample(bool on, bool soft, qreal phase, bool me) : m_me(me)
    {
        setFixedSize(40, 40);
        m_ring->set(on, soft, 2.6);
        m_ring->pinPhase(phase);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The face sits in the middle of the 40-pixel square: 11 + 18 + 11 = 40. The 11 pixels on
        // each side are room for the ring to spread beyond the face.
        const QRectF face(11, 11, 18, 18);
        // The ring goes down before the avatar, so the face covers whatever part of the ring
        // reaches under it.
        m_ring->paint(p, face);
        theme::Avatar::paint(p, face, m_me ? u"민"_s : u"지"_s, m_me, {});
    }

private:
    // Parented to the sample, so it is freed with it.
    PulseRing *m_ring = new PulseRing(this);
    bool m_me;
};

} // namespace

// Each block builds its own widgets, shows them, applies any hovers, saves one picture and frees
// the widgets before the next block starts. To add a state, add a row to a block, and send its
// hover between ctx.show and ctx.save.
VARNO_SHOTS(parts)
{
    {
        Board b;
        b.add(u"CheckGlyph 9x7 1.4 / 8x6 1.8 (x6)"_s,
              new GlyphSample([](QPainter &p) { glyph::paintCheck(p, QRectF(0, 0, 9, 7), T::accent(), 1.4); }, {9, 7}, 6));
        b.add(u""_s, new GlyphSample([](QPainter &p) { glyph::paintCheck(p, QRectF(0, 0, 8, 6), T::ink(), 1.8); }, {8, 6}, 6));
        b.add(u"DoneGlyph 11x9 1.4 / 22x18 1.4 (x4)"_s,
              new GlyphSample([](QPainter &p) { glyph::paintDone(p, QRectF(0, 0, 11, 9), T::body(), 1.4); }, {11, 9}, 4));
        b.add(u""_s, new GlyphSample([](QPainter &p) { glyph::paintDone(p, QRectF(0, 0, 22, 18), T::body(), 1.4); }, {22, 18}, 4));
        b.add(u"PlayGlyph 9x10 (x6)"_s,
              new GlyphSample([](QPainter &p) { glyph::paintPlay(p, {0, 0}, tintText()); }, {9, 10}, 6));
        // The cloud is drawn 0.6 units in from the corner, and the sample is 1.2 units larger than
        // the cloud both ways: 15 + 1.2 = 16.2 and 10 + 1.2 = 11.2. That leaves 0.6 free on every
        // side.
        b.add(u"CloudGlyph 15x10 / 14x10 (x6)"_s,
              new GlyphSample([](QPainter &p) { glyph::paintCloud(p, QRectF(0.6, 0.6, 15, 10), QColor(0xE8, 0xA0, 0x62)); },
                              {16.2, 11.2}, 6));
        b.add(u""_s, new GlyphSample([](QPainter &p) { glyph::paintCloud(p, QRectF(0.6, 0.6, 14, 10), QColor(0xE8, 0xA0, 0x62)); },
                                     {15.2, 11.2}, 6));
        // The same glyphs as real widgets without zoom. The lambda is called on the spot, so add
        // receives one finished row.
        b.add(u"widgets at size"_s, [] {
            auto *row = new QWidget;
            auto *l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new CheckGlyph(T::accent(), 8, 6, 1.8));
            auto *d = new DoneGlyph(11, 9, 1.4);
            d->setColor(T::body());
            l->addWidget(d);
            auto *pl = new PlayGlyph;
            pl->setColor(tintText());
            l->addWidget(pl);
            l->addWidget(new CloudGlyph(QColor(0xE8, 0xA0, 0x62)));
            return row;
        }());
        // A height of 0 is below what the layout needs. A top-level widget is held to its layout's
        // minimum size, so the sheet opens just tall enough for its rows and needs no edit when
        // rows are added.
        ctx.show(b.w, 560, 0);
        ctx.save(b.w, u"parts_glyphs"_s);
    }
    {
        Board b;
        b.add(u"PillDone glyph"_s, new PillDone(u"끝냈어요"_s, true, {}));
        b.add(u"PillDone no glyph"_s, new PillDone(u"끝냈어요"_s, false, {}));
        // Kept in a variable because the hover can only be sent once the sheet is shown.
        auto *hd = new PillDone(u"끝냈어요"_s, true, {});
        b.add(u"PillDone hovered"_s, hd);
        b.add(u"PillStart play"_s, new PillStart(u"이걸로 시작"_s, true, false, {}));
        b.add(u"PillStart check"_s, new PillStart(u"다시 하기"_s, false, false, {}));
        auto *hs = new PillStart(u"이걸로 시작"_s, true, false, {});
        b.add(u"PillStart hovered"_s, hs);
        b.add(u"PillStart dim"_s, new PillStart(u"이걸로 시작"_s, true, true, {}));
        ctx.show(b.w, 420, 0);
        // The centre is read here and not earlier, since rect() holds only a default size until
        // the layout has run.
        hoverOn(hd, hd->rect().center());
        hoverOn(hs, hs->rect().center());
        ctx.save(b.w, u"parts_pills"_s);
    }
    {
        Board b;
        // Stacks rows without gaps or margins at a fixed width of 220, so neighbouring rows touch
        // as in a menu and the long names have an edge to be cut at. The returned widget owns the
        // rows.
        auto box = [](QList<QWidget *> rows) {
            auto *w = new QWidget;
            w->setFixedWidth(220);
            auto *l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            for (QWidget *r : rows)
                l->addWidget(r);
            return w;
        };
        // Read against the caption, the three flags are suggested, current and check: (true,
        // false, true) is the suggested row with a check, and (false, true, false) is the current
        // one.
        auto *hovSug = new FolderPickRow(u"회사 일"_s, true, false, true, {});
        b.add(u"FolderPickRow\nplain / suggested+check\ncurrent / check\nhovered suggested\nlong name"_s,
              box({new FolderPickRow(u"모아둔 일"_s, false, false, false, {}),
                   new FolderPickRow(u"회사 일"_s, true, false, true, {}),
                   new FolderPickRow(u"읽을 거리"_s, false, true, false, {}),
                   new FolderPickRow(u"집안일"_s, false, false, true, {}), hovSug,
                   new FolderPickRow(u"아주 긴 폴더 이름이 한 줄에 다 들어가지 않을 때 끝에서 잘립니다"_s, false, false, false, {})}));
        auto *hovLine = new FolderMenuLine(u"폴더 삭제"_s, u"trash"_s, {});
        b.add(u"FolderMenuLine\nplus / trash / hovered\nlong (middle cut)"_s,
              box({new FolderMenuLine(u"다른 폴더에서 가져오기"_s, u"plus"_s, {}),
                   new FolderMenuLine(u"폴더 삭제"_s, u"trash"_s, {}), hovLine,
                   new FolderMenuLine(u"아주 긴 제목이 한 줄에 다 들어가지 않으면 가운데가 줄어듭니다"_s, u"plus"_s, {})}));
        auto *hovIcon = new MenuIconLine(u"안 하기로 함"_s, {});
        b.add(u"MenuIconLine\nrest / hovered"_s, box({new MenuIconLine(u"안 하기로 함"_s, {}), hovIcon}));
        auto *faded = new QLabel(u"HoverOpacity 아래 글자"_s);
        faded->setFont(Font::sans(13));
        // A plain label has no hover look of its own. This must be attached before the enter event
        // is sent to the label below.
        HoverOpacity::attach(faded);
        b.add(u"HoverOpacity hovered"_s, faded);
        ctx.show(b.w, 460, 0);
        // Points near the top left corner are enough here, as they only have to fall inside the
        // row.
        hoverOn(hovSug, {5, 5});
        hoverOn(hovLine, {5, 5});
        hoverOn(hovIcon, {5, 5});
        hoverOn(faded, {2, 2});
        ctx.save(b.w, u"parts_menu_rows"_s);
    }
    {
        Board b;
        // The resting button gets its icon as a painter and the hovered one as a SidebarIcon
        // object, so both ways of supplying an icon are drawn side by side.
        auto *side = new IconButton(QSizeF(24, 24), u"패널 펼치기"_s, {}, SidebarIcon::painter());
        auto *sideH = new IconButton(QSizeF(24, 24), u"패널 펼치기"_s, {}, new SidebarIcon);
        b.add(u"IconButton 24 SidebarIcon\nrest / hovered"_s, [&] {
            auto *row = new QWidget;
            auto *l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(side);
            l->addWidget(sideH);
            return row;
        }());
        // The painter leaves its colour argument unnamed and uses dim1 throughout, so this icon
        // keeps its colour whatever the button passes in.
        auto *cap = new IconButton(QSizeF(28, 24), u"담아두기"_s, {}, [](QPainter &p, const QRectF &f, const QColor &) {
            // The collapsed chrome's own capture label: a dot and a bar in dim1.
            const qreal w = 6 + 2.5 + 9;
            // Centres dot, gap and bar as one group: 6 + 2.5 + 9 = 17.5, so x is 8.75 left of the
            // centre. In a frame 28 wide starting at 0 the dot starts at 5.25, and the bar runs
            // from 13.75 to 22.75.
            const qreal x = f.center().x() - w / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(T::dim1());
            p.drawEllipse(QRectF(x, f.center().y() - 3, 6, 6));
            p.fillPath(kit::Shapes::continuousRect(QRectF(x + 8.5, f.center().y() - 1.5, 9, 3), 2), T::dim1());
        });
        b.add(u"IconButton 28x24 (own colours)"_s, cap);
        b.add(u"ReviewPill 12"_s, new ReviewPill(12, {}));
        auto *rh = new ReviewPill(12, {});
        b.add(u"ReviewPill hovered"_s, rh);
        // There is no layout here, so the size is fixed and the two buttons are placed by hand,
        // the second at half of the 260 width. Both exist before the sheet is shown, so they
        // appear along with it.
        auto *fabs = new QWidget;
        fabs->setFixedSize(260, 120);
        auto *fab = new CaptureFab({}, fabs);
        fab->move(0, 0);
        auto *fabH = new CaptureFab({}, fabs);
        fabH->move(130, 0);
        b.add(u"CaptureFab rest / hovered"_s, fabs);
        ctx.show(b.w, 460, 0);
        hoverOn(sideH, {1, 1});
        hoverOn(rh, rh->rect().center());
        // Aims at the circle and not at the middle of the widget, so the point lands on the round
        // part even if the widget has spare room around it.
        hoverOn(fabH, fabH->circle().center().toPoint());
        ctx.save(b.w, u"parts_chrome"_s);
    }
    {
        Board b;
        // Builds one chip strip in a row of fixed width and returns the row together with its
        // second chip, so the caller can hover that chip after the sheet is shown.
        auto strip = [](bool many, bool hoverSecond) {
            auto *content = new QWidget;
            auto *l = new QHBoxLayout(content);
            l->setContentsMargins(2, 2, 2, 2);
            l->setSpacing(2);
            l->addWidget(new SegChip(u"전체"_s, 14, true, {}));
            auto *second = new SegChip(u"모아둔 일"_s, 5, false, {});
            l->addWidget(second);
            // Two names make the narrow strip. With many set there are seven, which with the two
            // chips above makes nine chips competing for the 520-pixel row.
            QStringList names{u"회사 일"_s, u"Reading"_s};
            if (many)
                names << u"집안일"_s << u"사이드 프로젝트"_s << u"건강"_s << u"여행 준비"_s << u"공부"_s;
            // The count on each of these chips is just the length of its name, which gives varied
            // numbers: "Reading" shows 7.
            for (const QString &n : names)
                l->addWidget(new SegChip(n, int(n.size()), false, {}));
            l->addWidget(new DotsH(false, {}, u"폴더 정리"_s));
            auto *scroll = new HugHScroll(content);
            auto *row = new QWidget;
            auto *rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(10);
            rl->addWidget(scroll);
            // The stretch takes the room the scroller leaves, so a narrow strip stays at its
            // content's width and the end mark sits at the far right.
            rl->addStretch(1);
            auto *end = new QLabel(u"⋯"_s);
            rl->addWidget(end);
            row->setFixedWidth(520);
            if (hoverSecond)
                QObject::connect(scroll, &HugHScroll::contentWidthChanged, second, [second] { hoverOn(second, {3, 3}); });
            // The strip's own wash, as the works list draws it.
            scroll->viewport()->setAutoFillBackground(false);
            // The wash is painted by the content while the viewport stays unfilled, so the tinted
            // area shows how wide the strip really is.
            content->setAutoFillBackground(true);
            QPalette p = content->palette();
            p.setColor(QPalette::Window, T::alpha(T::ink(), 0.05));
            content->setPalette(p);
            return std::pair{row, second};
        };
        // Only the narrow strip's second chip is hovered, so the wide call below keeps just the
        // row.
        auto [narrow, second] = strip(false, false);
        b.add(u"HugHScroll narrow\n(hugs; hovered 2nd chip)"_s, narrow, true);
        b.add(u"HugHScroll wide\n(takes the offer, scrolls)"_s, strip(true, false).first, true);
        auto *dotsOn = new DotsH(true, {}, u"폴더 정리"_s);
        b.add(u"DotsH active"_s, dotsOn);
        ctx.show(b.w, 720, 0);
        hoverOn(second, {3, 3});
        ctx.save(b.w, u"parts_chips"_s);
    }
    {
        Board b;
        auto *frame = new PopoverFrame(9);
        auto *inner = new QWidget;
        inner->setFixedWidth(220);
        auto *l = new QVBoxLayout(inner);
        l->setContentsMargins(6, 6, 6, 6);
        l->setSpacing(0);
        l->addWidget(new FolderMenuLine(u"다른 폴더에서 가져오기"_s, u"plus"_s, {}));
        l->addWidget(new FolderMenuLine(u"폴더 삭제"_s, u"trash"_s, {}));
        // Content goes in through cardLayout(), not straight onto the frame, so that it lands
        // inside the card the frame draws.
        frame->cardLayout()->addWidget(inner);
        b.add(u"popoverChrome r9"_s, frame);
        auto *m1 = new QLabel(u"개인"_s);
        microLabel(m1, T::dim1(), 10);
        b.add(u"microLabel dim1 10"_s, m1);
        auto *m2 = new QLabel(u"목요일 · 멤버 3"_s);
        microLabel(m2, T::accent(), 10);
        b.add(u"microLabel accent 10"_s, m2);
        auto *mono = new QLabel(u"3월 4일 수 0123456789"_s);
        mono->setFont(monoFont(11));
        b.add(u"monoFont 11"_s, mono);
        ctx.show(b.w, 460, 0);
        ctx.save(b.w, u"parts_popover_type"_s);
    }
    {
        // The clock is read once and shared by all cards and by WorkRow::value, so each age is
        // exact. The card made seven days ago is then precisely seven days old, not a few
        // milliseconds off.
        const QTimeZone tz = QTimeZone::systemTimeZone();
        const QDateTime now = QDateTime::currentDateTime();
        // Builds a card with a fresh id. An empty third argument means that it has never been
        // read.
        auto card = [&](QString text, QDateTime created, std::optional<QDateTime> read, QString note) {
            Card c;
            c.id = QUuid::createUuid();
            c.text = std::move(text);
            c.createdAt = created;
            c.lastReadAt = read;
            c.note = std::move(note);
            return c;
        };
        // Ages fall on both sides of a week: six and seven days without a read, and nine days with
        // a read ten minutes ago. The number closing each item is its hover, which is 1 for the
        // fourth row only.
        QList<RowSheet::Item> items{
            {WorkRow::value(card(u"주간 보고서 초안 쓰기"_s, now.addSecs(-1800), {}, {}), false, now, tz), 0},
            {WorkRow::value(card(u"디자인 리뷰 답장"_s, now.addDays(-9), now.addSecs(-600), u"- [x] 1차 의견 정리\n- [ ] 회신"_s), false, now, tz), 0},
            {WorkRow::value(card(u"지금 하는 카드"_s, now.addDays(-3), {}, u"1. 자료 모으기"_s), true, now, tz), 0},
            {WorkRow::value(card(u"지난주에 적어둔 것 (hovered)"_s, now.addDays(-6), {}, u"- 메모 첫 줄"_s), false, now, tz), 1},
            {WorkRow::value(card(u"일주일 넘게 손대지 않은 카드"_s, now.addDays(-7), {}, {}), false, now, tz), 0},
            {WorkRow::value(card(u"아주 긴 제목이 한 줄에 다 들어가지 않으면 잘리고 오른쪽 글자는 그대로 남습니다 long title that is cut"_s,
                                 now.addDays(-2), {}, u"평문 메모 plain memo line that is long enough to be cut at the end as well"_s),
                            false, now, tz),
             0},
        };
        auto *sheet = new RowSheet(items, 460);
        ctx.show(sheet, 460, sheet->height());
        ctx.save(sheet, u"parts_work_rows"_s);
        // This sheet is not in a Board and has no parent, so it is deleted by hand once saved.
        delete sheet;
    }
    {
        Board b;
        b.add(u"TeamSwitch 34 off"_s, new TeamSwitch(false, 34, {}));
        b.add(u"TeamSwitch 34 on"_s, new TeamSwitch(true, 34, {}));
        b.add(u"TeamSwitch 30 off"_s, new TeamSwitch(false, 30, {}));
        b.add(u"TeamSwitch 30 on"_s, new TeamSwitch(true, 30, {}));
        b.add(u"TeamPill 30"_s, new TeamPill(u"만들기"_s, true, 30, {}));
        b.add(u"TeamPill 30 off"_s, new TeamPill(u"만들기"_s, false, 30, {}));
        b.add(u"TeamPill 36"_s, new TeamPill(u"들어가기"_s, true, 36, {}));
        b.add(u"TeamPill 36 off"_s, new TeamPill(u"들어가기"_s, false, 36, {}));
        auto *rings = [] {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            // This ring is off but pinned at 0.4, like the fourth sample in the row, so those two
            // differ only in the on flag.
            h->addWidget(new RingSample(false, false, 0.4, true));
            for (qreal phase : {0.0, 0.15, 0.4, 0.7})
                h->addWidget(new RingSample(true, false, phase, true));
            return row;
        }();
        b.add(u"PulseRing off, mine 0/.15/.4/.7"_s, rings);
        auto *soft = [] {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            // The same phases as above, with soft on and the avatar drawn as someone else's.
            for (qreal phase : {0.0, 0.15, 0.4, 0.7})
                h->addWidget(new RingSample(true, true, phase, false));
            return row;
        }();
        b.add(u"PulseRing soft 0/.15/.4/.7"_s, soft);
        ctx.show(b.w, 460, 0);
        ctx.save(b.w, u"parts_team_widgets"_s);
    }
    {
        auto *win = new QWidget;
        win->setAutoFillBackground(true);
        QPalette p = win->palette();
        p.setColor(QPalette::Window, T::window());
        win->setPalette(p);
        auto *toast = new ToastView(win);
        // The window is shown before the message is set, so the toast already has a 600 by 320
        // parent to place itself in.
        ctx.show(win, 600, 320);
        toast->setMessage(u"‘회사 일’을 삭제하고 3장을 모아둔 일로 옮겼습니다."_s);
        QApplication::processEvents();
        ctx.save(win, u"parts_toast"_s);
        // The toast is a child of the window and goes with it.
        delete win;
    }
}
