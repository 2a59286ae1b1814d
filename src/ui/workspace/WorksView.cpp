/*
 * Shows the works pane: a scrolling list of painted card rows, with the open card's document panel
 * sliding in from the right. Store and UI state signals mark the list dirty; its refresh then
 * either patches the existing rows or rebuilds them from a snapshot of the store. Painting, hit
 * rectangles and hosted widgets all read that snapshot and the item vector, so the vector has to
 * stay in step with the rows given to the painted list. Popovers follow flags in the shared UI
 * state, and closing one only resets its flag. The pane itself watches the open note, shows or
 * hides the panel, and narrows the list as the panel moves.
 */
#include "ui/workspace/WorksView.h"

#include "app/Navigation.h"
#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/kit/Ticker.h"
#include "ui/doc/DocHost.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/Type.h"
#include "ui/parts/WorkRow.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/WorksChips.h"
#include "ui/workspace/WorksPopovers.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace varno::workspace {

namespace {

// Widths are outer widths: the 620 of the column includes a side of 30 on both edges, so texts get
// at most 560.
struct ListStyle {
    static constexpr int maxColumn = 620;
    static constexpr int side = 30;
    static constexpr qreal hintSize = 13;
    static constexpr qreal headerSize = 10;
    static constexpr qreal headerTracking = 1.6;
    static constexpr int headerGap = 7;
    static constexpr int rowOut = 8; // the hover wash reaches this far beyond the texts
    static constexpr qreal ring = 1.5, ringAlpha = 0.55, ringRadius = 8; // the keys' row
    static QColor headerInk() { return QColor(0xA2, 0x58, 0x1F); }
};

// The painted list's own numbering of row kinds. Only the cards and the headers are drawn by
// paintRow(); the hint, folder strip and empty rows carry real widgets placed over them, and the
// bottom row stays blank.
enum Kind : int { kHint, kSeg, kHeader, kCard, kEmptyFolder, kEmptyAll, kBottom };

// The switch has no default, so a compiler with enum warnings on can point out a new item kind.
// The return after it covers a value outside the enum.
Kind kindOf(workspace::Item::Kind k)
{
    switch (k) {
    case workspace::Item::Kind::folderHint: return kHint;
    case workspace::Item::Kind::segRow: return kSeg;
    case workspace::Item::Kind::header: return kHeader;
    case workspace::Item::Kind::card: return kCard;
    case workspace::Item::Kind::emptyFolder: return kEmptyFolder;
    case workspace::Item::Kind::emptyAll: return kEmptyAll;
    case workspace::Item::Kind::bottom: return kBottom;
    }
    return kBottom;
}

// Shared by measure() and paintRow(), so the height reserved for a header row fits the font it is
// drawn with.
QFont headerFont()
{
    QFont f = parts::monoFont(ListStyle::headerSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, ListStyle::headerTracking);
    return f;
}

} // namespace

// ---- the list

