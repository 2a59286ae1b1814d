/*
 * Runs the picker from search text to started card. A change of the text goes through rebuild,
 * which narrows the shared search and scans for a first page, then showFound, which has the rows
 * listed anew where needed and the popover sized to them. The groups, the flat entries and the two
 * key maps are filled together in listRows and have to agree, because painting, hovering and
 * clicking find a card through its row key. The highlight index counts cards, not titles or gaps.
 * Newly given cards appear at the next rebuild, whichever call causes it.
 */
#include "ui/now/PickPopover.h"

#include "ui/kit/Shapes.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>
#include <cmath>

namespace varno::now {

namespace {
constexpr struct {
    int inset = 8;
    int barH = 34;
    int barGap = 6;
    int rowH = 30;
    int groupAbove = 4, groupBelow = 6;
    int headPadV = 4, headPadH = 10;
    qreal headSize = 9.5;
    qreal rowText = 13, hintText = 11;
    int emptyPad = 10, emptyBottom = 12;
} kStyle;

enum RowKind { RowHead, RowCard, RowGap };

// Rounded up because row heights are whole pixels: a font height of 12.3 gives 13, so 21 with the
// padding of 4 above and below.
int headH()
{
    return kStyle.headPadV * 2 + int(std::ceil(QFontMetricsF(parts::monoFont(kStyle.headSize)).height()));
}
} // namespace

PickPopover::PickPopover(QWidget *parent)
    : parts::PopoverFrame(10, parent), m_rowHint(QStringLiteral("시작 →"))
{
    setObjectName(QStringLiteral("pickPopover"));
    // The frame's own layout keeps the shadow's room; the content sits inset on the card.
    auto *inner = new QWidget;
    cardLayout()->addWidget(inner);
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(kStyle.inset, kStyle.inset, kStyle.inset, kStyle.inset);
    col->setSpacing(0);

    auto *bar = new QWidget;
    bar->setFixedHeight(kStyle.barH);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(10, 0, 10, 0);
    bl->setSpacing(8);
    text::RuledLook look;
    look.placeholder = QStringLiteral("고르거나 검색 · 새로 적어서 시작");
    look.size = 13;
    look.keepPlaceholder = true;
    m_field = new text::RuledField(look);
    m_field->setObjectName(QStringLiteral("pickSearch"));
    m_field->onText = [this](const QString &) {
        // A new text starts over from the first card and the first page, so pages added by
        // scrolling are dropped. The flag makes showFound bring the highlight into view once; a
        // refresh leaves it unset and so does not pull the scroll position away.
        m_scrollOnMove = true;
        m_idx = 0;
        m_shown = kFirstRows;
        rebuild();
    };
    m_field->onSubmit = [this] { enter(); };
    m_field->onEscape = [this] {
        if (onClose)
            onClose();
    };
    m_field->onArrow = [this](int step) { moveHighlight(step); };
    bl->addWidget(m_field, 1);
    bl->addWidget(new parts::OneLine(QStringLiteral("↑↓ ⏎"), Font::sans(10), T::dim3()));
    col->addWidget(bar);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, parts::inkAt(0.08));
    rule->setPalette(pal);
    col->addWidget(rule);
    // The rule's own pixel counts towards the gap: 1 + 5 makes the barGap of 6 that cardSize and
    // naturalHeight add up.
    col->addSpacing(kStyle.barGap - 1);

    // The rows are painted by the shared list; the search field keeps the keyboard.
    m_list = new kit::PaintedList;
    m_list->setObjectName(QStringLiteral("pickList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->setRowPainter([this](const kit::RowContext &c) { paintRow(c); });
    m_list->accessibleRole = [](const kit::PaintedRow &r) {
        return r.kind == RowCard ? QAccessible::ListItem : QAccessible::StaticText;
    };
    m_list->accessibleText = [this](const kit::PaintedRow &r) { return rowText(r); };
    // Hovering moves the highlight without scrolling; a click starts the row.
    connect(m_list, &kit::PaintedList::hoveredChanged, this, [this](const QString &key) {
        // Titles and gaps are not in the map, so they give -1 and leave the highlight where it is.
        const int n = m_numbers.value(key, -1);
        if (n >= 0 && n != m_idx) {
            m_idx = n;
            m_list->setSelectedKey(key);
        }
    });
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        const int n = m_numbers.value(key, -1);
        if (n >= 0)
            start(n);
    });
    col->addWidget(m_list);
    m_empty = new parts::OneLine(QString(), Font::sans(12.5), T::dim2());
    m_empty->setObjectName(QStringLiteral("pickEmpty"));
    m_empty->setContentsMargins(kStyle.emptyPad, kStyle.emptyPad, kStyle.emptyPad, kStyle.emptyBottom);
    // naturalHeight and cardSize read this minimum as the height of the empty message, so it has
    // to include the margins set just before.
    m_empty->setMinimumHeight(m_empty->sizeHint().height());
    col->addWidget(m_empty);
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(0);
    // One slice per turn keeps key presses and painting going in between: 10,000 cards take five
    // turns of 2,000. The timer is single shot and rearms itself until the search is done.
    connect(m_idle, &QTimer::timeout, this, [this] {
        m_search.look(kIdleSlice);
        if (!m_search.done())
            m_idle->start();
    });
    // Scrolled near the end of the cards listed: the next page of them.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        // Within 300 pixels of the end, about ten card rows. The m_listing check ignores scroll
        // changes that come from listRows replacing the rows; without it a page could be asked for
        // while the lists are half updated.
        if (!m_listing && v >= m_list->verticalScrollBar()->maximum() - kListFull)
            listMore();
    });
    setFixedWidth(geometryForCard(QRect(0, 0, kWidth, 100)).width());
    // Comes last because it uses the field, the list, the empty line and the idle timer.
    rebuild();
}

