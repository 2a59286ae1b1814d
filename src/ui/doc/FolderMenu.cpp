#include "ui/doc/FolderMenu.h"

#include "ui/kit/Accessible.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/RowScroll.h"
#include "ui/parts/TextLabels.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace varno::doc {

namespace {

constexpr struct {
    int pad = 6;
    QMargins heading{9, 5, 9, 3};
    qreal headingSize = 9.5, headingTracking = 1.33;
    int leastRows = 3;          // the least the menu shrinks to where the window is short
    int edgeRoom = 8;           // the card keeps this clear of the window's lower edge
    int fadeMs = 140;
} kStyle;

// A folder row drawn highlighted only while it is the menu's selection: the keys and the
// pointer move one selection, so one row shows and Return picks the row shown.
class PickRow : public parts::FolderPickRow
{
public:
    using FolderPickRow::FolderPickRow;
    std::function<void()> onPointer; // the pointer came over the row
    void setKeyed(bool on)
    {
        m_keyed = on;
        setHovered(on);
    }

protected:
    void hoverChanged(bool h) override
    {
        if (h && !m_keyed) {
            if (onPointer)
                onPointer(); // selects this row, which keys it
            if (!m_keyed)
                setHovered(false);
        } else if (!h && m_keyed) {
            setHovered(true); // the pointer leaving keeps the selection drawn
        }
    }

private:
    bool m_keyed = false;
};

} // namespace

FolderMenu::FolderMenu(const QString &heading, const QList<Row> &rows, std::function<void(const QString &)> choose,
                       QWidget *parent)
    : PopoverFrame(9, parent)
{
    setObjectName(QStringLiteral("folderMenu"));
    setFocusPolicy(Qt::StrongFocus);
    kit::setAccessible(this, {QAccessible::PopupMenu, [heading] { return heading; }, {}, {}});
    auto *body = new QWidget(this);
    body->setFixedWidth(kWidth);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(kStyle.pad, kStyle.pad, kStyle.pad, kStyle.pad);
    col->setSpacing(0);
    auto *head = new parts::OneLine(heading, parts::tracked(parts::monoFont(kStyle.headingSize), kStyle.headingTracking),
                                    T::dim2(), body);
    head->setContentsMargins(kStyle.heading);
    col->addWidget(head);

    m_scroll = new parts::RowScroll(QStringLiteral("folderMenuRows"), [this] {
        const QWidget *rows = m_scroll->widget();
        const QList<QWidget *> children = rows ? rows->findChildren<QWidget *>() : QList<QWidget *>();
        return kStyle.leastRows * (children.isEmpty() ? 30 : children.first()->sizeHint().height());
    }, body);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(m_scroll);
    page->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(page);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const Row &r : rows) {
        const QString name = r.name;
        auto *row = new PickRow(r.label.isEmpty() ? r.name : r.label, r.suggested, r.current, r.check,
                                [choose, name] {
                                    if (choose)
                                        choose(name);
                                },
                                page);
        row->setObjectName(QStringLiteral("folderRow:") + name);
        const int index = int(m_rows.size());
        row->onPointer = [this, index] { select(index, false); };
        list->addWidget(row);
        m_rows << row;
        m_names << name;
    }
    m_scroll->setWidget(page);
    col->addWidget(m_scroll, 1);
    cardLayout()->addWidget(body);
}

FolderMenu::~FolderMenu() = default;

void FolderMenu::open(QWidget *anchor, QPoint cardOffset, std::function<void()> onClose)
{
    const QMargins sm = parts::popoverShadowMargins();
    kit::OverlayLayer::Popover how;
    how.edge = kit::OverlayLayer::Edge::Below;
    how.align = kit::OverlayLayer::Align::Start;
    // From the anchor's top edge: the offset is the card's, the frame adds the shadow's room.
    how.sub = QRect(0, 0, std::max(1, anchor->width()), 1);
    how.offset = cardOffset - QPoint(sm.left(), sm.top() + 1);
    how.onClose = std::move(onClose);
    how.fitHeight = true;
    how.overhang = std::max(0, sm.bottom() - kStyle.edgeRoom);
    m_returnFocus = QApplication::focusWidget();
    if (!kit::OverlayLayer::openPopover(this, anchor, how))
        return;
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void FolderMenu::dismiss()
{
    hide();
    deleteLater();
}

void FolderMenu::hideEvent(QHideEvent *e)
{
    // The keys go back where they were (the title being typed, say), not to whatever the focus
    // chain offers next.
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) {
        if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->window() == window())
            m_returnFocus->setFocus(Qt::PopupFocusReason);
        else
            focus->clearFocus();
    }
    PopoverFrame::hideEvent(e);
}

QAbstractButton *FolderMenu::row(const QString &name) const
{
    const qsizetype i = m_names.indexOf(name);
    return i < 0 ? nullptr : m_rows[i];
}

QStringList FolderMenu::names() const
{
    return m_names;
}

QString FolderMenu::selected() const
{
    return m_sel >= 0 && m_sel < m_names.size() ? m_names[m_sel] : QString();
}

int FolderMenu::scrollValue() const
{
    return m_scroll->verticalScrollBar()->value();
}

void FolderMenu::setScrollValue(int v)
{
    // The rows are laid out first, so the range holds the value.
    m_scroll->widget()->adjustSize();
    m_scroll->verticalScrollBar()->setValue(v);
}

int FolderMenu::pageRows() const
{
    const int rowH = m_rows.isEmpty() ? 30 : std::max(1, m_rows.first()->height());
    return std::max(1, m_scroll->viewport()->height() / rowH - 1);
}

void FolderMenu::select(int i, bool byKeys)
{
    if (m_rows.isEmpty())
        return;
    i = std::clamp(i, 0, int(m_rows.size()) - 1);
    if (i == m_sel && !byKeys)
        return;
    if (m_sel >= 0 && m_sel < m_rows.size())
        static_cast<PickRow *>(m_rows[m_sel])->setKeyed(false);
    m_sel = i;
    auto *row = static_cast<PickRow *>(m_rows[i]);
    row->setKeyed(true);
    // The pointer's row is in view already; scrolling under it would move the selection on.
    if (byKeys)
        m_scroll->ensureWidgetVisible(row, 0, 0);
    QAccessibleEvent ev(row, QAccessible::Focus);
    QAccessible::updateAccessibility(&ev);
}

void FolderMenu::keyPressEvent(QKeyEvent *e)
{
    const int last = int(m_rows.size()) - 1;
    switch (e->key()) {
    case Qt::Key_Down: select(m_sel < 0 ? 0 : m_sel + 1); return;
    case Qt::Key_Up: select(m_sel < 0 ? last : m_sel - 1); return;
    case Qt::Key_Home: select(0); return;
    case Qt::Key_End: select(last); return;
    case Qt::Key_PageDown: select(m_sel < 0 ? pageRows() : m_sel + pageRows()); return;
    case Qt::Key_PageUp: select(m_sel < 0 ? 0 : m_sel - pageRows()); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_sel >= 0 && m_sel <= last)
            m_rows[m_sel]->click();
        return;
    default: break;
    }
    PopoverFrame::keyPressEvent(e);
}

} // namespace varno::doc
