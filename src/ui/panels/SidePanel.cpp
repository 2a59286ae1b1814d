/*
 * Shows the cards the store reports as stale in a column with a painted heading and footer, and
 * passes a keep or trash press on to the store. Store changes and ticker ticks mark m_refresh
 * dirty; refresh() then rebuilds m_rows and the list's items together, and painting, hit testing
 * and accessible links read those two. The intro is list row 0, so card i of m_rows is list row i
 * + 1. Drawing and clicks share the rectangles from buttonRect(). The shadow is a separate widget
 * outside the panel, which the panel places, fades and deletes.
 */
#include "ui/panels/SidePanel.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "model/Text.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/parts/WorkRow.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <cmath>
#include <utility>

namespace varno::panels {

namespace {

// refresh() adds these up into row heights and paintRow() walks down the same amounts, so both
// must change together. A card row is 14 + title + 10 + 18 + 15, which is 57 more than its title.
struct PanelStyle {
    static constexpr int headH = 46;
    static constexpr int side = 20;
    static constexpr int bodyTop = 18;
    static constexpr int introBelow = 6;
    static constexpr int emptyAbove = 14;
    static constexpr int rowTop = 14, rowBottom = 15, metaAbove = 10, metaH = 18;
    static constexpr qreal titleSpacing = 2.52;
    static constexpr int footTop = 15;
    static constexpr int buttonGap = 14;
};

// The column casts its shadow 14 to the left.
const kit::Shapes::Shadow kColumnShadow{QColor(0x1E, 0x1A, 0x14, 26), 17, QPointF(-14, 0)};

// The overlay layer masks its items to their own rectangles, so the shadow left of the panel
// is painted by a sibling under the layer: above the panes, below anything stacked over the
// panel, and taking no clicks.
class ColumnShadow final : public QWidget
{
public:
    explicit ColumnShadow(QWidget *host) : QWidget(host)
    {
        setObjectName(QStringLiteral("sidePanelShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    // The panel rectangle is in the host's coordinates. The widget covers just the strip that ends
    // at the panel's left edge: with a reach of 50 and a panel at x 600 it spans 550 to 599.
    void set(const QRect &panel, qreal opacity)
    {
        const int reach = int(std::ceil(kit::Shapes::shadowReach(kColumnShadow))) + 1;
        m_panel = panel;
        m_opacity = opacity;
        setGeometry(panel.left() - reach, panel.top(), reach, panel.height());
        // During a fade the geometry stays the same and only the opacity changes, so the repaint
        // has to be asked for.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Moves the origin to the host's, so m_panel can be used as it is; the widget's own bounds
        // cut off whatever falls outside the strip.
        p.translate(-pos());
        p.setOpacity(m_opacity);
        kit::Shapes::paintShadow(p, QRectF(m_panel), 0, kColumnShadow);
    }

private:
    QRect m_panel;
    qreal m_opacity = 1;
};

// The painted words and the accessible words come from the same constants, so they cannot drift
// apart. kIntro is also measured to get its row's height.
const QString kIntro = QStringLiteral("일주일 넘게 그대로 둔 일이에요. 아직 할 일이면 남기고, 이제 필요 없으면 휴지통에 넣어 주세요.");
const QString kEmpty = QStringLiteral("일주일 넘게 둔 일이 없어요.");
const QString kFoot = QStringLiteral("남기면 오늘부터 다시 7일을 셉니다.");
const QString kHeading = QStringLiteral("7일 넘은 일");

QFont titleFont()
{
    QFont f = Font::sans(14);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
    return f;
}

// Measures the wrapped text in a box of practically unlimited height, rounds that to whole lines
// and rebuilds the height from the count. With a line spacing of 20 and 2.52 extra, a measured
// height of 39 gives 2 lines and ceil(40 + 5.04) = 46. Empty text still counts as one line.
int wrapHeight(const QFont &f, const QString &text, int width, qreal spacing)
{
    const QFontMetricsF fm(f);
    const QRectF b = fm.boundingRect(QRectF(0, 0, qMax(1, width), 1e6), Qt::TextWordWrap, text);
    const int lines = qMax(1, int(std::lround(b.height() / fm.lineSpacing())));
    return int(std::ceil(lines * fm.lineSpacing() + lines * spacing));
}

} // namespace

QList<Store::StaleCard> reviewRows(const Store &store)
{
    // A now item without a cardID removes nothing from this list.
    QList<Store::StaleCard> rows = store.staleCards();
    // The card being worked on is not stale: offering its trash would drop the running item.
    if (const std::optional<NowItem> &now = store.s().now; now && now->cardID) {
        const QUuid id = *now->cardID;
        rows.removeIf([&](const Store::StaleCard &c) { return c.card.id == id; });
    }
    return rows;
}

// The uncut line, used for the accessible text; the painted one goes through metaShown().
QString reviewMeta(const QString &folder, const Card &card, const QDateTime &now)
{
    return reviewMetaLine(folder, card, now).text();
}

kit::PlainText::NamedLine reviewMetaLine(const QString &folder, const Card &card, const QDateTime &now)
{
    QString t = QStringLiteral(" · ") + parts::WorkRow::ageText(card, now);
    // A note of nothing but spaces and newlines counts as no note.
    if (!Text::trimSpacesAndNewlines(card.note).isEmpty())
        t += QStringLiteral(" · 메모 있음");
    return {QString(), folder, t};
}

// The list is built before m_refresh because the refresh handler fills it, and the closing
// refresh() gives the view its rows before the first paint. The callbacks set here read m_rows
// when they are called, so they follow later refreshes.
SidePanelView::SidePanelView(parts::ScreenEnv env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("sidePanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The painted heading names the panel for a screen reader, the painted footer describes it.
    setAccessibleName(kHeading);
    setAccessibleDescription(kFoot);
    // The painted title and footer, read in their places: the title as the column's heading
    // (first), the footer as its last line.
    m_heading = new QWidget(this);
    m_heading->setObjectName(QStringLiteral("reviewHeading"));
    m_heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::setAccessible(m_heading, kit::AccessibleControl{QAccessible::Heading, [] { return kHeading; }, {}, {}});
    // Closing only clears the panel in the UI state; this view neither hides nor deletes itself.
    m_close = new theme::HoverText(QStringLiteral("닫기"), 12, T::dim1(), T::ink(), QFont::Normal, false, false,
                                   [this] { m_env.ui->setPanel(std::nullopt); }, this);
    m_close->setObjectName(QStringLiteral("sidePanelClose"));
    m_list = new kit::PaintedList(this);
    m_list->setObjectName(QStringLiteral("reviewRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // Without tracking, move events would come only while a button is held, and the links would
    // not change colour under the pointer.
    m_list->viewport()->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    // The intro is a paragraph, a card a list item whose only presses are its two links.
    m_list->accessibleRole = [](const kit::PaintedRow &r) {
        return r.kind == 1 ? QAccessible::ListItem : r.kind == 0 ? QAccessible::Paragraph : QAccessible::StaticText;
    };
    // A card row's key is its id without braces, the form refresh() writes; another form would
    // match no card. The age is worked out at the moment of the call. The bottom spacer has no
    // text.
    m_list->accessibleText = [this](const kit::PaintedRow &r) -> QString {
        for (const Store::StaleCard &c : std::as_const(m_rows))
            if (c.card.id.toString(QUuid::WithoutBraces) == r.key)
                return c.card.text + QLatin1Char(' ') + reviewMeta(c.folder, c.card, Clock::now());
        return r.key == QStringLiteral("intro") ? kIntro : r.key == QStringLiteral("empty") ? kEmpty : QString();
    };
    // Gives links to card rows alone, at the same rectangles that are painted and clicked. A key
    // that is no longer in the list gives none.
    m_list->accessibleLinks = [this](const kit::PaintedRow &r, const QRect &) {
        std::vector<kit::AccessibleItem> links;
        const int i = m_list->indexOf(r.key);
        if (r.kind != 1 || i < 0)
            return links;
        const QUuid id = QUuid::fromString(r.key);
        // A link's action may be held longer than the view lives, so it checks a guarded pointer
        // first. It carries the card's id instead of the row index, because a refresh can shift
        // the rows.
        QPointer<SidePanelView> self(this);
        links.push_back(kit::accessibleLink(QStringLiteral("남기기"), buttonRect(i, false), [self, id] {
            if (self)
                self->m_env.store->keep(id);
        }));
        links.push_back(kit::accessibleLink(QStringLiteral("휴지통"), buttonRect(i, true), [self, id] {
            if (self)
                self->m_env.store->trashWithUndo(id);
        }));
        return links;
    };
    m_foot = new QWidget(this);
    m_foot->setObjectName(QStringLiteral("reviewFoot"));
    m_foot->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::setAccessibleText(m_foot, [] { return kFoot; });
    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    // m_refresh is the receiver of the store's and the ticker's signals, so both connections end
    // with it. If the environment brings no ticker, the shared one is used.
    connect(m_env.store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    // A card turns stale at midnight without any store change.
    connect(m_env.ticker ? m_env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, m_refresh,
            &kit::Refresh::markDirty);
    refresh();
}

// The shadow is a child of the layer's parent, so Qt does not delete it along with the panel. If
// that parent went first, the guarded pointer is null and the delete does nothing.
SidePanelView::~SidePanelView()
{
    delete m_shadow.data();
}

// Works out the shadow's place, opacity and visibility afresh on each call, so it can be called
// after any change. It needs an overlay layer as parent and a widget around that layer to host the
// shadow; otherwise, or while the panel is not visible, the shadow is hidden.
void SidePanelView::placeShadow()
{
    if (m_placingShadow)
        return;
    // Moving and restacking widgets sends events that can lead back here. A nested call returns at
    // once, and the rollback resets the flag on each way out.
    const QScopedValueRollback<bool> once(m_placingShadow, true);
    auto *overlay = qobject_cast<kit::OverlayLayer *>(parentWidget());
    if (!overlay || !overlay->parentWidget() || !isVisible()) {
        if (m_shadow)
            m_shadow->hide();
        return;
    }
    // Built on first use. The filter on the layer goes in at the same time, so that eventFilter()
    // hears when the layer moves or is restacked.
    if (!m_shadow) {
        m_shadow = new ColumnShadow(overlay->parentWidget());
        overlay->installEventFilter(this);
    }
    // A fade runs through an opacity effect; the shadow fades with it.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // m_fade remembers the effect already followed, so repeated calls do not pile up connections;
    // a new effect gets its own.
    if (fade && fade != m_fade) {
        m_fade = fade;
        connect(fade, &QGraphicsOpacityEffect::opacityChanged, this, [this] { placeShadow(); });
    }
    // mapTo() needs an ancestor of the panel, and the host is one: it holds the layer, which holds
    // the panel.
    const QRect panel(mapTo(m_shadow->parentWidget(), QPoint(0, 0)), size());
    static_cast<ColumnShadow *>(m_shadow.data())->set(panel, fade ? fade->opacity() : 1.0);
    // stackUnder() works only between siblings, which is why the shadow is created in the layer's
    // parent.
    m_shadow->stackUnder(overlay);
    m_shadow->show();
}

// Qt already counts the panel as visible when this event arrives, so placeShadow() gets past its
// visibility test.
void SidePanelView::showEvent(QShowEvent *)
{
    placeShadow();
}

// The shadow is not a child of the panel, so it would stay on screen if it were not hidden here.
void SidePanelView::hideEvent(QHideEvent *)
{
    if (m_shadow)
        m_shadow->hide();
}

void SidePanelView::moveEvent(QMoveEvent *)
{
    placeShadow();
}

void SidePanelView::refreshNow()
{
    m_refresh->flush();
}

// Caches the wrapped height, because paintRow() asks for it on each repaint and a mouse move over
// the list causes one. The key joins width and text, such as "296|" and the title, where 296 is
// 336 - 2 * 20; an edited title is therefore measured anew.
int SidePanelView::titleHeight(const QString &text) const
{
    const int w = panelWidth - 2 * PanelStyle::side;
    const QString key = QString::number(w) + QLatin1Char('|') + text;
    auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd())
        return *it;
    const int h = wrapHeight(titleFont(), text, w, PanelStyle::titleSpacing);
    const_cast<SidePanelView *>(this)->m_heights.insert(key, h);
    return h;
}

// Row kinds are 0 for the intro, 1 for a card, 2 for the empty line and 3 for the bottom spacer.
// Cards must follow the intro directly and in the order of m_rows, since paintRow() and
// eventFilter() subtract 1 from the list index to find the card.
void SidePanelView::refresh()
{
    m_rows = reviewRows(*m_env.store);
    const int w = panelWidth - 2 * PanelStyle::side;
    std::vector<kit::PaintedRow> rows;
    rows.push_back(kit::PaintedRow{QStringLiteral("intro"), 0,
                                   PanelStyle::bodyTop + wrapHeight(Font::sans(12), kIntro, w, 0) + PanelStyle::introBelow,
                                   false});
    for (const Store::StaleCard &c : std::as_const(m_rows)) {
        const int h = PanelStyle::rowTop + titleHeight(c.card.text) + PanelStyle::metaAbove + PanelStyle::metaH
                      + PanelStyle::rowBottom;
        // Not selectable: a click on a row does nothing, only its links act.
        rows.push_back(kit::PaintedRow{c.card.id.toString(QUuid::WithoutBraces), 1, h, false});
    }
    // The empty line takes index 1, where the first card would be. A click on it gives card index
    // 0, which the test against the empty m_rows rejects.
    if (m_rows.isEmpty())
        rows.push_back(kit::PaintedRow{QStringLiteral("empty"), 2,
                                       PanelStyle::emptyAbove + int(std::ceil(QFontMetricsF(Font::sans(13)).height())), false});
    // Leaves 20 free after the last row; paintRow() draws nothing for this kind.
    rows.push_back(kit::PaintedRow{QStringLiteral("bottom"), 3, PanelStyle::side, false});
    m_list->setItems(std::move(rows));
    // Ages and their colour depend on the clock, so the rows are repainted even when the cards are
    // the same as before.
    m_list->viewport()->update();
}

// Works up from the row's lower edge, in viewport coordinates. QRect::bottom() is the last pixel
// inside, hence the + 1. A row at y 100 with a title of 25 is 82 high, so y = 182 - 15 - 18 = 149,
// just where 100 + 14 + 25 + 10 ends.
QRect SidePanelView::buttonRect(int index, bool trash) const
{
    const QRect r = m_list->rowRect(index);
    const int y = r.bottom() + 1 - PanelStyle::rowBottom - PanelStyle::metaH;
    const QFontMetricsF fm(Font::sans(12));
    const int tw = int(std::ceil(fm.horizontalAdvance(QStringLiteral("휴지통"))));
    const int kw = int(std::ceil(fm.horizontalAdvance(QStringLiteral("남기기"))));
    // The trash link ends at x 316, and the keep link ends 14 before it starts. If both words are
    // 32 wide, trash starts at 284 and keep at 238.
    const QRect t(panelWidth - PanelStyle::side - tw, y, tw, PanelStyle::metaH);
    if (trash)
        return t;
    return QRect(t.left() - PanelStyle::buttonGap - kw, y, kw, PanelStyle::metaH);
}

// Takes the room the links leave on their line. With the keep link at x 238 the width is 238 - 14
// - 20 = 204.
QRectF SidePanelView::metaRect(int index) const
{
    const QRect keep = buttonRect(index, false);
    return QRectF(PanelStyle::side, keep.top(), keep.left() - PanelStyle::buttonGap - PanelStyle::side, keep.height());
}

// The width follows from the panel's width and the two link words alone, so row 0 can answer for
// each row.
QString SidePanelView::metaShown(const Store::StaleCard &row, const QDateTime &now) const
{
    // A long folder name gives way before the age the review is about.
    return kit::PlainText::elideName(reviewMetaLine(row.folder, row.card, now), QFontMetricsF(parts::monoFont(10)),
                                     metaRect(0).width());
}

// An id that is not listed gives an empty string.
QString SidePanelView::metaShown(const QUuid &id) const
{
    for (const Store::StaleCard &c : m_rows)
        if (c.card.id == id)
            return metaShown(c, Clock::now());
    return QString();
}

// A card that is not listed gives a null rectangle, which contains no point.
QRect SidePanelView::keepRect(const QUuid &id) const
{
    const int i = m_list->indexOf(id.toString(QUuid::WithoutBraces));
    return i < 0 ? QRect() : buttonRect(i, false);
}

QRect SidePanelView::trashRect(const QUuid &id) const
{
    const int i = m_list->indexOf(id.toString(QUuid::WithoutBraces));
    return i < 0 ? QRect() : buttonRect(i, true);
}

void SidePanelView::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = c.rect;
    const QRectF col(PanelStyle::side, r.top(), panelWidth - 2 * PanelStyle::side, r.height());
    if (c.row.kind == 0) {
        p.setFont(Font::sans(12));
        p.setPen(T::sub());
        p.drawText(col.adjusted(0, PanelStyle::bodyTop, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, kIntro);
        return;
    }
    if (c.row.kind == 2) {
        p.setFont(Font::sans(13));
        p.setPen(T::dim2());
        p.drawText(col.adjusted(0, PanelStyle::emptyAbove, 0, 0), Qt::AlignLeft | Qt::AlignTop, kEmpty);
        return;
    }
    if (c.row.kind != 1)
        return;
    // Turns the list index into an index of m_rows by leaving out the intro.
    const int i = c.index - 1;
    if (i < 0 || i >= m_rows.size())
        return;
    const Store::StaleCard &row = m_rows.at(i);
    // The hairline separates cards, so the first one goes without.
    if (i >= 1)
        p.fillRect(QRectF(col.left(), col.top(), col.width(), 0.5), parts::inkAt(0.14));
    const int th = titleHeight(row.card.text);
    p.setFont(titleFont());
    p.setPen(T::ink());
    // Half of one line's extra spacing goes above the text: in a row at y 100 the title is drawn
    // from 100 + 14 + 1.26 = 115.26.
    p.drawText(QRectF(col.left(), col.top() + PanelStyle::rowTop + PanelStyle::titleSpacing / 2, col.width(), th),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row.card.text);
    // One clock reading serves both the age text and its colour, so midnight cannot fall between
    // them.
    const QDateTime now = Clock::now();
    const QRect keep = buttonRect(c.index, false), trash = buttonRect(c.index, true);
    const bool old = parts::WorkRow::stale(row.card, now);
    p.setFont(parts::monoFont(10));
    p.setPen(old ? T::accent() : T::dim3());
    p.drawText(metaRect(c.index), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, metaShown(row, now));
    const QFontMetricsF fm(Font::sans(12));
    p.setFont(Font::sans(12));
    const bool keepHover = keep.contains(m_mouse);
    p.setPen(keepHover ? T::sub() : T::ink());
    // drawText() with a point expects the baseline. For a link at y 149, 18 high, a font 14 high
    // with an ascent of 11 gives 149 + 2 + 11 = 162, and the underline lies at 165.
    const qreal base = keep.top() + (keep.height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(keep.left(), base), QStringLiteral("남기기"));
    p.fillRect(QRectF(keep.left(), base + 3, keep.width(), 1), keepHover ? T::sub() : parts::inkAt(0.3));
    p.setPen(trash.contains(m_mouse) ? T::ink() : T::dim1());
    p.drawText(QPointF(trash.left(), base), QStringLiteral("휴지통"));
}

// Paints what lies around the list: background, left hairline, heading and footer. The list's
// viewport does not fill itself, so this background shows behind the rows.
void SidePanelView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), T::side());
    p.fillRect(QRectF(0, 0, 0.5, height()), parts::inkAt(0.14));
    QFont tf = Font::sans(13, QFont::DemiBold);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, -0.13);
    p.setFont(tf);
    p.setPen(T::ink());
    p.drawText(QRectF(PanelStyle::side, 0, width() - 2 * PanelStyle::side, PanelStyle::headH), Qt::AlignLeft | Qt::AlignVCenter,
               kHeading);
    p.fillRect(QRectF(0, PanelStyle::headH - 0.5, width(), 0.5), parts::inkAt(0.12));
    // Must stay the same sum as in resizeEvent(), or the footer's line and the list's lower edge
    // part. With a font height of 13 it is 48, so in a panel 600 high the footer starts at 552 and
    // the list fills 46 to 552.
    const int footH = PanelStyle::footTop + int(std::ceil(QFontMetricsF(Font::sans(11)).height())) + PanelStyle::side;
    const qreal fy = height() - footH;
    p.fillRect(QRectF(0, fy, width(), 0.5), parts::inkAt(0.12));
    p.setFont(Font::sans(11));
    p.setPen(T::dim2());
    p.drawText(QRectF(PanelStyle::side, fy + PanelStyle::footTop, width() - 2 * PanelStyle::side, footH), Qt::AlignLeft | Qt::AlignTop,
               kFoot);
}

void SidePanelView::resizeEvent(QResizeEvent *)
{
    const int footH = PanelStyle::footTop + int(std::ceil(QFontMetricsF(Font::sans(11)).height())) + PanelStyle::side;
    const QSize ch = m_close->sizeHint();
    m_close->setGeometry(width() - PanelStyle::side - ch.width(), (PanelStyle::headH - ch.height()) / 2, ch.width(), ch.height());
    // A panel shorter than its heading and footer gives the list a height of 0 instead of a
    // negative one.
    m_list->setGeometry(0, PanelStyle::headH, width(), qMax(0, height() - PanelStyle::headH - footH));
    // Reads the close button's new x, so it has to come after that button is placed; the heading
    // then ends where the button begins.
    m_heading->setGeometry(PanelStyle::side, 0, m_close->x() - PanelStyle::side, PanelStyle::headH);
    m_foot->setGeometry(PanelStyle::side, height() - footH, width() - 2 * PanelStyle::side, footH);
    placeShadow();
}

// Watches the overlay layer for the shadow and the list's viewport for hover and clicks. It only
// listens: the events still reach their widgets.
bool SidePanelView::eventFilter(QObject *o, QEvent *e)
{
    // The layer lifts itself over its siblings now and then; the shadow goes back under it.
    if (o == parentWidget() && (e->type() == QEvent::ZOrderChange || e->type() == QEvent::Move)) {
        placeShadow();
        return false;
    }
    if (o == m_list->viewport()) {
        if (e->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(e);
            m_mouse = me->position().toPoint();
            m_list->viewport()->update();
        } else if (e->type() == QEvent::Leave) {
            // An x of -1 lies left of both links, so neither stays in its hover colour.
            m_mouse = QPoint(-1, -1);
            m_list->viewport()->update();
        } else if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
                   && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            // Either button of a row takes it out of the list, and the next one slides up under
            // the pointer: one press per gesture.
            m_pressActs = kit::pressActs(static_cast<QMouseEvent *>(e));
        } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton
                   && std::exchange(m_pressActs, false)) {
            // The exchange in the condition has already cleared the flag, so another release does
            // nothing until a new press sets it.
            auto *me = static_cast<QMouseEvent *>(e);
            const QPoint pos = me->position().toPoint();
            const int i = m_list->rowAt(pos.y()) - 1;
            if (i >= 0 && i < m_rows.size()) {
                // A copy of the id, because the store call may bring on a refresh that replaces
                // m_rows.
                const QUuid id = m_rows.at(i).card.id;
                const bool keep = buttonRect(i + 1, false).contains(pos), trash = buttonRect(i + 1, true).contains(pos);
                if (keep || trash) {
                    if (keep)
                        m_env.store->keep(id);
                    else
                        m_env.store->trashWithUndo(id);
                }
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// With a null parent the caller owns the view.
QWidget *makeSidePanel(parts::ScreenEnv &env, QWidget *parent)
{
    return new SidePanelView(env, parent);
}

} // namespace varno::panels
