#include "ui/kit/PaintedList.h"

#include "ui/kit/PointerRest.h"
#include "ui/kit/PressRule.h"

#include <QAccessibleEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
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
    viewport()->setAttribute(Qt::WA_Hover, false);
    verticalScrollBar()->setSingleStep(wheelStep);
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
    const std::vector<Keep> keep = keepers();
    const int oldCount = count();
    m_rows = std::move(rows);
    // The key index waits until a key is looked up: a first paint needs only the heights.
    m_slots.clear();
    m_indexed = false;
    std::fill(std::begin(m_recent), std::end(m_recent), -1);
    m_widgetRows.clear();
    m_measured.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        PaintedRow &r = m_rows[i];
        if (!r.widget)
            continue;
        r.selectable = false;
        m_widgetRows.push_back(int(i));
        m_measured.push_back(r.height < 0);
        if (r.widget->parentWidget() != viewport()) {
            r.widget->setParent(viewport());
            r.widget->installEventFilter(this);
            m_hosted.emplace_back(r.widget);
        }
    }
    // A widget left out of the rows is not shown.
    std::erase_if(m_hosted, [](const QPointer<QWidget> &w) { return !w; });
    for (const QPointer<QWidget> &w : m_hosted)
        if (std::none_of(m_widgetRows.begin(), m_widgetRows.end(),
                         [&](int i) { return m_rows[size_t(i)].widget == w.data(); }))
            w->hide();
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

std::vector<PaintedList::Keep> PaintedList::keepers() const
{
    std::vector<Keep> keep;
    const auto [first, last] = visibleRange();
    if (m_fit || first > last)
        return keep;
    int from = first;
    if (anchored()) {
        const int under = rowAt(std::clamp(pointer().y(), 0, std::max(0, viewport()->height() - 1)));
        from = under >= 0 ? under : last;
    }
    for (int i = from; i >= first; --i)
        keep.push_back({keyAt(size_t(i)), m_tops[size_t(i)] - scrollY(), i});
    return keep;
}

void PaintedList::keepInPlace(const std::vector<Keep> &keep, int oldCount)
{
    const int kept = std::exchange(m_slack, 0);
    relayoutScroll();
    // Mostly a kept row is where it was, or as many rows up as went: tried before every key of
    // a list of ten thousand cards is indexed.
    auto at = [this](const QString &key, int guess) {
        return guess >= 0 && guess < count() && keyAt(size_t(guess)) == key ? guess : -1;
    };
    const int went = oldCount - count();
    int found = -1, offset = 0;
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (const Keep &k : keep) {
            const int i = pass == 0 ? std::max(at(k.key, k.index), at(k.key, k.index - went)) : indexOf(k.key);
            if (i >= 0) {
                found = i;
                offset = k.top;
                break;
            }
        }
    }
    if (found < 0)
        return;
    const int want = m_tops[size_t(found)] - offset;
    // Room below grows only for an anchored pointer; room kept already stays while the view
    // still stands in it, so the same rows given again never move what is shown.
    const int need = std::max(0, want + viewport()->height() - contentHeight());
    m_slack = anchored() ? need : std::min(need, kept);
    relayoutScroll();
    verticalScrollBar()->setValue(want);
}

bool PaintedList::anchored() const
{
    return !m_fit && (m_anchored || (m_mouseInside && isVisible()));
}

QPoint PaintedList::pointer() const
{
    // Over a hosted widget the viewport hears no moves: the pointer itself says where it is.
    if (!m_anchored && viewport()->underMouse())
        return viewport()->mapFromGlobal(lastPointer());
    return m_mouse;
}

// Letting go never moves what is shown: the room the view stands in stays until the person
// scrolls it away (see trimSlack).
void PaintedList::letGo()
{
    m_anchored = false;
    trimSlack();
}

