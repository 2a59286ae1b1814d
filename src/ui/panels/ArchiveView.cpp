/*
 * Shows finished entries and trashed cards as one painted list under a search field and two tabs,
 * with a document panel that slides in from the right. Changes in the store, in some UI state or
 * on the ticker mark the view dirty, and refresh() then rebuilds m_value and the painted rows
 * together, one to one, so a row's index addresses both. Painting, hit tests and accessibility
 * look rows up in that value and share the same geometry helpers. Clicks go out through m_intents
 * and come back as another refresh, so a handler must not keep a row reference across an intent.
 */
#include "ui/panels/ArchiveView.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/PressRule.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/kit/Ticker.h"
#include "ui/doc/DocHost.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace varno::panels {

namespace {

// Pixel measures shared by refresh(), which turns some of them into row heights, and by the
// painting code, which takes the same amounts off again. A spacing changed in just one of the two
// places would cut the text or shift it.
struct ArchiveStyle {
    static constexpr int side = 28;
    static constexpr int headTop = 22;
    static constexpr int listTop = 8 + 12;
    static constexpr int listBottom = parts::CaptureFab::clearance; // the last row clear of the "+"
    static constexpr int sectionGap = 22;
    static constexpr int labelBelow = 6;
    // The hover wash reaches this far beyond the text column on both sides, and doneParts() takes
    // it in again. In a list 400 wide the column runs from 28 to 372, the wash from 20 to 380, and
    // the text starts at 28 again.
    static constexpr int rowOut = 8;
    static constexpr int emptyPadDone = 20, emptyPadTrash = 14;
    static constexpr int introBelow = 10;
    static constexpr int timeW = 40;
    static constexpr int gap = 14;
    // A title keeps this much (or its whole width) before the row shows its meta.
    static constexpr qreal titleMin = 112;
    static constexpr qreal folderMax = 140;
    static constexpr qreal folderMin = 36; // a folder cut shorter than this is left out
};

// refresh() measures the label height with this font and paintRow() draws with it, so both have to
// come through here.
QFont labelFont()
{
    QFont f = parts::monoFont(10);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return f;
}

QFont titleFont()
{
    QFont f = Font::sans(14);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.14);
    return f;
}

QFont folderFont()
{
    QFont f = parts::monoFont(10);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return f;
}

QString memoText()
{
    return QStringLiteral("적어둔 것 있음");
}

// Rounds up, because row heights are whole pixels and rounding down would cut the last fraction of
// a line: 16.3 becomes 17.
int lineH(const QFont &f)
{
    return int(std::ceil(QFontMetricsF(f).height()));
}

void paintSearchIcon(QPainter &p, QPointF o)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c(0xA9, 0xA2, 0x94);
    p.setPen(QPen(c, 1.2));
    p.setBrush(Qt::NoBrush);
    const qreal d = 8.2;
    // The pen is 1.2 wide and straddles the path, so the path is inset by 0.6 to keep the outer
    // diameter at 8.2. With o at 0 the path starts at 2.4 - 1.5 + 0.6 = 1.5 and is 7 wide, and the
    // stroke covers 0.9 to 9.1.
    const QRectF circle(o.x() + (13 - d) / 2 - 1.5 + 0.6, o.y() + (13 - d) / 2 - 1.5 + 0.6, d - 1.2, d - 1.2);
    p.drawEllipse(circle);
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(o + QPointF(8.7, 8.7), o + QPointF(11.7, 11.7));
    p.restore();
}

class SearchIcon : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(13, 13); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintSearchIcon(p, QPointF(0, 0));
    }
};

class SearchBack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), 8), parts::inkAt(0.045));
    }
};