WorksList::WorksList(parts::ScreenEnv &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("worksList"));
    m_list = new kit::PaintedList(this);
    m_list->setObjectName(QStringLiteral("worksRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Drag events reach the viewport only if it accepts drops, and eventFilter() answers them
    // there.
    m_list->viewport()->setAcceptDrops(true);
    m_list->viewport()->installEventFilter(this);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    m_list->accessibleText = [this](const kit::PaintedRow &r) -> QString {
        // The row is found again by its key, because the item vector holds the group and index
        // needed to reach the card in the snapshot. A key without an item is read out as it is.
        const int i = m_list->indexOf(r.key);
        if (i < 0 || size_t(i) >= m_items.size())
            return r.key;
        const workspace::Item &it = m_items[size_t(i)];
        if (it.kind == workspace::Item::Kind::header)
            return it.group + QLatin1Char(' ') + QString::number(it.count);
        if (it.kind != workspace::Item::Kind::card)
            return QString();
        const Card &card = workspace::cardsOf(m_snap, it.group).at(it.index);
        return parts::WorkRow::accessibleText(parts::WorkRow::value(card, it.isNow, Clock::now()));
    };
    // A card row opens its note under it: expanded while the note shows.
    m_list->accessibleState = [this](const kit::PaintedRow &r) {
        // Only card keys parse as a UUID. The other rows give a null id and keep the default
        // state, so they are not announced as expandable.
        QAccessible::State s;
        const QUuid id = QUuid::fromString(r.key);
        if (id.isNull())
            return s;
        s.expandable = true;
        s.expanded = m_env.ui->openNote() == id;
        s.collapsed = !s.expanded;
        return s;
    };
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        // The null test keeps a click on a row that is not a card from toggling any note.
        const QUuid id = QUuid::fromString(key);
        if (!id.isNull())
            parts::WorkRow::toggleOpen(*m_env.ui, id);
    });
    // The keys open the selected card as a click does: Return (or Enter) and Space.
    connect(m_list, &kit::PaintedList::activated, this, [this](const QString &key) {
        const QUuid id = QUuid::fromString(key);
        if (!id.isNull())
            parts::WorkRow::toggleOpen(*m_env.ui, id);
    });
    m_list->keyHook = [this](QKeyEvent *e) {
        // The keypad flag is masked out before the test, so Space pressed with Ctrl, Shift or Alt
        // is left to the list's normal handling, as is Space with no row selected.
        if (e->key() != Qt::Key_Space || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
            || m_list->selectedKey().isEmpty())
            return false;
        const QUuid id = QUuid::fromString(m_list->selectedKey());
        if (!id.isNull())
            parts::WorkRow::toggleOpen(*m_env.ui, id);
        return true;
    };
    // The hint, the folder strip and the empty block are children of the viewport, not rows, so
    // scrolling has to move them by hand.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHosted(); });

    m_hint = new parts::WrapText(workspace::kFolderHintText, Font::sans(ListStyle::hintSize), T::sub(), m_list->viewport());
    // A 1.5 line box: 0.33 × 13 between lines, half of it above and below.
    m_hint->setLineBox(0.33 * ListStyle::hintSize, 0.165 * ListStyle::hintSize, 0.165 * ListStyle::hintSize);
    m_hint->setObjectName(QStringLiteral("worksFolderHint"));
    m_hint->hide();
    m_seg = new WorksSegRow(m_env, m_list->viewport());
    // Tab goes from chip to chip: the strip that scrolls them is no stop of its own (it says
    // nothing to a screen reader).
    for (QAbstractScrollArea *strip : m_seg->findChildren<QAbstractScrollArea *>())
        strip->setFocusPolicy(Qt::NoFocus);

    // Signals only mark the refresh dirty. The work is done in refresh(), which refreshNow() and
    // the viewport's paint event can also bring forward by flushing.
    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    connect(m_env.store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    connect(m_env.ui, &UIState::changed, m_refresh, [this](UIState::Field f) {
        using F = UIState::Field;
        // The row whose panel closed is no longer the chosen one (nor read as selected).
        if (f == F::openNote && !m_env.ui->openNote())
            m_list->setSelectedKey(QString());
        if (f == F::worksSeg || f == F::openNote || f == F::pickFor || f == F::worksMenu || f == F::worksMenuAsk
            || f == F::folderSheet)
            m_refresh->markDirty();
    });
    // Ages and staleness move with the clock, not only with the store.
    connect(m_env.ticker ? m_env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, this,
            [this] { m_list->viewport()->update(); });
    // Built once the pane has its size, on the first turn (or at the first paint).
    m_refresh->markDirty();
}

WorksList::~WorksList()
{
    // They live in the window's overlay, not in the list: gone from sight and from the pointer
    // now, deleted once the event that took the list away has returned.
    for (QWidget *w : {static_cast<QWidget *>(m_menu), static_cast<QWidget *>(m_import), static_cast<QWidget *>(m_sheet)})
        if (w) {
            w->hide();
            w->deleteLater();
        }
}

QWidget *WorksList::folderHint() const
{
    return m_hint;
}

// Null while no menu is open: syncOverlays() clears the slot when it drops the widget. The import
// popover and the order sheet behave the same way.
FolderMenu *WorksList::folderMenu() const
{
    return m_menu;
}

ImportPopover *WorksList::importPopover() const
{
    return m_import;
}

FolderOrderSheet *WorksList::orderSheet() const
{
    return m_sheet;
}