// The person scrolled: the room below shrinks to what the view still stands in.
void PaintedList::trimSlack()
{
    if (m_slack == 0)
        return;
    m_slack = std::clamp(scrollY() + viewport()->height() - contentHeight(), 0, m_slack);
    relayoutScroll();
}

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
    measureWidgets();
    computeTops();
    relayoutScroll();
    placeWidgets();
    placeEditor();
    rehitTest();
    viewport()->update();
    m_keysValid = false;
}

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
        do
            r.key = base + QLatin1Char('#') + QString::number(n++);
        while (findKey(r.key) >= 0);
        insert(int(i));
    }
}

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
    if (rowKey && !m_indexed)
        if (const int i = lookupNear(key); i >= 0)
            return i;
    ensureIndex();
    return findKey(key);
}

int PaintedList::scrollY() const
{
    return verticalScrollBar()->value();
}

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
    if (p.x() < col.left() || p.x() > col.right())
        return -1;
    return rowAt(p.y());
}

int PaintedList::firstFrom(int y) const
{
    // The first row whose bottom lies below viewport y (count() when none).
    const int cy = y + scrollY();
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
    const int last = int(std::lower_bound(m_tops.begin(), m_tops.end() - 1, bottom) - m_tops.begin()) - 1;
    return {first, std::min(last, count() - 1)};
}

// The rows a screen reader is given: those on screen, less the widget rows (their widgets are
// children of their own) and spacers, which say nothing. Kept until the rows or the view move.
QStringList PaintedList::accessibleKeys() const
{
    if (m_keysValid && !m_fit) // a fitted list learns nothing of the outer area's scrolling
        return m_keysCache;
    QStringList keys;
    const auto [first, last] = visibleRange();
    for (int i = first; i <= last; ++i) {
        const PaintedRow &r = row(i);
        if (r.widget)
            continue;
        if (!r.selectable && (!accessibleText || accessibleText(r).isEmpty())
            && (!accessibleLinks || accessibleLinks(r, rowRect(i)).empty()))
            continue;
        keys.append(r.key);
    }
    m_keysCache = keys;
    m_keysValid = true;
    return keys;
}

void PaintedList::ensureVisible(int index)
{
    const QRect r = rowRect(index);
    if (r.isNull())
        return;
    const int h = viewport()->height();
    if (r.top() < 0)
        verticalScrollBar()->setValue(scrollY() + r.top());
    else if (r.bottom() >= h)
        verticalScrollBar()->setValue(scrollY() + std::min(r.top(), r.bottom() + 1 - h));
}

void PaintedList::updateRow(const QString &key)
{
    const QRect r = rowRect(indexOf(key));
    if (!r.isNull())
        viewport()->update(r);
}

void PaintedList::setSelectedKey(const QString &key)
{
    const int at = indexOf(key);
    const QString k = at >= 0 ? key : QString();
    if (k == m_selected)
        return;
    const QString old = m_selected;
    m_selected = k;
    updateRow(old);
    updateRow(k);
    remember(1, at);
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&ev);
    }
    Q_EMIT selectionChanged(k);
}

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
    const QRect r = rowRect(indexOf(m_editorKey));
    if (r.isNull() || !r.intersects(viewport()->rect())) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(r.marginsRemoved(m_editorMargins));
    m_editor->show();
}

void PaintedList::relayoutScroll()
{
    QScrollBar *bar = verticalScrollBar();
    const int h = viewport()->height();
    bar->setPageStep(h);
    bar->setRange(0, m_fit ? 0 : std::max(0, contentHeight() + m_slack - h));
}

void PaintedList::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    m_anchored = false;
    m_slack = 0;
    if (measureWidgets())
        computeTops();
    relayoutScroll();
    placeWidgets();
    placeEditor();
    rehitTest();
    m_keysValid = false;
}

void PaintedList::scrollContentsBy(int, int)
{
    viewport()->update();
    placeWidgets();
    placeEditor();
    rehitTest(); // the row under a still pointer changed
    m_keysValid = false;
    accessibleRowsChanged(this);
}

