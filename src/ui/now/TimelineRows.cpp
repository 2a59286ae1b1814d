/*
 * Shows the timeline's rows in two ways. PastList paints dividers and entries from a vector of
 * PastRow, and each painted row carries its index into that vector; the same rectangle helpers
 * serve painting, pointer tests and screen readers, so a link is pressed where it is drawn. NowRow
 * holds real child widgets and positions them itself in place(), driven by the progress m_t: at 0
 * the full row shows, at 1 the memo and actions have shrunk away. Item, progress and size changes
 * all end in place(), whose sums must match those of heightForWidth().
 */
#include "ui/now/TimelineRows.h"
#include "ui/kit/PressHeld.h"
#include "store/NowActs.h"

#include "model/Dates.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PointerRest.h"
#include "ui/doc/DocModel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <cmath>
#include <optional>
#include <utility>

namespace varno::now {

namespace {
constexpr struct {
    int rowPad = 10;
    qreal title = 14, time = 11, state = 11, undo = 11;
    qreal dividerLabel = 10;
    int dividerH = 22;
    qreal faded = 0.55;
    int dotTop = 14;
    qreal dot = 7;
    // The now row.
    int nowTimeTop = 34, nowContentTop = 28, labelH = 18, titleGap = 8;
    int memoTop = 14, memoMax = 60, actionsTop = 24, actionsMax = 40, actionsGap = 16, actionsLineGap = 6;
    qreal dotCentre = 41.5;
} kStyle;

const QString kUndo = QStringLiteral("되돌리기");
const QString kTip = QStringLiteral("누르면 적어둔 것을 봅니다");

QFont timeFont(QFont::Weight w = QFont::Normal)
{
    return parts::monoFont(kStyle.time, w);
}
} // namespace

// ---- past entries

namespace {
// Where the links of a row lie, from the row's rectangle.
QRect undoIn(const QRect &row)
{
    // The link is as wide as its text and ends at the row's right edge, but takes the whole row
    // height, which gives a target taller than the letters. In a row 600 wide, text of 43.2 gives
    // x = 600 - 44 = 556.
    const QFontMetricsF fm(Font::sans(kStyle.undo));
    const int w = int(std::ceil(fm.horizontalAdvance(kUndo)));
    return QRect(row.x() + row.width() - w, row.y(), w, row.height());
}

QRect toggleIn(const QRect &row, const QString &toggle)
{
    const QFontMetricsF fm(Font::sans(11.5));
    // After the text come a gap of 4 and the caret's 9; paintRow() takes the same 13 off again to
    // find the text's part.
    const int w = int(std::ceil(fm.horizontalAdvance(toggle))) + 4 + 9;
    return QRect(row.x() + row.width() - w, row.y(), w, row.height());
}

constexpr int kGap = 12; // between yesterday's rows and the "오늘" divider
} // namespace

PastList::PastList(QWidget *parent) : kit::PaintedList(parent)
{
    setObjectName(QStringLiteral("pastList"));
    setAccessibleName(QStringLiteral("오늘"));
    // Rows are pressed by pointer and screen reader; the keyboard goes past them as before.
    setFocusPolicy(Qt::NoFocus);
    setFitContent(true);
    // The vertical size is fixed to sizeHint(), which is the content's height, so a layout neither
    // stretches nor squeezes the list. setRows() has to call updateGeometry() for that to follow
    // new rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The page behind shows through, as under the rest of the column.
    viewport()->setAutoFillBackground(false);
    setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    accessibleText = [this](const kit::PaintedRow &pr) -> QString {
        const PastRow *r = rowOf(pr.data);
        if (!r || r->kind == PastRow::Kind::gap)
            return QString();
        if (r->kind == PastRow::Kind::yesterdayDivider)
            return QStringLiteral("어제 ") + m_yest.date;
        if (r->kind == PastRow::Kind::todayDivider)
            return QStringLiteral("오늘");
        // An entry is read as time, title and, when paused, its state, for example "14:05 title
        // 중단".
        return Dates::string(r->item.endedAt, QStringLiteral("HH:mm"), false) + QLatin1Char(' ')
            + parts::flattened(r->item.title) + (r->item.state == HistoryState::paused ? QStringLiteral(" 중단") : QString());
    };
    accessibleDescription = [this](const kit::PaintedRow &pr) {
        const PastRow *r = rowOf(pr.data);
        return r && r->kind == PastRow::Kind::entry ? kTip : QString();
    };
    accessibleLinks = [this](const kit::PaintedRow &pr, const QRect &rect) { return links(pr, rect); };
    connect(this, &kit::PaintedList::clicked, this, [this](const QString &key) {
        // A press opens the entry; the list keeps no selection of its own.
        setSelectedKey(QString());
        if (const PastRow *r = entry(key); r && onOpen)
            onOpen(r->item);
    });
}

int PastList::entryHeight()
{
    // Padding above and below plus the title's line rounded up: a line of 20.3 gives 20 + 21 = 41.
    return 2 * kStyle.rowPad + int(std::ceil(parts::naturalLine(kStyle.title)));
}

int PastList::dividerHeight()
{
    return kStyle.dividerH;
}

void PastList::setRows(const std::vector<PastRow> &rows, const Yesterday &fold)
{
    // Rows and fold are compared by value, so a refresh that changes nothing shown here does not
    // reset the items.
    if (rows == m_rows && fold == m_yest)
        return;
    m_rows = rows;
    m_yest = fold;
    std::vector<kit::PaintedRow> items;
    items.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const PastRow &r = m_rows[i];
        kit::PaintedRow pr;
        pr.key = r.key();
        pr.kind = int(r.kind);
        // The index ties the painted row to m_rows, and rowOf() reads it back. It holds because
        // the vector and the items are replaced together in this method and nowhere else.
        pr.data = int(i);
        // Entries alone can be selected; the hand cursor and the tooltip go by this flag too.
        pr.selectable = r.kind == PastRow::Kind::entry;
        pr.height = r.kind == PastRow::Kind::entry ? entryHeight() : r.kind == PastRow::Kind::gap ? kGap : dividerHeight();
        items.push_back(std::move(pr));
    }
    // m_rows and m_yest are already the new ones here, so anything that asks for a row's text or
    // height from now on finds matching data.
    setItems(std::move(items));
    updateGeometry();
}