// Centres the text column in a row. A row 1000 wide gives outer 620 and x = left + 190 + 30, with
// a width of 560. A row 50 wide would give -10, which is held at 0.
QRect WorksList::column(const QRect &row) const
{
    const int outer = qMin(row.width(), ListStyle::maxColumn);
    const int x = row.left() + (row.width() - outer) / 2 + ListStyle::side;
    return QRect(x, row.top(), qMax(0, outer - 2 * ListStyle::side), row.height());
}

void WorksList::resizeEvent(QResizeEvent *)
{
    // The inner list is resized first, because the checks below measure against its viewport.
    m_list->setGeometry(rect());
    // A narrower list (a smaller window, the card panel sliding in) wraps the hints over more
    // lines, a wider one over fewer: their rows are measured again, only when that changes them.
    if (hintsMeasureOtherwise())
        rebuild();
    else
        placeHosted();
}

// Compares the heights stored at the last build with what the widgets need now. The folder hint
// wraps at the column width, the empty block at the full viewport width. An item's height includes
// the gap above it, so the gap is taken off before comparing.
bool WorksList::hintsMeasureOtherwise() const
{
    if (m_items.empty())
        return false; // not built yet: the first refresh measures
    const QRect vp = m_list->viewport()->rect();
    for (const workspace::Item &it : m_items) {
        if (it.kind == workspace::Item::Kind::folderHint
            && m_hint->heightForWidth(qMax(1, column(vp).width())) != m_heights.folderHint)
            return true;
        if (m_empty && (it.kind == workspace::Item::Kind::emptyFolder || it.kind == workspace::Item::Kind::emptyAll)
            && m_empty->heightForWidth(qMax(1, vp.width())) != it.height - it.gap)
            return true;
    }
    return false;
}

void WorksList::refreshNow()
{
    m_refresh->flush();
}

// Fills the row heights for the current column width and does nothing while that width stays the
// same. The heights of the empty blocks are not set here: rebuild() learns them from the widget
// itself. Fractional text heights are rounded up so that no row is too short for its content.
void WorksList::measure()
{
    const int w = column(m_list->viewport()->rect()).width();
    if (w == m_measuredFor)
        return;
    m_measuredFor = w;
    m_heights.folderHint = m_hint->heightForWidth(qMax(1, w));
    m_heights.segRow = 28;
    m_heights.header = int(std::ceil(QFontMetricsF(headerFont()).height()));
    m_heights.rowPlain = int(std::ceil(parts::WorkRow::height(false)));
    m_heights.rowLead = int(std::ceil(parts::WorkRow::height(true)));
}

// Keeps the widget of an empty list in step with its item; null removes it. The widget is
// recreated only when its key changes, so an unrelated refresh does not replace it under the
// pointer.
void WorksList::syncEmpty(const workspace::Item *item)
{
    // The key joins the row key, the total number of cards and a last digit telling whether the
    // inbox has cards, because the hint's wording is derived from these. A total of 12 with an
    // empty inbox ends in "|120", with a filled one in "|121".
    const QString key = item ? item->key + QLatin1Char('|') + QString::number(workspace::total(m_snap))
                                   + (workspace::cardsOf(m_snap, kInboxName).isEmpty() ? QStringLiteral("0") : QStringLiteral("1"))
                             : QString();
    if (key == m_emptyKey)
        return;
    m_emptyKey = key;
    delete m_empty;
    m_empty = nullptr;
    if (!item)
        return;
    UIState *ui = m_env.ui;
    // Captures the UI state pointer and the preset by value: the returned callback is used after
    // this function has returned, when its locals are gone.
    const auto openCapture = [ui](std::optional<CapturePreset> preset) {
        return [ui, preset] { ui->onOpenCapture(preset); };
    };
    if (item->kind == workspace::Item::Kind::emptyAll) {
        m_empty = new parts::EmptyCenter(workspace::kFirstTitle, workspace::firstHint(), std::nullopt,
                                         new parts::KeysMini(openCapture(std::nullopt)), m_list->viewport());
    } else {
        const QString name = item->group;
        const workspace::EmptyHint e = workspace::emptyFolderHint(name, workspace::total(m_snap), !m_snap.inbox.isEmpty());
        QWidget *mini = nullptr;
        if (e.keys) {
            mini = new parts::KeysMini(openCapture(std::nullopt));
        } else {
            parts::InputMiniSpec spec;
            spec.width = 340;
            spec.text = QStringLiteral("도쿄 숙소 알아보기");
            spec.tag = e.tag;
            spec.arrow = e.arrow;
            std::optional<CapturePreset> preset;
            // A capture begun from an empty folder is preset to that folder. From the inbox the
            // preset stays unset.
            if (name != kInboxName)
                preset = CapturePreset{Store::CaptureTarget::me(), name};
            mini = new parts::InputMini(spec, openCapture(preset));
        }
        std::optional<parts::EmptyLink> link;
        // The link opens nothing itself. Setting pickFor marks the list dirty, and the rebuild
        // that follows opens the import popover in syncOverlays().
        if (!e.link.isEmpty())
            link = parts::EmptyLink{e.link, [ui, name] { ui->setPickFor(name); }};
        m_empty = new parts::EmptyCenter(e.title, e.hint, link, mini, m_list->viewport());
    }
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_empty->show();
}

