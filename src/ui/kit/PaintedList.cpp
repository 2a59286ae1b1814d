// A painted list's rows and their layout: the rows given, the key index, the column the rows
// lie in, the widgets and the editor hosted over rows, and a list fitted to its content.
#include "ui/kit/PaintedList.h"

#include "ui/kit/PointerRest.h"

#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace varno::kit {

namespace {
constexpr int wheelStep = 40; // pixels per arrow-button step of the scroll bar
}


PaintedList::PaintedList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setAccessibleRows(this, {[this] { return accessibleKeys(); }, [this](const QString &key) { return accessibleRow(key); },
                             viewport()});
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    // With this attribute Qt repaints the viewport when the mouse enters or leaves it; mouse
    // tracking already reports moves without a button held.
    viewport()->setAttribute(Qt::WA_Hover, false);
    verticalScrollBar()->setSingleStep(wheelStep);
    // m_tops has one entry more than there are rows, even with no rows, so back() and end() - 1
    // are valid before the first setItems.
    m_tops.push_back(0);
    // A click under a resting pointer acts on the row that was there when the hand put it there.
    watchRest(viewport(), RestBy::Rows, [this](const QPoint &p) {
        const int i = hitRow(p);
        return i < 0 ? QString() : keyAt(size_t(i));
    });
}

PaintedList::~PaintedList() = default;

void PaintedList::setRowPainter(Painter painter)
{
    m_painter = std::move(painter);
    viewport()->update();
}

void PaintedList::setItems(std::vector<PaintedRow> rows)
{
    // Taken while m_rows still holds the old rows; keepInPlace uses both once the new tops are
    // known.
    const std::vector<Keep> keep = keepers();
    const int oldCount = count();
    m_rows = std::move(rows);
    // The key index waits until a key is looked up: a first paint needs only the heights.
    m_slots.clear();
    m_indexed = false;
    // These are indices into the old rows and would point at unrelated rows now.
    std::fill(std::begin(m_recent), std::end(m_recent), -1);
    m_widgetRows.clear();
    m_measured.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        PaintedRow &r = m_rows[i];
        if (!r.widget)
            continue;
        r.selectable = false;
        m_widgetRows.push_back(int(i));
        // A negative height asks for the widget to be measured. The flag is kept beside
        // m_widgetRows because measureWidgets overwrites that height, and later measurements must
        // still know which rows to redo.
        m_measured.push_back(r.height < 0);
        if (r.widget->parentWidget() != viewport()) {
            r.widget->setParent(viewport());
            r.widget->installEventFilter(this);
            m_hosted.emplace_back(r.widget);
        }
    }
    // A widget left out of the rows is not shown.
    std::erase_if(m_hosted, [](const QPointer<QWidget> &w) { return !w; });
    // Deleted widgets were dropped just above, so the pointers here can be dereferenced. A widget
    // left out stays hosted under the viewport and can return in a later set of rows.
    for (const QPointer<QWidget> &w : m_hosted)
        if (std::none_of(m_widgetRows.begin(), m_widgetRows.end(),
                         [&](int i) { return m_rows[size_t(i)].widget == w.data(); }))
            w->hide();
    // Measuring comes before the tops: a height still at its negative request would count as 0
    // there. The key lookups below may search the visible rows, so they need the new tops too.
    measureWidgets();
    computeTops();

    keepInPlace(keep, oldCount);

    if (!m_selected.isEmpty() && indexOf(m_selected) < 0) {
        m_selected.clear();
        Q_EMIT selectionChanged(QString());
    }
    if (!m_pressed.isEmpty() && indexOf(m_pressed) < 0)
        m_pressed.clear();
    rehitTest();
    placeWidgets();
    placeEditor();
    viewport()->update();
    m_keysValid = false;
    accessibleRowsChanged(this);
}

// Turns heights into running tops in content coordinates; the extra last entry is the end of the
// last row. With a top margin of 8, a bottom margin of 4 and heights 20, 0 and 30, the tops are 8,
// 28, 28, 58 and the content height is 62. Without rows the content height is 0, margins included.
void PaintedList::computeTops()
{
    m_tops.resize(m_rows.size() + 1);
    int y = m_columnMargins.top();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += std::max(0, m_rows[i].height);
    }
    m_tops.back() = y;
    m_contentHeight = m_rows.empty() ? 0 : y + m_columnMargins.bottom();
    if (m_fit)
        fitHeight();
}

// Heights depend on the column's width, so this runs again when the column changes. It updates
// m_rows but not the tops: computeTops has to follow. Rows given with a fixed height are left
// alone.
bool PaintedList::measureWidgets()
{
    const int width = columnRect().width();
    bool changed = false;
    for (size_t n = 0; n < m_widgetRows.size(); ++n) {
        if (!m_measured[n])
            continue;
        PaintedRow &r = m_rows[size_t(m_widgetRows[n])];
        QWidget *w = r.widget;
        int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
        if (h < 0)
            h = w->sizeHint().height();
        // The widget's own limits win over its hint: a hint of 30 with a minimum height of 44
        // gives a row of 44.
        h = std::clamp(std::max(h, 0), w->minimumHeight(), w->maximumHeight());
        if (h != r.height) {
            r.height = h;
            changed = true;
        }
    }
    return changed;
}