// A tab with its count, which draws its own underline when selected. It has no Q_OBJECT, so it is
// looked up as a PlainButton by object name and cast back.
class Tab : public parts::PlainButton
{
public:
    Tab(QString title, std::function<void()> action, QWidget *parent) : PlainButton(std::move(action), parent), m_title(std::move(title))
    {
        setLabelText(m_title);
    }
    void set(bool on, int count)
    {
        // refresh() calls this on each run, so an unchanged state returns before it causes a
        // relayout or a repaint.
        if (on == m_on && count == m_count)
            return;
        m_on = on;
        m_count = count;
        // The label holds title and count together, and tabText() reads it back in that form.
        setLabelText(m_title + QLatin1Char(' ') + QString::number(count));
        setAccessibleState(parts::selectedState(on));
        // The selected title is demi-bold and the count may gain a digit, so the preferred width
        // changes with the state.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF tf(Font::sans(13, m_on ? QFont::DemiBold : QFont::Normal));
        const QFontMetricsF cf(parts::monoFont(10));
        // The last 18 is empty space before the next tab, which paintEvent() leaves out of the
        // underline. A title of 40.3 and a count of 12.1 give 84.4, rounded up to 85, with an
        // underline 67 wide.
        return QSize(int(std::ceil(4 + tf.horizontalAdvance(m_title) + 6 + cf.horizontalAdvance(QString::number(m_count)) + 4 + 18)),
                     34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFont tf = Font::sans(13, m_on ? QFont::DemiBold : QFont::Normal);
        const QFontMetricsF tfm(tf);
        const parts::LineBox box = parts::cssLine(13);
        // The baseline comes from the title's font and the count is drawn on it too, so the
        // smaller digits line up with the title.
        const qreal base = box.firstBaseline(tf, parts::naturalLine(13));
        p.setFont(tf);
        p.setPen(m_on ? T::ink() : T::dim1());
        p.drawText(QPointF(4, base), m_title);
        const qreal tw = tfm.horizontalAdvance(m_title);
        p.setFont(parts::monoFont(10));
        p.setPen(T::dim3());
        p.drawText(QPointF(4 + tw + 6, base), QString::number(m_count));
        if (m_on)
            p.fillRect(QRectF(0, height() - 1.5, width() - 18, 1.5), T::ink());
    }

private:
    QString m_title;
    bool m_on = false;
    // Starts at -1 so that a first set(false, 0) differs from the stored state; with 0 it would
    // return early and leave the label without its count.
    int m_count = -1;
};

// Draws the hairline under the tabs. Child widgets are painted after their parent, so the line
// cannot cover the underline of the selected tab.
class TabsRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), parts::inkAt(0.1));
    }
};

} // namespace