void PaintedList::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    if (!m_painter || m_rows.empty())
        return;
    const QRect clip = e->rect();
    const bool focused = hasFocus();
    for (int i = firstFrom(clip.top()); i < count(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > clip.bottom())
            break;
        if (r.height() <= 0 || m_rows[size_t(i)].widget)
            continue;
        const PaintedRow &row = m_rows[size_t(i)];
        keyAt(size_t(i));
        p.save();
        p.setClipRect(r);
        m_painter(RowContext{&p, r, i, row, row.key == m_hover, row.key == m_selected, row.key == m_pressed, focused});
        p.restore();
    }
}

void PaintedList::setHover(const QString &key)
{
    if (key == m_hover)
        return;
    const QString old = m_hover;
    m_hover = key;
    updateRow(old);
    updateRow(key);
    Q_EMIT hoveredChanged(key);
}

void PaintedList::rehitTest(bool hand)
{
    if (!m_mouseInside) {
        setHover(QString());
        return;
    }
    const int i = hitRow(m_mouse);
    const bool on = i >= 0 && m_rows[size_t(i)].selectable;
    const QString key = on ? row(i).key : QString();
    // Hover follows the hand: a row that came under a resting pointer (the list opened, scrolled
    // or changed there) is not hovered, so a list keeps its keyboard selection until the
    // pointer moves.
    if (!hand && key != m_hover) {
        setHover(QString());
        return;
    }
    setHover(key);
    if (on)
        remember(0, i);
}

bool PaintedList::pointerMoved(const QPoint &local, const QPoint &global)
{
    m_mouseInside = true;
    m_mouse = local;
    const bool moved = global != m_global;
    m_global = global;
    return moved;
}

bool PaintedList::viewportEvent(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Leave:
        m_mouseInside = false;
        letGo();
        rehitTest();
        break;
    case QEvent::Enter: {
        // Where the pointer is, not a move: the list may have come up under a resting pointer. (A
        // hand crossing into the list is reported as a move there too.)
        m_mouseInside = true;
        m_mouse = static_cast<QEnterEvent *>(e)->position().toPoint();
        rehitTest();
        break;
    }
    case QEvent::LayoutRequest:
        // A hosted widget asks for another height.
        if (measureWidgets()) {
            computeTops();
            relayoutScroll();
            placeWidgets();
            placeEditor();
            viewport()->update();
            m_keysValid = false;
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void PaintedList::mouseMoveEvent(QMouseEvent *e)
{
    // A move reported where the pointer already was is no motion of the hand.
    rehitTest(pointerMoved(e->position().toPoint(), e->globalPosition().toPoint()));
}

void PaintedList::mousePressEvent(QMouseEvent *e)
{
    pointerMoved(e->position().toPoint(), e->globalPosition().toPoint());
    rehitTest(true);
    if (e->button() != Qt::LeftButton)
        return;
    m_anchored = !m_fit;
    const int i = hitRow(m_mouse);
    // One press per gesture: the second press of a double click (on the row that slid or
    // opened under the pointer after the first) is no click.
    const bool on = i >= 0 && m_rows[size_t(i)].selectable && pressActs(e);
    if (on)
        remember(2, i);
    m_pressed = on ? row(i).key : QString();
    updateRow(m_pressed);
}

void PaintedList::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QString pressed = m_pressed;
    m_pressed.clear();
    updateRow(pressed);
    const int i = hitRow(e->position().toPoint());
    // A click is a press and a release on the same row.
    if (!pressed.isEmpty() && i >= 0 && row(i).key == pressed)
        pressRow(pressed);
}

void PaintedList::pressRow(const QString &key)
{
    setSelectedKey(key);
    Q_EMIT clicked(key);
}

void PaintedList::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int i = hitRow(e->position().toPoint());
    if (i >= 0 && m_rows[size_t(i)].selectable)
        Q_EMIT doubleClicked(row(i).key);
}