// Returns false as soon as the set or order of rows could differ, before anything has been
// altered, so refresh() can fall back to rebuild(). Returning true means the snapshot, strip,
// popovers and painting are all up to date.
bool WorksList::refreshInPlace(const AppState &s)
{
    // A memo keystroke or a rename changes one card: the same cards in the same places keep
    // their items, and only the cards of the lists that changed are looked at.
    const UIState &ui = *m_env.ui;
    // The folder and the import target are inputs to the item list, so a change in either needs
    // new items.
    if (m_items.empty() || m_builtSeg != ui.worksSeg() || m_builtPick != ui.pickFor() || m_builtWidth != m_measuredFor)
        return false;
    if (s.folderOrder != m_snap.folderOrder)
        return false;
    // Each item carries an isNow flag fixed when the items were built. This path does not touch
    // it, so a change of the running card needs a rebuild.
    const auto running = [](const AppState &x) { return x.now ? x.now->cardID : std::nullopt; };
    if (running(s) != running(m_snap))
        return false;
    QStringList changed;
    for (const QString &n : workspace::names(s)) {
        const QList<Card> &a = workspace::cardsOf(m_snap, n);
        const QList<Card> &b = workspace::cardsOf(s, n);
        // Qt lists share their data until written to. The snapshot still holds the old buffer, so
        // a changed list must have detached into another one; the same pointer and size therefore
        // mean the same cards, without comparing them.
        if (a.constData() == b.constData() && a.size() == b.size())
            continue;
        if (a.size() != b.size())
            return false;
        // The same length is not enough: a reordered or swapped card would leave items whose index
        // points at the wrong card.
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a.at(i).id != b.at(i).id)
                return false;
        changed << n;
    }
    bool heights = false;
    if (!changed.isEmpty()) {
        workspace::LeadCache &leads = workspace::LeadCache::shared();
        const QString *group = nullptr;
        bool inChanged = false;
        for (workspace::Item &it : m_items) {
            if (it.kind != workspace::Item::Kind::card)
                continue;
            // Cards of one folder normally follow each other and share the group string's data, so
            // the name is looked up once per run. If equal names had separate data, the only cost
            // would be one more lookup.
            if (!group || group->constData() != it.group.constData()) {
                group = &it.group;
                inChanged = changed.contains(it.group);
            }
            if (!inChanged)
                continue;
            // A card with a lead line takes a taller row. Gaining or losing that line is the one
            // change that alters the layout here; other edits need only a repaint.
            const bool has = !leads.get(workspace::cardsOf(s, it.group).at(it.index)).lead.isEmpty();
            if (has != it.hasLead) {
                it.hasLead = has;
                it.height = it.gap + (has ? m_heights.rowLead : m_heights.rowPlain);
                heights = true;
            }
        }
    }
    // Replaced only after the comparisons above, which need the old state, and before the rows are
    // set again and the popovers synced, which read the new one.
    m_snap = s;
    // New row heights shift everything below them, so the rows are handed over again and the
    // hosted widgets placed anew.
    if (heights) {
        std::vector<kit::PaintedRow> rows;
        rows.reserve(m_items.size());
        for (const workspace::Item &it : m_items)
            rows.push_back(kit::PaintedRow{it.key, kindOf(it.kind), it.height, it.kind == workspace::Item::Kind::card});
        m_list->setItems(std::move(rows));
        placeHosted();
    }
    // Needed even when no card changed: opening the folder menu or the order sheet alters only the
    // UI state and passes through this path.
    m_seg->sync();
    syncOverlays();
    m_list->viewport()->update();
    return true;
}