// Both env.store and env.ui are dereferenced at once and must not be null. The order in the body
// matters: the first refresh() comes last, because it reaches into the tabs, the search field, the
// clear button, the list and the panel host.
ArchiveView::ArchiveView(parts::ScreenEnv env, QWidget *parent)
    : QWidget(parent), m_env(env), m_intents(*env.store, *env.ui)
{
    setObjectName(QStringLiteral("archiveView"));
    // The host's callback comes back to layoutNow(), which asks the host how much of the panel is
    // shown.
    m_doc = new doc::DocHost(this, {160, true}, [this] { layoutNow(); });
    m_doc->onGone = [this] {
        // Still asked for an entry that is no longer there: what an open panel hides comes back.
        if (m_env.ui->archiveDoc() && !m_value.openDoc)
            m_env.ui->setArchiveDoc(std::nullopt);
    };
    m_header = new QWidget(this);
    auto *hv = new QVBoxLayout(m_header);
    hv->setContentsMargins(ArchiveStyle::side, ArchiveStyle::headTop, ArchiveStyle::side, 0);
    hv->setSpacing(0);

    auto *search = new SearchBack(m_header);
    search->setFixedHeight(34);
    auto *sl = new QHBoxLayout(search);
    sl->setContentsMargins(12, 0, 12, 0);
    sl->setSpacing(10);
    sl->addWidget(new SearchIcon(search), 0, Qt::AlignVCenter);
    text::RuledLook look;
    look.placeholder = QStringLiteral("끝낸 일, 버린 카드 검색");
    look.size = 13;
    look.tracking = -0.01;
    look.keepPlaceholder = true;
    m_search = new text::RuledField(look, search);
    m_search->setObjectName(QStringLiteral("archiveSearch"));
    m_search->setFixedHeight(34);
    // Set before onText is connected, so filling in the stored query is not reported back as
    // typing.
    m_search->setFieldText(m_env.ui->archiveQuery());
    // The field filters nothing itself: the query goes to the UI state, and refresh() reads it
    // from there.
    m_search->onText = [this](const QString &t) { m_intents.setQuery(t); };
    sl->addWidget(m_search, 1);
    m_clear = new theme::HoverText(QStringLiteral("지우기"), 11, T::dim1(), T::ink(), QFont::Normal, false, false,
                                   [this] {
                                       m_intents.clearQuery();
                                       // Emptied here by hand, because refresh() leaves the text
                                       // of a focused field alone.
                                       m_search->setFieldText(QString());
                                   },
                                   search);
    m_clear->setObjectName(QStringLiteral("archiveClear"));
    sl->addWidget(m_clear, 0, Qt::AlignVCenter);
    hv->addWidget(search);

    m_tabs = new TabsRow(m_header);
    auto *tl = new QHBoxLayout(m_tabs);
    tl->setContentsMargins(0, 16, 0, 0);
    tl->setSpacing(2);
    auto *done = new Tab(QStringLiteral("끝낸 것"), [this] { m_intents.showTab(QStringLiteral("done")); }, m_tabs);
    // refresh() looks both tabs up by these names and expects to find them, and tabText() builds
    // the same names from a key, so a rename has to reach all three places.
    done->setObjectName(QStringLiteral("tab_done"));
    auto *trash = new Tab(QStringLiteral("휴지통"), [this] { m_intents.showTab(QStringLiteral("trash")); }, m_tabs);
    trash->setObjectName(QStringLiteral("tab_trash"));
    tl->addWidget(done);
    tl->addWidget(trash);
    tl->addStretch(1);
    hv->addWidget(m_tabs);

    m_list = new kit::PaintedList(this);
    m_list->setObjectName(QStringLiteral("archiveRows"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // Without tracking, Qt sends move events just while a button is held, and the hover colour of
    // the trash buttons would not follow the pointer.
    m_list->viewport()->setMouseTracking(true);
    // The viewport, not this widget, receives the mouse events over the rows, hence the filter.
    m_list->viewport()->installEventFilter(this);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    // A day's label heads its rows; the trash's intro and the empty texts are plain sentences.
    m_list->accessibleRole = [](const kit::PaintedRow &r) {
        // The kind was stored as an int by refresh(), so the cast gives back the same enumerator.
        // The default covers the intro, the empty text and the bottom row.
        switch (ArchiveRow::Kind(r.kind)) {
        case ArchiveRow::section: return QAccessible::Heading;
        case ArchiveRow::done:
        case ArchiveRow::trash: return QAccessible::ListItem;
        default: return QAccessible::StaticText;
        }
    };
    m_list->accessibleText = [this](const kit::PaintedRow &r) -> QString {
        // The key is resolved to an index, which is then valid for m_value.rows as well; the
        // bounds check covers a key that is no longer listed.
        const int i = m_list->indexOf(r.key);
        if (i < 0 || size_t(i) >= m_value.rows.size())
            return QString();
        const ArchiveRow &row = m_value.rows[size_t(i)];
        // A finished entry is read out as its time and title; the folder and the memo note are
        // left out.
        if (row.item)
            return rowTime(*row.item, row.older) + QLatin1Char(' ') + row.item->title;
        if (row.card)
            return row.card->text;
        return row.text;
    };
    m_list->accessibleLinks = [this](const kit::PaintedRow &r, const QRect &) {
        std::vector<kit::AccessibleItem> links;
        const int i = m_list->indexOf(r.key);
        if (i < 0 || size_t(i) >= m_value.rows.size() || m_value.rows[size_t(i)].kind != ArchiveRow::trash)
            return links;
        const QUuid id = m_value.rows[size_t(i)].card->id;
        // The actions copy the intents and the id instead of pointing into m_value, whose rows are
        // replaced by the next refresh and may be gone when a link is used.
        const ArchiveIntents intents = m_intents;
        links.push_back(kit::accessibleLink(QStringLiteral("되돌리기"), buttonRect(i, false),
                                            [intents, id] { intents.restore(id); }));
        links.push_back(kit::accessibleLink(QStringLiteral("정말 버리기"), buttonRect(i, true),
                                            [intents, id] { intents.discard(id); }));
        return links;
    };
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        const int i = m_list->indexOf(key);
        // Trash rows arrive here too but carry no item, so they stop at this test; their two
        // buttons are handled by clickAt() from the event filter.
        if (i < 0 || size_t(i) >= m_value.rows.size() || !m_value.rows[size_t(i)].item)
            return;
        m_intents.toggleDoc(*m_value.rows[size_t(i)].item);
    });

    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    connect(m_env.store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    connect(m_env.ui, &UIState::changed, m_refresh, [this](UIState::Field f) {
        using F = UIState::Field;
        // These are the UI fields that refresh() reads. If it comes to read another one, that
        // field has to be added here, or the list stays stale when it changes.
        if (f == F::archiveTab || f == F::archiveQuery || f == F::archiveDoc)
            m_refresh->markDirty();
    });
    // Midnight moves entries from "오늘" to "어제" without any store change.
    connect(m_env.ticker ? m_env.ticker : &kit::Ticker::shared(), &kit::Ticker::tick, m_refresh,
            &kit::Refresh::markDirty);
    // The first fill runs directly, so the rows, labels and counts are there as soon as the
    // constructor returns.
    refresh();
}

ArchiveView::~ArchiveView() = default;

QWidget *ArchiveView::panel() const
{
    return m_doc->panel();
}

QWidget *ArchiveView::clearButton() const
{
    return m_clear;
}

void ArchiveView::refreshNow()
{
    m_refresh->flush();
}

// Gives the label as shown, title and count, for "done" or "trash"; an unknown key gives an empty
// string.
QString ArchiveView::tabText(const QString &key) const
{
    auto *t = findChild<parts::PlainButton *>(QStringLiteral("tab_") + key);
    return t ? t->labelText() : QString();
}

QStringList ArchiveView::sectionLabels() const
{
    QStringList out;
    for (const ArchiveRow &r : m_value.rows)
        if (r.kind == ArchiveRow::section)
            out << r.text;
    return out;
}

// Rebuilds everything shown from the store and the UI state: first the sources, then the row
// metrics, then m_value, then the widgets that mirror it. The panel comes last, since syncPanel()
// decides by the new m_value.
void ArchiveView::refresh()
{
    const Store &store = *m_env.store;
    const UIState &ui = *m_env.ui;
    m_index.update(store.doneHistory());
    // The implicitly shared copy keeps the cards alive that m_value's rows point at, even after
    // the store changes its own list. Replacing it can free the previous cards, so nothing may
    // read m_value between this line and its new assignment below.
    m_trash = store.s().trash;
    ArchiveMetrics metrics;
    // The height includes the space under the label, which paintRow() takes off again before it
    // draws; introH works the same way.
    metrics.labelH = lineH(labelFont()) + ArchiveStyle::labelBelow;
    metrics.textH = lineH(Font::sans(14));
    metrics.introH = lineH(Font::sans(12)) + ArchiveStyle::introBelow;
    metrics.doneRowH = doneRowH;
    metrics.trashRowH = trashRowH;
    metrics.listTop = ArchiveStyle::listTop;
    metrics.listBottom = ArchiveStyle::listBottom;
    metrics.sectionGap = ArchiveStyle::sectionGap;
    metrics.emptyPadDone = ArchiveStyle::emptyPadDone;
    metrics.emptyPadTrash = ArchiveStyle::emptyPadTrash;
    const std::optional<HistoryItem> &doc = ui.archiveDoc();
    m_value = archiveValue(ArchiveInput{m_index, m_trash, store.s().history, ui.archiveTab(), ui.archiveQuery(),
                                        doc ? std::optional<QUuid>(doc->id) : std::nullopt, Clock::now()},
                           metrics);

    // The lookup goes by the base type, and the cast is valid because the constructor gives these
    // names to Tab objects.
    static_cast<Tab *>(findChild<parts::PlainButton *>(QStringLiteral("tab_done")))->set(m_value.doneTab, m_value.doneCount);
    static_cast<Tab *>(findChild<parts::PlainButton *>(QStringLiteral("tab_trash")))->set(!m_value.doneTab, m_value.trashCount);
    m_clear->setVisible(!m_value.query.isEmpty());
    // A focused field keeps what is being typed, caret included. Without focus it follows a query
    // that was changed elsewhere.
    if (!m_search->hasFocus() && m_search->text() != m_value.query)
        m_search->setFieldText(m_value.query);

    // Built in the order of m_value.rows with none skipped, because paintRow() and the hit tests
    // use the list's index directly on m_value.rows.
    std::vector<kit::PaintedRow> rows;
    rows.reserve(m_value.rows.size());
    for (const ArchiveRow &r : m_value.rows)
        rows.push_back(kit::PaintedRow{r.key, int(r.kind), r.height, r.kind == ArchiveRow::done || r.kind == ArchiveRow::trash});
    m_list->setItems(std::move(rows));
    // Another search or tab is another list: it opens at its top, not where the last one was
    // left (its rows would land under the tabs, or 150 rows down once the search is cleared).
    const QString shown = (m_value.doneTab ? u"done\x1f"_s : u"trash\x1f"_s) + normalizedQuery(m_value.query);
    // The comparison uses the normalized query, so an edit that normalizes to the same text keeps
    // the scroll position. The separator keeps the tab name and the query apart.
    if (shown != m_shownList) {
        m_shownList = shown;
        m_list->verticalScrollBar()->setValue(0);
    }
    // The painted rows carry just key, kind, height and a flag. A new title or a moved open-entry
    // dot changes none of these, so the repaint is asked for here.
    m_list->viewport()->update();
    syncPanel();
}

void ArchiveView::resizeEvent(QResizeEvent *)
{
    layoutNow();
}

// The full width of the open panel, whatever part of it is shown at the moment. A pane that has no
// width yet is reckoned as 900.
int ArchiveView::panelTargetWidth() const
{
    return archivePanelWidth(width() > 0 ? width() : 900);
}

// The list gives up the shown part of the panel, while the panel keeps its full width and sticks
// out past the right edge. In a pane 1000 wide with a target of 400 and a quarter shown, the list
// gets 900 and the panel spans 900 to 1300, so its contents slide in without being squeezed.
void ArchiveView::layoutNow()
{
    const int pw = int(std::round(panelTargetWidth() * m_doc->shown()));
    const int w = width() - pw;
    const int hh = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, w, hh);
    m_list->setGeometry(0, hh, w, height() - hh);
    // There may be no panel at all, in which case the list and the header are the whole layout.
    if (QWidget *panel = m_doc->panel())
        panel->setGeometry(w, 0, panelTargetWidth(), height());
}

