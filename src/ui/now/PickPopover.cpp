#include "ui/now/PickPopover.h"

#include "store/Store.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/RuledField.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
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

int headH()
{
    return kStyle.headPadV * 2 + int(std::ceil(QFontMetricsF(parts::monoFont(kStyle.headSize)).height()));
}
} // namespace

// The painted list: group titles and rows, laid out by running y; only visible rows are drawn.
class PickList : public QWidget
{
public:
    explicit PickList(PickPopover &pop) : m_pop(pop)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    struct Item {
        int y = 0, h = 0;
        int group = -1; // a title
        int n = -1;     // a row's running number
    };
    void rebuild()
    {
        m_items.clear();
        int y = 0, n = 0;
        for (int g = 0; g < m_pop.m_groups.size(); ++g) {
            y += kStyle.groupAbove;
            m_items.push_back({y, headH(), g, -1});
            y += headH();
            for (int i = 0; i < m_pop.m_groups[g].items.size(); ++i) {
                m_items.push_back({y, kStyle.rowH, -1, n++});
                y += kStyle.rowH;
            }
            y += kStyle.groupBelow;
        }
        m_height = y;
        setFixedHeight(y);
        update();
    }
    int contentHeight() const { return m_height; }
    QRect rowRect(int n) const
    {
        for (const Item &it : m_items)
            if (it.n == n)
                return QRect(0, it.y, width(), it.h);
        return {};
    }
    int rowAt(int y) const
    {
        auto it = std::upper_bound(m_items.begin(), m_items.end(), y, [](int v, const Item &i) { return v < i.y; });
        if (it == m_items.begin())
            return -1;
        --it;
        return y < it->y + it->h ? it->n : -1;
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect clip = e->rect();
        auto first = std::upper_bound(m_items.begin(), m_items.end(), clip.top(), [](int v, const Item &i) { return v < i.y; });
        if (first != m_items.begin())
            --first;
        const QFont head = parts::tracked(parts::monoFont(kStyle.headSize), 1.33);
        const QFont text = Font::sans(kStyle.rowText);
        const QFont hint = Font::sans(kStyle.hintText);
        const QFontMetricsF tm(text), hm(hint);
        const qreal hintW = hm.horizontalAdvance(m_pop.m_rowHint);
        for (auto it = first; it != m_items.end() && it->y < clip.bottom() + 1; ++it) {
            const QRectF r(0, it->y, width(), it->h);
            if (it->group >= 0) {
                const PickGroup &g = m_pop.m_groups[it->group];
                p.setFont(head);
                p.setPen(g.base ? T::accent() : T::dim1());
                p.drawText(r.adjusted(kStyle.headPadH, 0, -kStyle.headPadH, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           QFontMetricsF(head).elidedText(parts::flattened(g.name), Qt::ElideRight, r.width() - 2 * kStyle.headPadH));
                continue;
            }
            const bool on = it->n == m_pop.m_idx;
            if (on)
                p.fillPath(kit::Shapes::continuousRect(r, 6), parts::inkAt(0.06));
            const QRectF in = r.adjusted(10, 0, -10, 0);
            p.setFont(text);
            p.setPen(T::ink());
            const QString name = tm.elidedText(parts::flattened(m_pop.m_flat[it->n].card.text), Qt::ElideRight,
                                               qMax<qreal>(0, in.width() - hintW - 8));
            p.drawText(in, Qt::AlignVCenter | Qt::AlignLeft, name);
            if (on) {
                p.setFont(hint);
                p.setPen(T::accent());
                p.drawText(in, Qt::AlignVCenter | Qt::AlignRight, m_pop.m_rowHint);
            }
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Hovering moves the highlight without scrolling.
        const int n = rowAt(int(e->position().y()));
        if (n >= 0 && n != m_pop.m_idx) {
            m_pop.m_idx = n;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        const int n = rowAt(int(e->position().y()));
        if (n >= 0)
            m_pop.start(n);
    }

private:
    PickPopover &m_pop;
    std::vector<Item> m_items;
    int m_height = 0;
};

PickPopover::PickPopover(Store &store, QWidget *parent)
    : parts::PopoverFrame(10, parent), m_store(store), m_rowHint(QStringLiteral("시작 →"))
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
        m_scrollOnMove = true;
        m_idx = 0;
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
    col->addSpacing(kStyle.barGap - 1);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new PickList(*this);
    m_scroll->setWidget(m_list);
    // setWidget turns on its background fill; the view behind paints the page colour.
    m_list->setAutoFillBackground(false);
    col->addWidget(m_scroll);
    m_empty = new parts::OneLine(QString(), Font::sans(12.5), T::dim2());
    m_empty->setContentsMargins(kStyle.emptyPad, kStyle.emptyPad, kStyle.emptyPad, kStyle.emptyBottom);
    m_empty->setMinimumHeight(m_empty->sizeHint().height() + kStyle.emptyPad + kStyle.emptyBottom);
    col->addWidget(m_empty);
    setFixedWidth(geometryForCard(QRect(0, 0, kWidth, 100)).width());
    rebuild();
}

QString PickPopover::query() const
{
    return m_field->text();
}

void PickPopover::setQuery(const QString &q)
{
    m_field->setText(q);
    if (m_field->onText)
        m_field->onText(q);
}

void PickPopover::setListMax(qreal listMax)
{
    if (listMax == m_listMax)
        return;
    m_listMax = listMax;
    layoutList();
}

void PickPopover::setRowHint(const QString &hint)
{
    m_rowHint = hint;
    m_list->update();
}

void PickPopover::reset()
{
    m_field->setText(QString());
    m_idx = 0;
    m_scrollOnMove = false;
    rebuild();
    m_scroll->verticalScrollBar()->setValue(0);
    m_field->requestFocus();
}

void PickPopover::refresh()
{
    rebuild();
}

void PickPopover::rebuild()
{
    m_groups = pickGroups(m_store.s(), pickNeedle(m_field->text()));
    m_flat = pickFlat(m_groups);
    m_list->rebuild();
    m_empty->setText(pickEmptyText(m_field->text()));
    layoutList();
    if (m_scrollOnMove) {
        m_scrollOnMove = false;
        m_scroll->ensureVisible(0, m_list->rowRect(m_idx).center().y(), 0, kStyle.rowH / 2);
    }
}

void PickPopover::layoutList()
{
    const bool any = !m_flat.isEmpty();
    m_scroll->setVisible(any);
    m_empty->setVisible(!any);
    m_scroll->setFixedHeight(qMin(m_list->contentHeight(), int(m_listMax)));
    const QRect g = geometryForCard(QRect(QPoint(0, 0), cardSize()));
    resize(g.size());
}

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
    m_idx = qBound(0, m_idx + step, int(m_flat.size()) - 1);
    m_list->update();
    m_scroll->ensureVisible(0, m_list->rowRect(m_idx).center().y(), 0, kStyle.rowH / 2);
}

void PickPopover::enter()
{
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
    const PickEntry e = m_flat[index];
    if (onStart)
        onStart(e.card, e.folder, e.card.text);
}

} // namespace varno::now