void WorksList::refresh()
{
    if (refreshInPlace(m_env.store->s()))
        return;
    rebuild();
}

// Builds everything from a fresh snapshot: items, the empty widget, rows, hosted widgets and
// popovers, in that order, since each step uses the result of the ones before.
void WorksList::rebuild()
{
    UIState &ui = *m_env.ui;
    m_snap = m_env.store->s();
    // A selected folder that left the order shows everything again (the inbox never leaves).
    if (ui.worksSeg() && !workspace::segment(m_snap, ui.worksSeg()))
        ui.setWorksSeg(std::nullopt);
    measure();
    m_items = workspace::items(m_snap, ui.worksSeg(), ui.pickFor(), m_heights, workspace::LeadCache::shared());
    m_builtSeg = ui.worksSeg();
    m_builtPick = ui.pickFor();
    m_builtWidth = m_measuredFor;
    // Points into the item vector, so it is valid only until that vector is assigned again below.
    const workspace::Item *empty = nullptr;
    for (const workspace::Item &it : m_items)
        if (it.kind == workspace::Item::Kind::emptyFolder || it.kind == workspace::Item::Kind::emptyAll)
            empty = &it;
    syncEmpty(empty);
    if (m_empty) {
        // The empty widget can be measured only once it exists, and it is made from an item. The
        // first pass therefore uses the height remembered from earlier, and a second pass follows
        // only if the real one differs. The slot refers to the stored heights, not to the items,
        // so it outlives the reassignment.
        const int h = m_empty->heightForWidth(qMax(1, m_list->viewport()->width()));
        int &slot = empty->kind == workspace::Item::Kind::emptyAll ? m_heights.emptyAll : m_heights.emptyFolder;
        if (h != slot) {
            slot = h;
            m_items = workspace::items(m_snap, ui.worksSeg(), ui.pickFor(), m_heights, workspace::LeadCache::shared());
        }
    }
    std::vector<kit::PaintedRow> rows;
    rows.reserve(m_items.size());
    // Collects the indexes of rows that may carry a widget. The size of the rows before the push
    // is the index of the row about to be added.
    m_hostedAt.clear();
    for (const workspace::Item &it : m_items) {
        if (it.kind != workspace::Item::Kind::card && it.kind != workspace::Item::Kind::header
            && it.kind != workspace::Item::Kind::bottom)
            m_hostedAt.push_back(int(rows.size()));
        rows.push_back(kit::PaintedRow{it.key, kindOf(it.kind), it.height, it.kind == workspace::Item::Kind::card});
    }
    m_list->setItems(std::move(rows));
    // The hint is shown only when its item leads the list. Otherwise it has no row, and
    // placeHosted() would leave it where it last stood.
    m_hint->setVisible(!m_items.empty() && m_items.front().kind == workspace::Item::Kind::folderHint);
    m_seg->sync();
    syncOverlays();
    placeHosted();
    m_list->viewport()->update();
}

// Lays the hosted widgets over their rows. It must run after any change of rows, scroll position
// or width, since nothing else moves them.
void WorksList::placeHosted()
{
    const QRect vp = m_list->viewport()->rect();
    for (const int i : m_hostedAt) {
        if (size_t(i) >= m_items.size())
            continue;
        const workspace::Item &it = m_items[size_t(i)];
        QWidget *w = nullptr;
        int h = 0;
        switch (it.kind) {
        case workspace::Item::Kind::folderHint:
            w = m_hint;
            h = m_heights.folderHint;
            break;
        case workspace::Item::Kind::segRow:
            w = m_seg;
            h = m_heights.segRow;
            break;
        case workspace::Item::Kind::emptyFolder:
        case workspace::Item::Kind::emptyAll:
            w = m_empty;
            h = it.height - it.gap;
            break;
        default:
            break;
        }
        if (!w)
            continue;
        // The row rectangle includes the gap above the content. A row at y 40 with a gap of 12
        // puts its widget at y 52, and scrolling is already counted in the row's position.
        const QRect r = m_list->rowRect(i);
        const QRect col = column(QRect(vp.left(), r.top() + it.gap, vp.width(), h));
        // The empty hint takes the full width, centred; the others sit in the column.
        w->setGeometry(w == m_empty ? QRect(vp.left(), col.top(), vp.width(), h) : col);
    }
}