// Brings the panel in line with m_value.openDoc. It runs at the end of each refresh, so hide() is
// also called when nothing was open, and show() again for an entry that is already shown.
void ArchiveView::syncPanel()
{
    if (!m_value.openDoc) {
        // Still asked for but gone from the timeline (deleted, undone from outside): not under
        // the person's hands.
        const bool gone = m_env.ui->archiveDoc().has_value();
        // A request still held by the UI state while m_value has no such entry means the entry
        // vanished; no request at all means it was closed or not opened.
        m_doc->hide(gone ? doc::DocHost::Why::itemGone : doc::DocHost::Why::asked);
        return;
    }
    // Another entry gets a fresh panel, never the old one updated.
    const QUuid id = *m_value.openDoc;
    // The id is captured by value, so the factory does not depend on m_value or on this call still
    // being active.
    m_doc->show(id, [this, id] {
        auto *panel = new doc::DocPanel(*m_env.store, m_intents.docActions(), this);
        panel->setObjectName(QStringLiteral("archiveDocPanel"));
        panel->setSubject(doc::DocSubject::past(id));
        return panel;
    });
}

void ArchiveView::paintEvent(QPaintEvent *)
{
}

// Lays out the two buttons from the right edge, for painting, hit tests and accessible links
// alike. QRect::right() is one less than the true edge, hence the + 1. In a row 400 wide the edge
// is 368; with texts 60 and 40 wide, discard starts at 308 and restore at 308 - 14 - 40 = 254.
QRect ArchiveView::buttonRect(int index, bool discard) const
{
    const QRect r = m_list->rowRect(index);
    const QRect col = r.adjusted(ArchiveStyle::side + 4, 0, -ArchiveStyle::side - 4, 0);
    const QFontMetricsF fm(Font::sans(12));
    const int dw = int(std::ceil(fm.horizontalAdvance(QStringLiteral("정말 버리기"))));
    const int rw = int(std::ceil(fm.horizontalAdvance(QStringLiteral("되돌리기"))));
    const QRect d(col.right() + 1 - dw, r.top(), dw, r.height());
    if (discard)
        return d;
    return QRect(d.left() - ArchiveStyle::gap - rw, r.top(), rw, r.height());
}