QString PickPopover::query() const
{
    return m_field->text();
}

void PickPopover::setQuery(const QString &q)
{
    m_field->setText(q);
    // Runs the typing handler directly, so the highlight, the page size and the rows are reset as
    // they are for a key.
    if (m_field->onText)
        m_field->onText(q);
}

void PickPopover::setListMax(qreal listMax)
{
    if (listMax == m_listMax)
        return;
    // Kept as a fraction and cut to whole pixels where it is used; the rows stay, just the heights
    // are worked out again.
    m_listMax = listMax;
    layoutList();
}

void PickPopover::setRowHint(const QString &hint)
{
    m_rowHint = hint;
    m_list->viewport()->update();
}

void PickPopover::reset()
{
    m_field->setText(QString());
    m_idx = 0;
    m_shown = kFirstRows;
    m_scrollOnMove = false;
    rebuild();
    m_list->verticalScrollBar()->setValue(0);
    m_field->requestFocus();
}

// Unlike reset, keeps the search text, the highlight index and the number of cards asked for.
void PickPopover::refresh()
{
    if (m_cardsChanged)
        rebuild();
}

void PickPopover::rebuild()
{
    // Reads and clears the flag in one step, so the new cards force one listing and later calls
    // can skip it.
    const bool fresh = std::exchange(m_cardsChanged, false);
    const QString before = m_search.needle();
    m_search.setNeedle(pickNeedle(m_field->text()));
    m_search.scan(m_shown);
    // The same needle again (a space typed after it): the rows stand, the highlight goes back.
    showFound(fresh || m_search.needle() != before || qMin<qsizetype>(m_search.found(), m_shown) != m_flat.size());
    if (!m_search.done())
        m_idle->start();
}

// Grows the listing by one page and returns false when the search is done and all it found is
// already listed. From the first page the limit goes 40, 240, 440.
bool PickPopover::listMore()
{
    // Both parts are needed: the idle search may have found more than is listed, and an unfinished
    // search may still find some.
    if (m_search.done() && m_search.found() <= m_flat.size())
        return false;
    m_shown = qMax(m_shown, int(m_flat.size())) + kMoreRows;
    m_search.scan(m_shown);
    showFound(true);
    return true;
}

// Brings selection, empty message and size in line with the search; listed says whether the rows
// must be built again first. The index is bounded for the lookup because a refresh can leave fewer
// cards than before.
void PickPopover::showFound(bool listed)
{
    if (listed)
        listRows();
    if (!m_flat.isEmpty())
        m_list->setSelectedKey(m_flat[qBound(0, m_idx, int(m_flat.size()) - 1)].card.id.toString(QUuid::WithoutBraces));
    m_empty->setText(pickEmptyLine(m_field->text()));
    // Sizes the list before the highlight is scrolled to, since what is in view depends on the
    // list's height.
    layoutList();
    if (m_scrollOnMove) {
        m_scrollOnMove = false;
        showHighlighted();
    }
}

void PickPopover::listRows()
{
    m_groups = m_search.groups(m_shown);
    m_flat = pickFlat(m_groups);
    std::vector<kit::PaintedRow> rows;
    m_numbers.clear();
    m_rowGroup.clear();
    // Runs on across the groups to match the order of m_flat: groups of three and two cards get
    // numbers 0 to 2 and 3 to 4.
    int n = 0;
    for (int g = 0; g < m_groups.size(); ++g) {
        // The prefixes "g:" and "s:" keep title and gap keys apart from each other and from card
        // keys, which are UUID text and hold no colon.
        const QString head = QStringLiteral("g:") + m_groups[g].name;
        m_rowGroup.insert(head, g);
        rows.push_back({head, RowHead, kStyle.groupAbove + headH(), false});
        for (int i = 0; i < m_groups[g].items.size(); ++i, ++n) {
            const QString key = m_flat[n].card.id.toString(QUuid::WithoutBraces);
            m_numbers.insert(key, n);
            rows.push_back({key, RowCard, kStyle.rowH, true});
        }
        rows.push_back({QStringLiteral("s:") + m_groups[g].name, RowGap, kStyle.groupBelow, false});
    }
    // Puts the earlier value back instead of false, so a nested call would not lift the guard of
    // an outer one.
    const bool was = std::exchange(m_listing, true);
    m_list->setItems(std::move(rows));
    m_listing = was;
}