// Gives the painted area of a card, widened by 8 on both sides like the hover wash in paintRow().
// A card that is not listed gives an empty rectangle.
QRect WorksList::cardRect(const QUuid &id) const
{
    // Row keys hold the UUID without braces; the braced form would match no row.
    const int i = m_list->indexOf(id.toString(QUuid::WithoutBraces));
    if (i < 0)
        return {};
    const workspace::Item &it = m_items[size_t(i)];
    QRect r = m_list->rowRect(i);
    r.setTop(r.top() + it.gap);
    return column(r).adjusted(-ListStyle::rowOut, 0, ListStyle::rowOut, 0);
}

void WorksList::paintRow(const kit::RowContext &c)
{
    if (c.index < 0 || size_t(c.index) >= m_items.size())
        return;
    const workspace::Item &it = m_items[size_t(c.index)];
    QPainter &p = *c.painter;
    QRect r = c.rect;
    r.setTop(r.top() + it.gap);
    const QRect col = column(r);
    if (it.kind == workspace::Item::Kind::header) {
        const QFont f = headerFont();
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(ListStyle::headerInk());
        const QString label = kit::PlainText::flatten(it.group);
        const qreal base = col.top() + fm.ascent();
        // Leaves 40 for the count after a long name. In a column of 560, a name 600 wide is held
        // to 520 and the count starts at 527; a name 100 wide puts it at 107.
        const qreal lw = qMin<qreal>(fm.horizontalAdvance(label), col.width() - 40);
        kit::PlainText::paint(&p, QRectF(col.left(), col.top(), lw + 2, fm.height()), label);
        QColor faint = ListStyle::headerInk();
        faint.setAlphaF(0.45f);
        p.setPen(faint);
        p.drawText(QPointF(col.left() + lw + ListStyle::headerGap, base), QString::number(it.count));
        return;
    }
    if (it.kind != workspace::Item::Kind::card)
        return;
    const QList<Card> &list = workspace::cardsOf(m_snap, it.group);
    if (it.index < 0 || it.index >= list.size())
        return;
    // The time is read at every paint, so the repaint on each tick is enough to move the ages on.
    const parts::WorkRow::Value v = parts::WorkRow::value(list.at(it.index), it.isNow, Clock::now());
    parts::WorkRow::Paint ctx;
    ctx.value = &v;
    // The keys' row is drawn as the pointer's is, and ringed while the list has the keyboard.
    const bool keyed = c.selected && c.focused;
    ctx.hover = c.hovered || keyed ? 1 : 0;
    ctx.now = it.isNow ? 1 : 0;
    const QRectF rowRect(col.adjusted(-ListStyle::rowOut, 0, ListStyle::rowOut, 0));
    p.save();
    parts::WorkRow::paint(p, rowRect, ctx);
    if (keyed) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(T::alpha(T::accent(), ListStyle::ringAlpha), ListStyle::ring));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ring is drawn 0.75 inwards and its whole 1.5 width
        // stays inside the row.
        const qreal in = ListStyle::ring / 2;
        p.drawPath(kit::Shapes::continuousRect(rowRect.adjusted(in, in, -in, -in), ListStyle::ringRadius));
    }
    p.restore();
}