ArchiveView::DoneRowParts ArchiveView::doneParts(const HistoryItem &h, const QRectF &wash) const
{
    // Right to left: the arrow, then the memo note and the folder as long as the title keeps a
    // readable width; in a narrow column the meta gives way first (the note, then the folder's
    // end), the title last.
    DoneRowParts out;
    const QRectF inner = wash.adjusted(ArchiveStyle::rowOut, 0, -ArchiveStyle::rowOut, 0);
    const qreal top = wash.top(), height = wash.height();
    qreal x = inner.left();
    out.time = QRectF(x, top, ArchiveStyle::timeW, height);
    x += ArchiveStyle::timeW + ArchiveStyle::gap;
    qreal right = inner.right();
    const qreal arrowW = QFontMetricsF(Font::sans(12)).horizontalAdvance(QStringLiteral("→"));
    // The extra pixel, here and in the folder and memo rectangles, is slack for drawText() beyond
    // the measured width; it is not taken from `right`.
    out.arrow = QRectF(right - arrowW, top, arrowW + 1, height);
    right -= arrowW + ArchiveStyle::gap;

    const QFontMetricsF tm(titleFont()), fm(folderFont());
    // A title shorter than titleMin reserves just its own width, which leaves more room for the
    // meta.
    const qreal keep = std::min<qreal>(tm.horizontalAdvance(h.title), ArchiveStyle::titleMin);
    // For an inner width of 300 starting at 0, x is 54; an arrow 12 wide puts `right` at 274, and
    // a long title keeps 112, so 108 is left for the meta.
    const qreal room = right - x - keep; // what the meta may take, gaps included
    const QString folder = rowFolder(h);
    // Measured after the cut to folderMax, so a very long folder name does not count with its full
    // width.
    const qreal folderW = folder.isEmpty() ? 0 : fm.horizontalAdvance(kit::PlainText::elide(folder, fm, ArchiveStyle::folderMax));
    const qreal memoW = hasMemo(h.context) ? QFontMetricsF(Font::sans(11)).horizontalAdvance(memoText()) : 0;
    auto need = [](qreal w) { return w > 0 ? w + ArchiveStyle::gap : 0; };
    // The note is shown if the folder still gets its minimum beside it. With room 108, a note of
    // 70 and a folder of 60 need 84 + min(74, 50) = 134, so the note is dropped. Without a folder
    // the second term is 0.
    out.memo = memoW > 0 && need(memoW) + std::min(need(folderW), ArchiveStyle::folderMin + ArchiveStyle::gap) <= room;
    if (!folder.isEmpty()) {
        const qreal left = room - (out.memo ? need(memoW) : 0) - ArchiveStyle::gap;
        const QString shown = kit::PlainText::elide(folder, fm, std::min(left, ArchiveStyle::folderMax));
        // A naturally short folder, say 20 wide, needs just its 20; a longer one needs at least
        // folderMin. In the example above 94 is left, the folder of 60 fits whole, and the title
        // runs from 54 to 200.
        if (left >= std::min(folderW, ArchiveStyle::folderMin) && !shown.isEmpty()) {
            out.folder = shown;
            const qreal w = fm.horizontalAdvance(shown);
            out.folderRect = QRectF(right - w, top, w + 1, height);
            right -= w + ArchiveStyle::gap;
        }
    }
    if (out.memo) {
        out.memoRect = QRectF(right - memoW, top, memoW + 1, height);
        right -= memoW + ArchiveStyle::gap;
    }
    // In a very narrow column `right` can fall left of x; the title then gets zero width, not a
    // negative one.
    out.title = QRectF(x, top, std::max<qreal>(0, right - x), height);
    return out;
}