const PastRow *PastList::rowOf(int index) const
{
    return index >= 0 && index < int(m_rows.size()) ? &m_rows[size_t(index)] : nullptr;
}

// An entry by key, looked up when pressed: the rows may have changed in between.
const PastRow *PastList::entry(const QString &key) const
{
    const int i = indexOf(key);
    // A key that is gone, or that belongs to a divider or gap, gives null, so callers need one
    // check before they act.
    const PastRow *r = i < 0 ? nullptr : rowOf(row(i).data);
    return r && r->kind == PastRow::Kind::entry ? r : nullptr;
}

// The links a screen reader finds in a row: the fold's toggle on yesterday's divider, an entry's
// "되돌리기".
std::vector<kit::AccessibleItem> PastList::links(const kit::PaintedRow &pr, const QRect &rect) const
{
    std::vector<kit::AccessibleItem> out;
    const PastRow *r = rowOf(pr.data);
    if (!r)
        return out;
    // A screen reader may keep an action longer than the list lives, so the actions hold a guarded
    // pointer. The cast is needed because this method is const while the action calls back through
    // the list.
    QPointer<PastList> self(const_cast<PastList *>(this));
    if (r->kind == PastRow::Kind::yesterdayDivider && !m_yest.toggle.isEmpty()) {
        kit::AccessibleItem toggle = kit::accessibleLink(m_yest.toggle, toggleIn(rect, m_yest.toggle), [self] {
            if (self && self->onToggle)
                self->onToggle();
        }, QAccessible::Button);
        toggle.state.expandable = true;
        // The fold counts as open when no entry of yesterday is hidden; one hidden entry is enough
        // for collapsed.
        toggle.state.expanded = m_yest.hidden == 0;
        toggle.state.collapsed = m_yest.hidden > 0;
        out.push_back(std::move(toggle));
    } else if (r->kind == PastRow::Kind::entry && r->undo) {
        // The key is kept instead of the index or the row's address, which a later setRows() can
        // make stale. The press looks the entry up again and does nothing if it has left.
        const QString key = pr.key;
        out.push_back(kit::accessibleLink(kUndo, undoIn(rect), [self, key] {
            if (!self)
                return;
            if (const PastRow *row = self->entry(key); row && self->onUndo)
                self->onUndo(row->item);
        }));
    }
    return out;
}

QSize PastList::sizeHint() const
{
    return QSize(400, contentHeight());
}