void PaintedList::placeWidgets()
{
    const QRect shown = viewport()->rect();
    for (int i : m_widgetRows) {
        QWidget *w = m_rows[size_t(i)].widget;
        const QRect r = rowRect(i);
        if (r.height() > 0 && r.intersects(shown)) {
            // Geometry is set before show(), so the widget doesn't appear at its former place
            // first.
            w->setGeometry(r);
            w->show();
        } else {
            w->hide();
        }
    }
}

void PaintedList::setColumn(int maxWidth, QMargins margins, int inset, Qt::Alignment align)
{
    if (maxWidth == m_columnMax && margins == m_columnMargins && inset == m_columnInset && align == m_columnAlign)
        return;
    m_columnMax = maxWidth;
    m_columnMargins = margins;
    m_columnInset = inset;
    m_columnAlign = align;
    // Each step uses the one before: the new width gives the heights, those give the tops, and the
    // widgets, the editor and the hit test are placed from them.
    measureWidgets();
    computeTops();
    relayoutScroll();
    placeWidgets();
    placeEditor();
    rehitTest();
    viewport()->update();
    m_keysValid = false;
}

// The strip rows occupy, in viewport coordinates and at the viewport's full height. A maximum of 0
// or less means no limit. For a viewport 1000 wide, side margins of 20, a maximum of 600, an inset
// of 10 and centring: the area is 960, x is 20 + 180 + 10 = 210 and the width is 580.
QRect PaintedList::columnRect() const
{
    const int area = std::max(0, viewport()->width() - m_columnMargins.left() - m_columnMargins.right());
    const int w = m_columnMax > 0 ? std::min(area, m_columnMax) : area;
    int x = m_columnMargins.left();
    if (m_columnAlign & Qt::AlignHCenter)
        x += (area - w) / 2;
    else if (m_columnAlign & Qt::AlignRight)
        x += area - w;
    return QRect(x + m_columnInset, 0, std::max(0, w - 2 * m_columnInset), viewport()->height());
}

// Builds an open-addressing hash table of row indices, with -1 for a free slot. Its size is a
// power of two, so a mask replaces the modulo, and at least twice the row count, so a probe is
// sure to meet a free slot: 100 rows get 256 slots.
void PaintedList::ensureIndex() const
{
    if (m_indexed)
        return;
    m_indexed = true;
    size_t size = 16;
    while (size < m_rows.size() * 2)
        size *= 2;
    m_slots.assign(size, -1);
    const size_t mask = size - 1;
    auto insert = [&](int i) {
        // Fills in a key not built yet, since the hash below reads it straight from the row.
        keyAt(size_t(i));
        for (size_t s = qHash(QStringView(m_rows[size_t(i)].key)) & mask;; s = (s + 1) & mask) {
            if (m_slots[s] < 0) {
                m_slots[s] = i;
                return true;
            }
            if (m_rows[size_t(m_slots[s])].key == m_rows[size_t(i)].key)
                return false;
        }
    };
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (insert(int(i)))
            continue;
        // Two rows under one key would share hover, selection and clicks: keep them apart.
        PaintedRow &r = m_rows[i];
        const QString base = r.key;
        int n = 2;
        // Three rows keyed "a" become "a", "a#2" and "a#3". The table holds just the rows before
        // this one, so the first row with a key keeps it.
        do
            r.key = base + QLatin1Char('#') + QString::number(n++);
        while (findKey(r.key) >= 0);
        insert(int(i));
    }
}

// Probes from the key's hash until it meets the key or a free slot. It doesn't build the index
// itself: after setItems it finds nothing until ensureIndex has run.
int PaintedList::findKey(QStringView key) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t s = qHash(key) & mask; m_slots[s] >= 0; s = (s + 1) & mask)
        if (m_rows[size_t(m_slots[s])].key == key)
            return m_slots[s];
    return -1;
}

// Builds the key on first use and stores it in the row, even though the method is const. The
// reference points into m_rows and does not outlive a setItems.
const QString &PaintedList::keyAt(size_t i) const
{
    PaintedRow &r = m_rows[i];
    if (r.key.isEmpty() && rowKey)
        r.key = rowKey(r);
    return r.key;
}

const PaintedRow &PaintedList::row(int index) const
{
    // Rows keyed up front are indexed so that a duplicate reads as the key it is kept under.
    if (!rowKey)
        ensureIndex();
    keyAt(size_t(index));
    return m_rows[size_t(index)];
}

void PaintedList::remember(int slot, int index) const
{
    m_recent[slot] = index;
}

// Before the rows are indexed, a key is mostly one of a row just hovered, pressed or selected,
// or one on screen: those are tried first.
int PaintedList::lookupNear(const QString &key) const
{
    for (const int i : m_recent)
        if (i >= 0 && i < count() && keyAt(size_t(i)) == key)
            return i;
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i)
        if (keyAt(size_t(i)) == key)
            return i;
    return -1;
}