// Repeats the insets of paintRow() (gap off the top, side in, rowOut back out) and calls the same
// doneParts(), so the two must change together. If no such row is listed, the result is a null
// rectangle and the out parameters stay untouched.
QRectF ArchiveView::doneTitleRect(const QUuid &id, QString *folder, bool *memo) const
{
    for (size_t i = 0; i < m_value.rows.size(); ++i) {
        const ArchiveRow &row = m_value.rows[i];
        if (row.kind != ArchiveRow::done || row.item->id != id)
            continue;
        QRect r = m_list->rowRect(int(i));
        r.setTop(r.top() + row.gap);
        const QRect col = r.adjusted(ArchiveStyle::side, 0, -ArchiveStyle::side, 0);
        const DoneRowParts lay = doneParts(*row.item, QRectF(col.adjusted(-ArchiveStyle::rowOut, 0, ArchiveStyle::rowOut, 0)));
        if (folder)
            *folder = lay.folder;
        if (memo)
            *memo = lay.memo;
        return lay.title;
    }
    return {};
}

QRect ArchiveView::restoreRect(const QUuid &id) const
{
    // The prefix and the id without braces have to match the key of a trash row. A card that is
    // not in the list now, as on the done tab, gives an empty rectangle.
    const int i = m_list->indexOf(QStringLiteral("t:") + id.toString(QUuid::WithoutBraces));
    return i < 0 ? QRect() : buttonRect(i, false);
}