// Brings the three popovers in line with the UI state. For each one it drops a widget that is no
// longer wanted or belongs to another folder, creates a missing one, then syncs what is there. The
// close callbacks only reset UI flags.
void WorksList::syncOverlays()
{
    UIState &ui = *m_env.ui;
    const std::optional<QString> seg = workspace::segment(m_snap, ui.worksSeg());
    const QMargins m = parts::popoverShadowMargins();

    // The slot is cleared at once, though the widget is deleted later, so the test right after can
    // already create its successor for another folder.
    const auto drop = [](auto &slot) {
        if (slot) {
            slot->hide();
            slot->deleteLater();
            slot.clear();
        }
    };
    // Each opens from its anchor through the layer's one call, closed by an outside click
    // (never by one on its toggle) or Escape.
    const auto open = [](QWidget *w, QWidget *anchor, kit::OverlayLayer::Align align, QPoint offset,
                         QWidget *toggle, std::function<void()> close) {
        kit::OverlayLayer::Popover how;
        how.align = align;
        how.offset = offset;
        how.ignoreAnchor = false;
        how.ignoreClicksOn = {toggle};
        how.onClose = std::move(close);
        kit::OverlayLayer::openPopover(w, anchor, how);
    };

    // Folder menu, under the menu button's top-right corner.
    const bool menuOn = ui.worksMenu() && seg && !ui.openNote();
    // The menu belongs to one folder. Choosing another while it is open replaces it instead of
    // renaming it.
    if (!menuOn || (m_menu && m_menu->name() != *seg))
        drop(m_menu);
    if (menuOn && !m_menu) {
        m_menu = new FolderMenu(m_env, *seg);
        // The close callback holds the UI state and not the list, because the popover lives in the
        // window's overlay and may be deleted after the list.
        UIState *u = &ui;
        open(m_menu, m_seg->menuButton(), kit::OverlayLayer::Align::End, QPoint(m.right(), 34 - 28 - m.top()),
             m_seg->menuButton(), [u] {
                 u->setWorksMenu(false);
                 u->setWorksMenuAsk(false);
             });
        m_menu->show();
    }
    if (m_menu)
        m_menu->sync();

    // Import popover, in the menu's place.
    const bool importOn = ui.pickFor() && seg && *ui.pickFor() == *seg;
    if (!importOn || (m_import && m_import->folder() != *seg))
        drop(m_import);
    if (importOn && !m_import) {
        m_import = new ImportPopover(m_env, *seg);
        UIState *u = &ui;
        // Without a visible menu button the popover hangs from the whole folder row. The offset
        // subtracts the height of whichever anchor was chosen, so the card lands at the same
        // depth.
        QWidget *anchor = m_seg->menuButton()->isVisible() ? static_cast<QWidget *>(m_seg->menuButton()) : m_seg;
        // Shadow margins belong to the widget but not to the visible card, so they are taken off.
        // With an anchor 28 high and a top margin of 20, y is 34 - 28 - 20 = -14.
        open(m_import, anchor, kit::OverlayLayer::Align::End, QPoint(m.right(), 34 - anchor->height() - m.top()),
             m_seg->menuButton(), [u] { u->setPickFor(std::nullopt); });
        m_import->show();
    }
    if (m_import)
        m_import->sync();

    // Folder order sheet, under the strip's top-left corner.
    if (!ui.folderSheet())
        drop(m_sheet);
    if (ui.folderSheet() && !m_sheet) {
        m_sheet = new FolderOrderSheet(m_env);
        // The card opens under the strip and ends above the window's lower edge; past that its
        // rows scroll.
        const int below = 34 - m.top();
        // The strip goes with the pane, which may go before the sheet.
        m_sheet->room = [sheet = m_sheet.data(), strip = QPointer<QWidget>(m_seg->strip()), below] {
            const QWidget *layer = sheet->parentWidget();
            // Until the sheet has a parent, or once the strip is gone, there is nothing to measure
            // against, so the height is left unlimited.
            if (!layer || !strip)
                return QWIDGETSIZE_MAX;
            // Goes through global coordinates, as the strip and the overlay layer are in different
            // branches of the widget tree. With the sheet's top at 94 in a layer 800 high, 706
            // remains; a top below the layer's edge gives 0.
            const int top = layer->mapFromGlobal(strip->mapToGlobal(QPoint(0, 0))).y() + below;
            return std::max(0, layer->height() - top);
        };
        UIState *u = &ui;
        open(m_sheet, m_seg->strip(), kit::OverlayLayer::Align::Start,
             QPoint(-m.left(), 34 - m_seg->strip()->height() - m.top()), m_seg->dots(),
             [u] { u->setFolderSheet(false); });
        m_sheet->show();
    }
    if (m_sheet)
        m_sheet->sync();
}