QSize PastList::minimumSizeHint() const
{
    // No minimum width, so the column can get narrower than the hint's 400; the titles are elided
    // to fit.
    return QSize(0, contentHeight());
}

QRect PastList::entryRect(const QUuid &id) const
{
    const QString key = PastRow::entryKey(id);
    return entry(key) ? rowRect(indexOf(key)) : QRect();
}

QRect PastList::undoRect(const QUuid &id) const
{
    const QString key = PastRow::entryKey(id);
    const PastRow *r = entry(key);
    return r && r->undo ? undoIn(rowRect(indexOf(key))) : QRect();
}

QRect PastList::toggleRect() const
{
    // timelineValue() puts yesterday's divider before all other rows, so looking at the first row
    // is enough and the toggle lies in row 0. Without that divider or without toggle text there is
    // no rectangle, and no point can hit it.
    if (m_yest.toggle.isEmpty() || m_rows.empty() || m_rows.front().kind != PastRow::Kind::yesterdayDivider)
        return {};
    return toggleIn(rowRect(0), m_yest.toggle);
}

void PastList::paintRow(const kit::RowContext &c) const
{
    const PastRow *rp = rowOf(c.row.data);
    if (!rp || rp->kind == PastRow::Kind::gap)
        return;
    const PastRow &r = *rp;
    QPainter &p = *c.painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(c.rect);
    const qreal x0 = row.left();
    if (r.kind != PastRow::Kind::entry) {
        const bool yest = r.kind == PastRow::Kind::yesterdayDivider;
        const QFont label = parts::tracked(parts::monoFont(kStyle.dividerLabel), 1);
        p.setFont(label);
        p.setPen(yest ? T::dim3() : T::accent());
        p.drawText(QRectF(x0, row.top(), Grid::time, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                   yest ? QStringLiteral("어제") : QStringLiteral("오늘"));
        // `right` moves left as parts are placed, and the line fills what remains. With the
        // toggle's left edge at 560 it becomes 546; a date 40 wide starts at 506, and `right`
        // drops to 492, which leaves 14 between line and date.
        qreal right = row.right() + 1;
        if (yest) {
            if (!m_yest.toggle.isEmpty()) {
                const QRect t = toggleIn(c.rect, m_yest.toggle);
                const bool over = t.contains(m_mouse);
                const QColor col = over ? T::ink() : T::dim1();
                p.setFont(Font::sans(11.5));
                p.setPen(col);
                p.drawText(QRectF(t.left(), row.top(), t.width() - 13, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           m_yest.toggle);
                const QRectF caret(t.right() - 9, row.center().y() - 3, 9, 6);
                p.save();
                // The caret points up only when the text is exactly this word, so the word has to
                // match the one the fold's toggle is given.
                if (m_yest.toggle == QStringLiteral("접기")) {
                    p.translate(caret.center());
                    p.rotate(180);
                    p.translate(-caret.center());
                }
                theme::Icons::paintCaretDown(p, caret, col, 1.4);
                p.restore();
                right = t.left() - 14;
            }
            const QFont dateFont = Font::sans(11);
            const qreal dw = QFontMetricsF(dateFont).horizontalAdvance(m_yest.date);
            p.setFont(dateFont);
            p.setPen(T::dim3());
            p.drawText(QRectF(right - dw, row.top(), dw + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, m_yest.date);
            right -= dw + 14;
        }
        const QColor line = yest ? parts::inkAt(0.08) : parts::accentWash(0.25);
        // The line starts at the content column. In a very narrow row the parts on the right can
        // pass that point, and the width is then held at 0.
        p.fillRect(QRectF(x0 + Grid::content, row.center().y() - 0.25, qMax<qreal>(0, right - x0 - Grid::content), 0.5), line);
        return;
    }
    const QFont time = timeFont();
    const QFontMetricsF timeFm(time);
    const QFont title = Font::sans(kStyle.title);
    const QFontMetricsF titleFm(title);
    // Set before the first stroke, so that time, rail, dot, title and link all fade alike.
    if (r.faded)
        p.setOpacity(kStyle.faded);
    const bool done = r.item.state == HistoryState::done;
    // One baseline serves the time, title, link and state, though their fonts differ in size. It
    // comes from the title centred in its natural line: with a top of 0, a line of 20, a font
    // height of 18 and an ascent of 14 it is 10 + 1 + 14 = 25.
    const qreal base = row.top() + kStyle.rowPad + (parts::naturalLine(kStyle.title) - titleFm.height()) / 2 + titleFm.ascent();
    p.setFont(time);
    p.setPen(T::dim2());
    const QString hm = Dates::string(r.item.endedAt, QStringLiteral("HH:mm"), false);
    p.drawText(QPointF(x0 + Grid::time - timeFm.horizontalAdvance(hm), base), hm);
    parts::Rail::paint(p, QRectF(x0 + Grid::time + Grid::gap, row.top(), Grid::rail, row.height()), 0);
    const QRectF dot(x0 + Grid::railCentre - kStyle.dot / 2, row.top() + kStyle.dotTop, kStyle.dot, kStyle.dot);
    p.setPen(Qt::NoPen);
    if (done) {
        p.setBrush(T::dim5());
        p.drawEllipse(dot);
    } else {
        // The fill in the window's colour hides the rail inside the ring.
        p.setBrush(T::window());
        p.drawEllipse(dot);
        p.setPen(QPen(parts::inkAt(0.3), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    qreal right = row.right() + 1;
    if (r.undo) {
        const QRect u = undoIn(c.rect);
        p.setFont(Font::sans(kStyle.undo));
        p.setPen(u.contains(m_mouse) ? T::ink() : T::dim1());
        p.drawText(QPointF(u.left(), base), kUndo);
        // From here on the title has to end 8 before the link.
        right = u.left() - 8;
    }
    const QString state = done ? QString() : QStringLiteral("중단");
    const QFont stateFont = Font::sans(kStyle.state);
    const qreal stateW = state.isEmpty() ? 0 : QFontMetricsF(stateFont).horizontalAdvance(state) + 8;
    // The room for the state and its gap is taken off before the title is cut, so a long title
    // cannot push the state out. With 500 free and a state 20 wide the title gets 500 - 28 = 472.
    // The state is then drawn right after the cut text, not at the row's edge.
    const QString text = kit::PlainText::elide(r.item.title, titleFm, qMax<qreal>(0, right - x0 - Grid::content - stateW));
    const qreal tw = titleFm.horizontalAdvance(text);
    p.setFont(title);
    p.setPen(done ? T::dim1() : T::sub());
    p.drawText(QPointF(x0 + Grid::content, base), text);
    // The strike is as wide as the text really drawn, after any cut, and lies about a third of the
    // ascent above the baseline: 4.48 for an ascent of 14.
    if (done)
        p.fillRect(QRectF(x0 + Grid::content, base - titleFm.ascent() * 0.32, tw, 1), parts::inkAt(0.25));
    if (!state.isEmpty()) {
        p.setFont(stateFont);
        p.setPen(T::dim3());
        p.drawText(QPointF(x0 + Grid::content + tw + 8, base), state);
    }
}

// The key of the row whose look follows the pointer at `p` (the fold's toggle, an entry's
// "되돌리기"), or empty.
QString PastList::hotRow(QPoint p) const
{
    const int i = rowAt(p.y());
    const PastRow *r = i < 0 ? nullptr : rowOf(row(i).data);
    if (!r)
        return QString();
    if (r->kind == PastRow::Kind::yesterdayDivider && toggleRect().contains(p))
        return row(i).key;
    if (r->kind == PastRow::Kind::entry && r->undo && undoIn(rowRect(i)).contains(p))
        return row(i).key;
    return QString();
}

void PastList::moveMouse(QPoint to)
{
    // The old row has to be found before m_mouse changes, and m_mouse has to change before the
    // repaint, because paintRow() picks the link's colour from it.
    const QString was = hotRow(m_mouse);
    m_mouse = to;
    const QString now = hotRow(m_mouse);
    // Only those rows repaint, and only when the pointer crossed a link's edge.
    if (was != now) {
        updateRow(was);
        updateRow(now);
    }
}

void PastList::mouseMoveEvent(QMouseEvent *e)
{
    kit::PaintedList::mouseMoveEvent(e);
    moveMouse(e->position().toPoint());
    const int i = rowAt(m_mouse.y());
    // The undo link needs no test of its own, as it lies inside an entry row, which is selectable
    // already.
    const bool clickable = (i >= 0 && row(i).selectable) || toggleRect().contains(m_mouse);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PastList::mousePressEvent(QMouseEvent *e)
{
    // The fold's toggle and the undo links act on the release of a press they took, once per
    // gesture: a double click on "1개 더" opens yesterday once.
    m_linkPressed = e->button() == Qt::LeftButton && kit::pressActs(e);
    // The base class sees this press even when it lies on a link; the release over a link is what
    // is kept from it.
    kit::PaintedList::mousePressEvent(e);
}

void PastList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Read and cleared in one step, so one press can set off at most one link action.
        const bool pressed = std::exchange(m_linkPressed, false);
        const QPoint pos = e->position().toPoint();
        if (toggleRect().contains(pos)) {
            if (pressed && onToggle)
                onToggle();
            // Returns even when the press was refused, so the second release of a double click on
            // the toggle does not reach the base class either.
            return;
        }
        const int i = rowAt(pos.y());
        const PastRow *r = i < 0 ? nullptr : rowOf(row(i).data);
        if (r && r->kind == PastRow::Kind::entry && r->undo && undoIn(rowRect(i)).contains(pos)) {
            // Copied, because `r` points into m_rows, and the callback can lead to setRows() and
            // replace that vector while the item is still in use.
            const HistoryItem item = r->item;
            if (pressed && onUndo)
                onUndo(item);
            return;
        }
    }
    kit::PaintedList::mouseReleaseEvent(e);
}

bool PastList::viewportEvent(QEvent *e)
{
    // This point lies outside every link, so a highlighted one goes back to its normal colour. The
    // event still goes on to the base class.
    if (e->type() == QEvent::Leave)
        moveMouse(QPoint(-1, -1));
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const int i = rowAt(he->pos().y());
        if (i >= 0 && row(i).selectable)
            QToolTip::showText(he->globalPos(), kTip, viewport());
        else
            QToolTip::hideText();
        // The tooltip event ends here for every row: shown over entries, hidden over dividers and
        // gaps.
        return true;
    }
    return kit::PaintedList::viewportEvent(e);
}

// ---- the now row

namespace {
// The now title: large, wrapping, scaled about its top-left corner while finishing, so the
// lines never re-wrap during the morph.
class NowTitle : public parts::PlainButton
{
public:
    explicit NowTitle(std::function<void()> action) : PlainButton(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("nowTitle"));
    }
    void set(const QString &text, qreal size, qreal t)
    {
        // Only text and size affect the cut, so the cached text survives the frames of the finish,
        // where just the progress changes.
        if (text != m_text || size != m_size)
            m_shownAt.reset();
        m_text = text;
        m_size = size;
        m_t = t;
        setAccessibleName(text);
        update();
    }
    // At most this many lines: a longer title is cut with "…" (the screen reader has it whole),
    // so the row's memo and actions stay near it, in the column's view.
    static constexpr int maxLines = 3;
    QFont font() const { return parts::tracked(Font::sans(m_size, QFont::Medium), -0.038 * m_size); }
    int heightFor(int w) const
    {
        const QString text = shown(w);
        // A space stands in for an empty title, so the layout still has one line and the row keeps
        // its height.
        QTextLayout l(text.isEmpty() ? QStringLiteral(" ") : text, font());
        // lay() returns the sum of the line steps, and a little is trimmed from it. At size 34,
        // two lines of height 42 give 2 * 40.32 - 1.36 = 79.28, so 80.
        return int(std::ceil(lay(l, w) - 0.04 * m_size));
    }
    // Runs in a straight line from 1 to pastTitle / m_size. With a size of 34 and a pastTitle of
    // 17, the progress 0, 0.5 and 1 would give 1, 0.75 and 0.5.
    qreal scale() const { return 1 - m_t * (1 - kNow.pastTitle / m_size); }
    // The width the text itself takes at `w`: what the tour's ring hugs.
    int textWidth(int w) const
    {
        const QString text = shown(w);
        QTextLayout l(text.isEmpty() ? QStringLiteral(" ") : text, font());
        lay(l, w);
        qreal most = 0;
        for (int i = 0; i < l.lineCount(); ++i)
            most = qMax(most, l.lineAt(i).naturalTextWidth());
        return qMin(w, int(std::ceil(most)));
    }

protected:
    qreal lay(QTextLayout &l, qreal w) const
    {
        QTextOption o;
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        l.setTextOption(o);
        l.beginLayout();
        qreal y = -0.02 * m_size;
        while (true) {
            QTextLine line = l.createLine();
            if (!line.isValid())
                break;
            // A layout pass can come with a width of 0, so a line is at least 1 wide. Words longer
            // than the line may break anywhere.
            line.setLineWidth(qMax<qreal>(1, w));
            line.setPosition(QPointF(0, y));
            y += line.height() * 0.96;
        }
        l.endLayout();
        return y + 0.02 * m_size;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QTextLayout l(shown(width()), font());
        lay(l, width());
        // The lines were laid out at the full width above; scaling only the painter keeps their
        // breaks the same on every frame.
        p.scale(scale(), scale());
        p.setPen(theme::mix(T::ink(), T::dim1(), m_t));
        l.draw(&p, QPointF(0, 0));
        if (m_t > 0) {
            const QColor strike = parts::inkAt(0.28 * m_t);
            for (int i = 0; i < l.lineCount(); ++i) {
                const QTextLine line = l.lineAt(i);
                // The strike is drawn under the same scale as the text, so its thickness shrinks
                // from m_size / 14 to pastTitle / 14 while its opacity grows with the progress.
                p.fillRect(QRectF(0, line.y() + line.ascent() * 0.66, line.naturalTextWidth(), m_size / 14.0), strike);
            }
        }
    }

private:
    QString shown(int w) const
    {
        // One layout pass asks for the same width several times, through heightFor(), textWidth()
        // and the paint. The cut is worked out once for each new width and kept, which is why the
        // field is mutable.
        if (!m_shownAt || m_shownAt->first != w)
            m_shownAt = std::make_pair(w, kit::PlainText::fitNames({{m_text, true}}, font(), w, maxLines));
        return m_shownAt->second;
    }
    QString m_text;
    qreal m_size = 34;
    qreal m_t = 0;
    mutable std::optional<std::pair<int, QString>> m_shownAt; // the last width and its text
};
} // namespace

NowRow::NowRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nowRow"));
    // Not Fixed: a fixed row is capped at its size hint (the height at 600 wide), which a
    // narrow column's wrapped title and actions exceed.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the layout ask heightForWidth(), so the row grows when its title wraps.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The children are in no layout: place() sets every geometry, so a new child has to be added
    // there and in heightForWidth().
    m_dot = new parts::PulseDot(11, T::accent(), true, true, this);
    m_label = new parts::OneLine(QString(), parts::microFont(10), T::accent(), this);
    m_chip = new parts::ScopeChip(std::nullopt, false, this);
    m_title = new NowTitle([this] {
        if (onOpen)
            onOpen();
    });
    m_title->setParent(this);
    m_note = new parts::NoteLine({kMemoPlaceholder}, true, [this] {
        if (onOpenMemo)
            onOpenMemo();
        else if (onOpen)
            onOpen();
    }, this);
    m_note->setObjectName(QStringLiteral("nowMemo"));
    // The line hands the keys to the panel's memo. A press on it, the refused second press of a
    // double click included, would give them to the timeline's scroll area on its way (Qt gives
    // focus before any filter sees the press): the line takes them instead and passes them on.
    m_note->setProperty(text::MemoTextView::focusEndProperty, doc::kDocMemoID);
    m_note->setFocusPolicy(Qt::ClickFocus);
    m_note->installEventFilter(this);
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("nowActions"));
    // Both act on the item the row shows: see setItem.
    auto *aside = new theme::HoverText(QStringLiteral("나중에 하기"), 13, T::sub(), T::ink(), QFont::Normal, false, false,
                                       {}, m_actions);
    aside->setAccessibleName(QStringLiteral("나중에 하기"));
    auto *fin = new parts::UnderlinedAction(QStringLiteral("끝냈어요"), {}, m_actions);
    m_aside = aside;
    m_fin = fin;
}

bool NowRow::eventFilter(QObject *o, QEvent *e)
{
    // Only focus that came from the mouse is passed on to the memo; focus for another reason stays
    // on the line.
    if (o == m_note && e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() == Qt::MouseFocusReason)
        text::MemoFocus::shared().requestFocusEnd(doc::kDocMemoID);
    return QWidget::eventFilter(o, e);
}

bool NowRow::actionsWrap(int contentW) const
{
    // Both controls and the gap between them must fit: widths of 90 and 60 need 90 + 16 + 60 =
    // 166, so a content width of 160 wraps.
    return m_aside->sizeHint().width() + kStyle.actionsGap + m_fin->sizeHint().width() > contentW;
}

int NowRow::actionsHeight(int contentW) const
{
    // One line as a rule; in a column too narrow for both, "끝냈어요" goes under "나중에 하기".
    const int line = qMax(m_aside->sizeHint().height(), m_fin->sizeHint().height());
    // Two lines may need more than the usual 40: a line height of 20 gives 2 * 20 + 6 = 46, while
    // 16 gives 38 and stays at 40.
    return actionsWrap(contentW) ? qMax(kStyle.actionsMax, 2 * line + kStyle.actionsLineGap) : kStyle.actionsMax;
}

void NowRow::placeActions(int contentW)
{
    // Uses the same line height and wrap test as actionsHeight(), so the controls fit the height
    // reserved for them. The shorter control is centred in its line; coordinates are those of
    // m_actions.
    const QSize a = m_aside->sizeHint(), f = m_fin->sizeHint();
    const int line = qMax(a.height(), f.height());
    m_aside->setGeometry(0, (line - a.height()) / 2, a.width(), a.height());
    if (actionsWrap(contentW))
        m_fin->setGeometry(0, line + kStyle.actionsLineGap + (line - f.height()) / 2, f.width(), f.height());
    else
        m_fin->setGeometry(a.width() + kStyle.actionsGap, (line - f.height()) / 2, f.width(), f.height());
}

void NowRow::setItem(const NowItem &item, const std::optional<QString> &team, qreal titleSize)
{
    m_item = item;
    m_titleSize = titleSize;
    // Its controls act on the item: another item in the row makes them other controls.
    const QString key = nowKey(item);
    setProperty(kit::kRestSubject, key);
    // A press held on them keeps the item it began on: they act on it at its release.
    QPointer<NowRow> self(this);
    kit::afterRelease(this, [self, key] {
        // The binding can run after this call has returned, when the row may already be deleted.
        if (!self)
            return;
        self->m_aside->action = kit::ItemAct(key, [self](const QString &drawn) {
                                    if (self && self->onSetAside)
                                        self->onSetAside(drawn);
                                }).bind(self->m_aside);
        kit::acting(self->m_fin, kit::ItemAct(key, [self](const QString &drawn) {
                        if (self && self->onFinish)
                            self->onFinish(drawn);
                    }));
    });
    m_label->setText(nowLabel(item));
    m_chip->setTeam(team);
    const NotePreview note = notePreview(item.context);
    m_note->setLines(note.lines, note.placeholder);
    // The title keeps the progress the row has now, so a refresh in the middle of the finish does
    // not jump back to full size.
    static_cast<NowTitle *>(m_title)->set(item.title, titleSize, m_t);
    updateGeometry();
    // New texts move the children even when the row's own size stays the same and no resize event
    // comes, so they are placed here directly.
    place();
    update();
}

void NowRow::setProgress(qreal t)
{
    // sync() passes the progress on every refresh, and an unchanged one must not cost a new
    // layout.
    if (t == m_t)
        return;
    m_t = t;
    static_cast<NowTitle *>(m_title)->set(m_item.title, m_titleSize, t);
    updateGeometry();
    place();
    update();
}

int NowRow::titleHeight(int width) const
{
    return static_cast<NowTitle *>(m_title)->heightFor(qMax(1, width - Grid::content));
}

int NowRow::heightForWidth(int w) const
{
    const qreal k = 1 - m_t;
    const int note = qMin(kStyle.memoMax, m_note->heightForWidth(qMax(1, w - Grid::content)));
    // k falls from 1 to 0 and takes the memo, the actions and their gaps with it; the title keeps
    // its unscaled height. With a title of 80, a note of 40 and actions of 40 the row is 54 + 80 +
    // 54 + 64 = 252 at the start, 193 half way and 134 at the end.
    const qreal h = kStyle.nowContentTop + kStyle.labelH + kStyle.titleGap + titleHeight(w) + k * (kStyle.memoTop + note)
        + k * (kStyle.actionsTop + actionsHeight(qMax(1, w - Grid::content)));
    return int(std::ceil(h));
}

QSize NowRow::sizeHint() const
{
    return QSize(600, heightForWidth(600));
}

QRectF NowRow::titleRect() const
{
    const qreal s = titleScale();
    // The area the shrunken title is painted in, in the row's coordinates; the widget itself keeps
    // its full size during the morph.
    return QRectF(m_title->pos(), QSizeF(m_title->width() * s, m_title->height() * s));
}

qreal NowRow::titleScale() const
{
    return static_cast<NowTitle *>(m_title)->scale();
}

QWidget *NowRow::memoView() const
{
    return m_note;
}

QWidget *NowRow::actionsView() const
{
    return m_actions;
}

void NowRow::place()
{
    const qreal k = 1 - m_t;
    const int x = Grid::content;
    const int w = qMax(1, width() - x);
    // Shrinks from 11 to 7, the size of a past entry's dot, so the row ends up looking like one.
    const qreal dotSize = 11 - 4 * m_t;
    const bool running = m_t <= 0;
    // The pulse stops with the first step of the finish. The colour changes twice as fast as the
    // rest and has reached its end at a progress of 0.5.
    m_dot->setLook(dotSize, running ? T::accent() : theme::mix(T::accent(), T::dim5(), qMin<qreal>(1, m_t * 2)), running,
                   running && !kit::Motion::reduceMotion());
    const QSize ds = m_dot->sizeHint();
    // The centre lies on a half pixel, so the rectangle is rounded outwards and the dot is not
    // clipped.
    m_dot->setGeometry(QRectF(Grid::railCentre - ds.width() / 2.0, kStyle.dotCentre - ds.height() / 2.0, ds.width(), ds.height())
                           .toAlignedRect());
    int y = kStyle.nowContentTop;
    const QSize chip = m_chip->sizeHint();
    // The chip keeps its full width and the label gives way: with 300 for both and a chip of 60,
    // the label gets at most 300 - 60 - 8 = 232, and never less than 0.
    const int labelW = qMax(0, qMin(m_label->sizeHint().width(), w - chip.width() - 8));
    m_label->setGeometry(x, y, labelW, kStyle.labelH);
    m_chip->setGeometry(x + labelW + 8, y, chip.width(), chip.height());
    y += kStyle.labelH + kStyle.titleGap;
    const int th = titleHeight(width());
    m_title->setGeometry(x, y, w, th);
    // Set again on every placement, so the anchor follows the text as it wraps or changes. The
    // rectangle covers the text's own width, not the whole column, and a row outside any registry
    // skips this.
    if (kit::AnchorRegistry *anchors = kit::AnchorRegistry::of(this))
        anchors->set(QStringLiteral("title"), m_title, QRect(0, 0, static_cast<NowTitle *>(m_title)->textWidth(w), th));
    y += th;
    // From here down each height and gap is scaled by k like the terms in heightForWidth(); a
    // change to one needs the same change in the other.
    y += int(std::round(k * kStyle.memoTop));
    const int note = qMin(kStyle.memoMax, m_note->heightForWidth(w));
    m_note->setGeometry(x, y, w, int(std::round(k * note)));
    // Hidden once the finish is complete, so neither the memo line nor the actions can be pressed
    // or focused at zero height.
    m_note->setVisible(k > 0);
    y += int(std::round(k * note));
    y += int(std::round(k * kStyle.actionsTop));
    placeActions(w);
    m_actions->setGeometry(x, y, w, int(std::round(k * actionsHeight(w))));
    m_actions->setVisible(k > 0);
    if (onTitleWidth && w != m_lastTitleW) {
        // Stored before the call, because the callback can lead to a new sync() and so back into
        // place(); with the width already recorded, that inner call does not report again.
        m_lastTitleW = w;
        onTitleWidth(w);
    }
}

void NowRow::resizeEvent(QResizeEvent *)
{
    place();
}

void NowRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the end of the finish the last argument is 0, the value past entries use, so the rail
    // then matches theirs.
    parts::Rail::paint(p, QRectF(Grid::time + Grid::gap, 0, Grid::rail, height()), 1 - m_t);
    const QFont f = timeFont(QFont::DemiBold);
    const QFontMetricsF fm(f);
    const QString hm = Dates::string(m_item.at, QStringLiteral("HH:mm"), false);
    p.setFont(f);
    // The colour moves from the accent to the one past entries use for their time.
    p.setPen(theme::mix(T::accent(), T::dim2(), m_t));
    p.drawText(QPointF(Grid::time - fm.horizontalAdvance(hm), kStyle.nowTimeTop + fm.ascent()), hm);
}

} // namespace varno::now