QRect ArchiveView::discardRect(const QUuid &id) const
{
    const int i = m_list->indexOf(QStringLiteral("t:") + id.toString(QUuid::WithoutBraces));
    return i < 0 ? QRect() : buttonRect(i, true);
}

void ArchiveView::paintRow(const kit::RowContext &c)
{
    if (c.index < 0 || size_t(c.index) >= m_value.rows.size())
        return;
    const ArchiveRow &row = m_value.rows[size_t(c.index)];
    QPainter &p = *c.painter;
    p.setRenderHint(QPainter::Antialiasing);
    QRect r = c.rect;
    // The gap is part of the row's height but stays blank above it; moving just the top edge
    // leaves the bottom where the list put it.
    r.setTop(r.top() + row.gap);
    const QRect col = r.adjusted(ArchiveStyle::side, 0, -ArchiveStyle::side, 0);
    switch (row.kind) {
    case ArchiveRow::section:
        p.setFont(labelFont());
        p.setPen(T::dim2());
        p.drawText(QRectF(col.adjusted(4, 0, -4, -ArchiveStyle::labelBelow)), Qt::AlignLeft | Qt::AlignTop, row.text);
        return;
    case ArchiveRow::empty:
        p.setFont(Font::sans(14));
        p.setPen(T::sub());
        // Takes off all but one line from the bottom: a row 60 high with no gap and a line height
        // of 20 loses 40, and the text sits in the top 20.
        kit::PlainText::paint(&p, QRectF(col.adjusted(4, 0, -4, 0)).adjusted(0, 0, 0, -(row.height - row.gap - lineH(Font::sans(14)))),
                              row.text, Qt::AlignLeft | Qt::AlignTop);
        return;
    case ArchiveRow::intro:
        p.setFont(Font::sans(12));
        p.setPen(T::dim1());
        p.drawText(QRectF(col.adjusted(4, 0, -4, -ArchiveStyle::introBelow)), Qt::AlignLeft | Qt::AlignTop, row.text);
        return;
    case ArchiveRow::done: {
        const HistoryItem &h = *row.item;
        const QRectF wash = QRectF(col.adjusted(-ArchiveStyle::rowOut, 0, ArchiveStyle::rowOut, 0));
        if (c.hovered)
            p.fillPath(kit::Shapes::continuousRect(wash, 7), parts::inkAt(0.025));
        p.fillRect(QRectF(wash.left(), wash.top(), wash.width(), 0.5), parts::inkAt(0.08));
        // openDoc is optional, and an empty one compares unequal to any id, so no dot is drawn
        // while no entry is open.
        if (m_value.openDoc == h.id) {
            p.setPen(Qt::NoPen);
            p.setBrush(T::accent());
            // The dot is 5 wide with its centre 8 left of the wash: for a wash starting at 20 it
            // covers 9.5 to 14.5.
            p.drawEllipse(QRectF(wash.left() - 8 - 2.5, wash.center().y() - 2.5, 5, 5));
        }
        const DoneRowParts lay = doneParts(h, wash);
        p.setFont(parts::monoFont(10));
        p.setPen(T::dim3());
        p.drawText(lay.time, Qt::AlignLeft | Qt::AlignVCenter, rowTime(h, row.older));
        p.setFont(Font::sans(12));
        p.drawText(lay.arrow, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("→"));
        if (!lay.folder.isEmpty()) {
            p.setFont(folderFont());
            p.setPen(T::dim2());
            p.drawText(lay.folderRect, Qt::AlignLeft | Qt::AlignVCenter, lay.folder);
        }
        if (lay.memo) {
            p.setFont(Font::sans(11));
            p.setPen(T::dim3());
            p.drawText(lay.memoRect, Qt::AlignLeft | Qt::AlignVCenter, memoText());
        }
        p.setFont(titleFont());
        p.setPen(T::body());
        kit::PlainText::paint(&p, lay.title, h.title);
        return;
    }
    case ArchiveRow::trash: {
        const QRectF rr(col);
        p.fillRect(QRectF(rr.left(), rr.top(), rr.width(), 0.5), parts::inkAt(0.08));
        const QRect restore = buttonRect(c.index, false), discard = buttonRect(c.index, true);
        p.setFont(Font::sans(12));
        // m_mouse and the button rectangles are both in viewport coordinates, so they compare
        // directly.
        p.setPen(restore.contains(m_mouse) ? T::ink() : T::body());
        p.drawText(restore, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("되돌리기"));
        p.setPen(discard.contains(m_mouse) ? T::ink() : T::dim2());
        p.drawText(discard, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("정말 버리기"));
        p.setFont(titleFont());
        p.setPen(T::sub());
        // The title ends one gap before the restore button: from 28 + 4 = 32, with restore at 254,
        // it is 254 - 14 - 28 - 4 = 208 wide and stops at 240.
        kit::PlainText::paint(&p, QRectF(rr.left() + 4, rr.top(), restore.left() - ArchiveStyle::gap - rr.left() - 4, rr.height()),
                              row.card->text);
        return;
    }
    // Draws nothing; the row is there for its height.
    case ArchiveRow::bottom:
        return;
    }
}