void PickPopover::layoutList()
{
    const bool any = !m_flat.isEmpty();
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    m_list->setFixedHeight(qMin(m_list->contentHeight(), int(m_listMax)));
    const QRect g = geometryForCard(QRect(QPoint(0, 0), cardSize()));
    resize(g.size());
}

// Capped by kListFull and not by m_listMax, so the height used for placement does not depend on a
// limit set earlier. A full list gives 16 + 34 + 6 + 300 = 356.
int PickPopover::naturalHeight() const
{
    const int list = m_flat.isEmpty() ? m_empty->minimumHeight() : qMin(m_list->contentHeight(), kListFull);
    return 2 * kStyle.inset + kStyle.barH + kStyle.barGap + list;
}

QSize PickPopover::cardSize() const
{
    // From the parts' own heights: the layout's hint lags a turn behind a new list.
    const int list = m_flat.isEmpty() ? m_empty->minimumHeight() : qMin(m_list->contentHeight(), int(m_listMax));
    return QSize(kWidth, 2 * kStyle.inset + kStyle.barH + kStyle.barGap + list);
}

void PickPopover::moveHighlight(int step)
{
    if (m_flat.isEmpty())
        return;
    // Near the end of the cards listed: the next page of them first.
    if (m_idx + step >= m_flat.size() - 1)
        listMore();
    m_idx = qBound(0, m_idx + step, int(m_flat.size()) - 1);
    showHighlighted();
}

void PickPopover::showHighlighted()
{
    if (m_flat.isEmpty())
        return;
    const QString key = m_flat[qBound(0, m_idx, int(m_flat.size()) - 1)].card.id.toString(QUuid::WithoutBraces);
    m_list->setSelectedKey(key);
    m_list->ensureVisible(m_list->indexOf(key));
}

QString PickPopover::rowText(const kit::PaintedRow &r) const
{
    if (r.kind == RowCard) {
        const int n = m_numbers.value(r.key, -1);
        return n >= 0 ? m_flat[n].card.text : QString();
    }
    if (r.kind == RowHead) {
        const int g = m_rowGroup.value(r.key, -1);
        return g >= 0 ? m_groups[g].name : QString();
    }
    return QString();
}

void PickPopover::paintRow(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(c.rect);
    if (c.row.kind == RowHead) {
        const int g = m_rowGroup.value(c.row.key, -1);
        if (g < 0)
            return;
        // The title is centred in what is left below groupAbove, so the space between groups stays
        // above the text.
        const QFont head = parts::tracked(parts::monoFont(kStyle.headSize), 1.33);
        const QRectF box = r.adjusted(kStyle.headPadH, kStyle.groupAbove, -kStyle.headPadH, 0);
        p.setFont(head);
        p.setPen(m_groups[g].base ? T::accent() : T::dim1());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   kit::PlainText::elide(m_groups[g].name, QFontMetricsF(head), box.width()));
        return;
    }
    if (c.row.kind != RowCard)
        return;
    const int n = m_numbers.value(c.row.key, -1);
    if (n < 0)
        return;
    const bool on = n == m_idx;
    if (on)
        p.fillPath(kit::Shapes::continuousRect(r, 6), parts::inkAt(0.06));
    const QFont text = Font::sans(kStyle.rowText);
    const QFont hint = Font::sans(kStyle.hintText);
    const qreal hintW = QFontMetricsF(hint).horizontalAdvance(m_rowHint);
    const QRectF in = r.adjusted(10, 0, -10, 0);
    p.setFont(text);
    p.setPen(T::ink());
    // Room for the hint and 8 pixels more is kept on rows without the highlight too, so a title is
    // not cut differently as the highlight passes over it.
    p.drawText(in, Qt::AlignVCenter | Qt::AlignLeft,
               kit::PlainText::elide(m_flat[n].card.text, QFontMetricsF(text), qMax<qreal>(0, in.width() - hintW - 8)));
    if (on) {
        p.setFont(hint);
        p.setPen(T::accent());
        p.drawText(in, Qt::AlignVCenter | Qt::AlignRight, m_rowHint);
    }
}

void PickPopover::enter()
{
    // A listed card wins over the typed text. An empty list means the scan went through all cards
    // without a match, as it stops earlier only once enough are found.
    if (!m_flat.isEmpty()) {
        start(qMin(m_idx, int(m_flat.size()) - 1));
        return;
    }
    if (const std::optional<QString> t = pickTypedTitle(m_field->text()); t && onStart)
        onStart(std::nullopt, kInboxName, *t);
}

void PickPopover::start(int index)
{
    if (index < 0 || index >= m_flat.size())
        return;
    // A copy, because the handler may give new cards or reset the picker, which replaces m_flat
    // while the card is still in use.
    const PickEntry e = m_flat[index];
    if (onStart)
        onStart(e.card, e.folder, e.card.text);
}

} // namespace varno::now