int PaintedList::indexOf(const QString &key) const
{
    if (key.isEmpty())
        return -1;
    // A miss here proves nothing, because only some rows were tried; it falls through to the full
    // index, which builds the remaining keys.
    if (rowKey && !m_indexed)
        if (const int i = lookupNear(key); i >= 0)
            return i;
    ensureIndex();
    return findKey(key);
}

// Takes a viewport y. With tops 8, 28, 28, 58, a content y of 28 gives row 2, past the empty row
// 1, while 5 lies in the top margin and gives -1.
int PaintedList::rowAt(int y) const
{
    const int cy = y + scrollY();
    if (m_rows.empty() || cy < 0 || cy >= m_tops.back())
        return -1;
    // The last top not above cy; zero-height rows are skipped by taking the last such top.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, cy);
    return int(it - m_tops.begin()) - 1;
}

int PaintedList::hitRow(QPoint p) const
{
    const QRect col = columnRect();
    // QRect::right() is the last pixel inside the column, hence the strict comparison.
    if (p.x() < col.left() || p.x() > col.right())
        return -1;
    return rowAt(p.y());
}

int PaintedList::firstFrom(int y) const
{
    // The first row whose bottom lies below viewport y (count() when none).
    const int cy = y + scrollY();
    // Row i ends where entry i + 1 begins, so the search starts at the second entry.
    const auto it = std::upper_bound(m_tops.begin() + 1, m_tops.end(), cy);
    return int(it - m_tops.begin()) - 1;
}

QRect PaintedList::rowRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const QRect col = columnRect();
    return QRect(col.x(), m_tops[size_t(index)] - scrollY(), col.width(), m_rows[size_t(index)].height);
}

// Both ends are inclusive, and {0, -1} stands for no rows, so a loop from first to last then does
// nothing.
std::pair<int, int> PaintedList::visibleRange() const
{
    if (m_fit)
        return fitRange();
    const int h = viewport()->height();
    if (m_rows.empty() || h <= 0)
        return {0, -1};
    const int first = firstFrom(0);
    const int bottom = scrollY() + h; // the first content y below the viewport
    if (first >= count() || m_tops[size_t(first)] >= bottom)
        return {0, -1};
    // A row whose top equals `bottom` is already outside, which is why this is lower_bound.
    const int last = int(std::lower_bound(m_tops.begin(), m_tops.end() - 1, bottom) - m_tops.begin()) - 1;
    return {first, std::min(last, count() - 1)};
}

// The editor is tied to a key, not an index, so it follows its row when setItems moves it. A
// replaced editor is hidden but not deleted; null ends the editing.
void PaintedList::setEditor(QWidget *editor, const QString &key, QMargins margins)
{
    if (m_editor && m_editor != editor)
        m_editor->hide();
    m_editor = editor;
    m_editorKey = editor ? key : QString();
    m_editorMargins = margins;
    if (editor && editor->parentWidget() != viewport()) {
        editor->setParent(viewport());
        editor->installEventFilter(this);
    }
    placeEditor();
}

void PaintedList::placeEditor()
{
    if (!m_editor)
        return;
    // An unknown key gives index -1 and so a null rectangle, which hides the editor. It stays set
    // and shows again once its row is back in view.
    const QRect r = rowRect(indexOf(m_editorKey));
    if (r.isNull() || !r.intersects(viewport()->rect())) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(r.marginsRemoved(m_editorMargins));
    m_editor->show();
}

void PaintedList::setFitContent(bool on)
{
    if (on == m_fit)
        return;
    m_fit = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (on) {
        verticalScrollBar()->setValue(0);
        fitHeight();
    } else {
        // setFixedHeight set both limits, so both are undone.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    relayoutScroll();
    m_keysValid = false;
}

void PaintedList::fitHeight()
{
    // computeTops calls this on each pass; the check spares the surrounding layout when the height
    // is the same.
    if (minimumHeight() != m_contentHeight || maximumHeight() != m_contentHeight) {
        setFixedHeight(m_contentHeight);
        updateGeometry();
    }
}

// The rows inside what the outer area shows of the list.
std::pair<int, int> PaintedList::fitRange() const
{
    // The viewport is as tall as the content here, so its own rectangle would cover all rows; the
    // visible region is what the ancestors leave unclipped.
    const QRect shown = viewport()->visibleRegion().boundingRect();
    if (m_rows.empty() || shown.isEmpty())
        return {0, -1};
    const int first = firstFrom(shown.top());
    if (first >= count() || m_tops[size_t(first)] > shown.bottom())
        return {0, -1};
    // QRect::bottom() is the last pixel shown, not the one after it, so a row starting exactly
    // there counts: upper_bound here, where visibleRange uses lower_bound.
    const int last = int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, shown.bottom()) - m_tops.begin()) - 1;
    return {first, std::min(last, count() - 1)};
}

} // namespace varno::kit