bool WorksList::eventFilter(QObject *o, QEvent *e)
{
    // The list is the fallback target of a chip drag: a release over it ends the drag quietly.
    if (o == m_list->viewport() && e->type() == QEvent::Resize) {
        // A pane shown after it was built gets its real width only now.
        if (column(m_list->viewport()->rect()).width() != m_measuredFor)
            m_refresh->markDirty();
        // Done at once, without waiting for the refresh, so the hosted widgets keep to the new
        // width in the meantime.
        placeHosted();
        return false;
    }
    if (o == m_list->viewport() && e->type() == QEvent::Paint && m_refresh->dirty())
        m_refresh->flush(); // never paint rows of an older state
    if (o == m_list->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves all
            // three types.
            auto *de = static_cast<QDropEvent *>(e);
            if (m_seg->ownDrag(de->mimeData(), de->source()))
                de->acceptProposedAction();
            else
                de->ignore();
            // Consumed here for foreign drags too, so the viewport's own handling cannot change
            // the answer.
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---- the pane

WorksView::WorksView(parts::ScreenEnv env, QWidget *parent) : QWidget(parent), m_env(env), m_intents(*env.store, *env.ui)
{
    setObjectName(QStringLiteral("worksView"));
    m_list = new WorksList(m_env, this);
    m_doc = new doc::DocHost(this, {reflowMs, false}, [this] { layoutNow(); });
    m_doc->onGone = [this] {
        // Still asked for a card that is no longer there: the "+" and the review pill come back.
        const std::optional<QUuid> id = m_env.ui->openNote();
        // The open note is read again at this point: if another card that still exists has been
        // opened meanwhile, it stays open.
        if (id && !m_env.store->card(*id))
            m_env.ui->setOpenNote(std::nullopt);
    };
    connect(m_env.ui, &UIState::changed, this, [this](UIState::Field f) {
        if (f == UIState::Field::openNote) {
            // Opening a card closes the folder menu and the import popover, and the review,
            // which lies over the list's right side where the card's panel comes (its pill is
            // back once the card is closed).
            if (m_env.ui->openNote()) {
                // These setters may signal again from inside this handler. Their fields are not
                // openNote, so such nested calls fall through without effect here.
                m_env.ui->setPanel(std::nullopt);
                m_env.ui->setWorksMenu(false);
                m_env.ui->setWorksMenuAsk(false);
                m_env.ui->setPickFor(std::nullopt);
            }
            syncPanel();
        }
    });
    // A store change can remove the open card, so its existence is checked again each time.
    connect(m_env.store, &Store::changed, this, [this] { syncPanel(); });
    // A note may already be open when the pane is built, and no signal would announce it.
    syncPanel();
}

WorksView::~WorksView() = default;

QWidget *WorksView::panel() const
{
    return m_doc->panel();
}

// The width of the fully open panel, whatever the progress of its sliding.
int WorksView::panelTargetWidth() const
{
    return workspace::panelWidth(width());
}

void WorksView::resizeEvent(QResizeEvent *)
{
    layoutNow();
}

void WorksView::layoutNow()
{
    const int pw = int(std::round(panelTargetWidth() * m_doc->shown()));
    m_list->setGeometry(0, 0, width() - pw, height());
    if (QWidget *panel = m_doc->panel())
        panel->setGeometry(width() - pw, 0, panelTargetWidth(), height());
    // The panel's fade owns its opacity; the list reflows under it.
}

// Three outcomes: no open note hides the panel, a note whose card has gone hides it with that
// reason, and an existing card is shown.
void WorksView::syncPanel()
{
    const std::optional<QUuid> id = m_env.ui->openNote();
    if (!id) {
        m_doc->hide();
        return;
    }
    if (!m_env.store->card(*id).has_value()) {
        // Finished, deleted or undone from outside: not under the person's hands.
        m_doc->hide(doc::DocHost::Why::itemGone);
        return;
    }
    // The first callback builds a panel, the second points an existing one at the card, so moving
    // between cards can reuse it. Both copy the id, since the local one ends with this call.
    m_doc->show(
        *id,
        [this, id] {
            auto *panel = new doc::DocPanel(*m_env.store, m_intents.docActions(), this);
            panel->setObjectName(QStringLiteral("worksDocPanel"));
            panel->setSubject(doc::DocSubject::card(*id));
            return panel;
        },
        [id](QWidget *panel) { static_cast<doc::DocPanel *>(panel)->setSubject(doc::DocSubject::card(*id)); });
}

// The view copies the environment, so the caller's reference need not outlive this call. The
// parent owns the returned widget; without one, the caller does.
QWidget *makeWorksPane(parts::ScreenEnv &env, QWidget *parent)
{
    return new WorksView(env, parent);
}

} // namespace varno::workspace