// Acts on the two buttons of a trash row, with the same rectangles that were painted. A point on
// the title, between the buttons or on another kind of row does nothing.
void ArchiveView::clickAt(const QPoint &pos)
{
    const int i = m_list->rowAt(pos.y());
    if (i < 0 || size_t(i) >= m_value.rows.size() || m_value.rows[size_t(i)].kind != ArchiveRow::trash)
        return;
    const ArchiveRow &row = m_value.rows[size_t(i)];
    // Copied before the intent runs, since a store change can lead to a refresh that replaces the
    // row this reference points into.
    const QUuid id = row.card->id;
    const bool restore = buttonRect(i, false).contains(pos), discard = buttonRect(i, true).contains(pos);
    if (!restore && !discard)
        return;
    if (restore)
        m_intents.restore(id);
    else
        m_intents.discard(id);
}

// Watches the viewport's events without consuming them: they go on to the list, which still
// handles its own hover and clicks.
bool ArchiveView::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_list->viewport()) {
        if (e->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(e);
            m_mouse = me->position().toPoint();
            // The button colours depend on m_mouse at paint time, so a move has to cause a
            // repaint.
            m_list->viewport()->update();
        } else if (e->type() == QEvent::Leave) {
            // A point outside the viewport, so that no button stays highlighted after the pointer
            // has left.
            m_mouse = QPoint(-1, -1);
            m_list->viewport()->update();
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            // A row's buttons take it out of the list and the next row slides up under the
            // pointer: one press per gesture.
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->button() == Qt::LeftButton)
                m_pressActs = kit::pressActs(me);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(e);
            // The exchange clears the flag, so one accepted press gives at most one click. The
            // button test comes first, so releasing another button does not use up a pending left
            // press.
            if (me->button() == Qt::LeftButton && std::exchange(m_pressActs, false))
                clickAt(me->position().toPoint());
        }
    }
    return QWidget::eventFilter(o, e);
}

// The view keeps its own copy of env, and a parent, if given, owns the view in the usual Qt way.
QWidget *makeArchivePane(parts::ScreenEnv &env, QWidget *parent)
{
    return new ArchiveView(env, parent);
}

} // namespace varno::panels