void PaintedList::contextMenuEvent(QContextMenuEvent *e)
{
    int i = -1;
    QPoint global = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        i = indexOf(m_selected);
        if (i >= 0)
            global = viewport()->mapToGlobal(rowRect(i).center());
    } else {
        i = hitRow(viewport()->mapFromGlobal(e->globalPos()));
    }
    if (i < 0 || !m_rows[size_t(i)].selectable)
        return;
    Q_EMIT contextRequested(row(i).key, global);
    e->accept();
}

void PaintedList::moveSelection(int step)
{
    if (m_rows.empty())
        return;
    int i = indexOf(m_selected);
    const int n = count();
    if (i < 0)
        i = step > 0 ? -1 : n;
    const int dir = step > 0 ? 1 : -1;
    const int t = std::clamp(i + step, 0, n - 1);
    int target = -1;
    // The nearest selectable row at or past the target, else the nearest one back towards i.
    for (int j = t; j >= 0 && j < n && target < 0; j += dir)
        if (m_rows[size_t(j)].selectable)
            target = j;
    for (int j = t - dir; target < 0 && j != i && j >= 0 && j < n; j -= dir)
        if (m_rows[size_t(j)].selectable)
            target = j;
    if (target < 0)
        return;
    setSelectedKey(row(target).key);
    ensureVisible(target);
}

void PaintedList::keyPressEvent(QKeyEvent *e)
{
    m_anchored = false;
    if (keyHook && keyHook(e))
        return;
    const int page = std::max(1, visibleRange().second - visibleRange().first);
    switch (e->key()) {
    case Qt::Key_Down: moveSelection(1); break;
    case Qt::Key_Up: moveSelection(-1); break;
    case Qt::Key_PageDown: moveSelection(page); break;
    case Qt::Key_PageUp: moveSelection(-page); break;
    case Qt::Key_Home: moveSelection(-count()); break;
    case Qt::Key_End: moveSelection(count()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_selected.isEmpty())
            Q_EMIT activated(m_selected);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        trimSlack();
        return;
    }
    trimSlack();
    e->accept();
}

// A press on a widget the list hosts (a row's widget, the editor) anchors the list as a press
// on a painted row does.
bool PaintedList::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton
        && o->isWidgetType()) {
        const auto *me = static_cast<QMouseEvent *>(e);
        m_mouse = static_cast<QWidget *>(o)->mapTo(viewport(), me->position().toPoint());
        m_mouseInside = true;
        m_anchored = !m_fit;
    }
    return QAbstractScrollArea::eventFilter(o, e);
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
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    relayoutScroll();
    m_keysValid = false;
}

void PaintedList::fitHeight()
{
    if (minimumHeight() != m_contentHeight || maximumHeight() != m_contentHeight) {
        setFixedHeight(m_contentHeight);
        updateGeometry();
    }
}

// The rows inside what the outer area shows of the list.
std::pair<int, int> PaintedList::fitRange() const
{
    const QRect shown = viewport()->visibleRegion().boundingRect();
    if (m_rows.empty() || shown.isEmpty())
        return {0, -1};
    const int first = firstFrom(shown.top());
    if (first >= count() || m_tops[size_t(first)] > shown.bottom())
        return {0, -1};
    const int last = int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, shown.bottom()) - m_tops.begin()) - 1;
    return {first, std::min(last, count() - 1)};
}

void PaintedList::wheelEvent(QWheelEvent *e)
{
    if (m_fit) {
        e->ignore(); // the outer area scrolls
        return;
    }
    m_anchored = false;
    QAbstractScrollArea::wheelEvent(e);
    trimSlack();
    // The hand turning the wheel is at the pointer: the row now under it is hovered.
    pointerMoved(e->position().toPoint(), e->globalPosition().toPoint());
    rehitTest(true);
}

} // namespace varno::kit
