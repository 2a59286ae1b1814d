/*
 * Shows the folders as a scrolling row of chips, with dots that toggle the order sheet and a menu
 * button for the picked folder. Presses and drags write to UIState or the store, and sync() reads
 * both back into chips, counts and selection. m_byName finds a chip by folder name and m_order
 * remembers the order last laid out, so sync() can tell when chips must be rearranged. One event
 * filter serves the strip, the chip container and the folder chips. Folders are reordered while
 * the drag is still moving, so the drop itself changes nothing.
 */
#include "ui/workspace/WorksChips.h"
#include "ui/kit/Accessible.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/HugHScroll.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/workspace/WorksIntents.h"
#include "ui/parts/SegChip.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varno::workspace {

const QString WorksSegRow::kMime = QStringLiteral("application/x-varno-folder-chip");

namespace {

struct SegStyle {
    static constexpr int rowSpacing = 10;
    static constexpr int chipSpacing = 2;
    static constexpr int pad = 2;
    static constexpr qreal radius = 9;
    static constexpr qreal wash = 0.05;
    // Both the width of the fade and the margin revealSelected keeps, so a revealed chip stops
    // short of the faded part.
    static constexpr int fadeW = 18;
    static constexpr qreal dragOpacity = 0.45;
};

// The strip's rounded background.
class StripBack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), SegStyle::radius), parts::inkAt(SegStyle::wash));
    }
};

// Chips that scroll under the strip's right end fade out.
class StripFade : public QWidget
{
public:
    // The fade lies on top of the scrolling chips, so without this attribute it would take the
    // presses meant for the chips beneath it.
    explicit StripFade(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        QColor c(0xF1, 0xEF, 0xEB);
        c.setAlphaF(0);
        g.setColorAt(0, c);
        c.setAlphaF(1);
        g.setColorAt(1, c);
        // It ends where the dots begin, inside the strip: square on both sides.
        p.fillRect(rect(), g);
    }
};

} // namespace

// ---- menu button

SegMenuButton::SegMenuButton(std::function<void()> action, QWidget *parent) : PlainButton(std::move(action), parent)
{
    setObjectName(QStringLiteral("segMenuButton"));
    kit::setToolTip(this, QStringLiteral("폴더 메뉴"));
    setLabelText(QStringLiteral("폴더 메뉴"));
    setFixedSize(28, 28);
}

void SegMenuButton::setOpen(bool open)
{
    if (open != m_open) {
        m_open = open;
        update();
    }
}

void SegMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_open || hovered())
        p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), 7), parts::inkAt(m_open ? 0.06 : 0.05));
    p.setPen(Qt::NoPen);
    p.setBrush(m_open || hovered() ? T::ink() : T::dim2());
    const qreal d = 2.5, gap = 2.5;
    // Three dots and two gaps of 2.5 span 12.5, centred here as 13. In a 28 pixel button the dots
    // start at 7.5, 12.5 and 17.5.
    const qreal x0 = (width() - 13) / 2.0, y = (height() - d) / 2.0;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(x0 + i * (d + gap), y, d, d));
}

// ---- the row

WorksSegRow::WorksSegRow(parts::ScreenEnv &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("worksSegRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SegStyle::rowSpacing);

    m_strip = new StripBack(this);
    m_strip->setObjectName(QStringLiteral("worksChipStrip"));
    auto *sl = new QHBoxLayout(m_strip);
    sl->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("worksChips"));
    // Drops are taken by the container, so one handler covers the chips and the gaps between them,
    // and the positions it gets can be compared directly with chip geometry.
    m_content->setAcceptDrops(true);
    m_content->installEventFilter(this);
    m_chips = new QHBoxLayout(m_content);
    m_chips->setContentsMargins(SegStyle::pad, SegStyle::pad, SegStyle::pad, 0);
    m_chips->setSpacing(SegStyle::chipSpacing);
    // The container keeps the full width of its chips, so a long row overflows and scrolls where
    // it would otherwise be squeezed.
    m_chips->setSizeConstraint(QLayout::SetFixedSize);
    // This chip stays out of m_byName and m_order and gets no event filter, so sync() does not
    // remove it and it cannot be dragged. Folder chips are appended after it, which keeps it
    // first.
    m_all = new parts::SegChip(workspace::kAll, 0, true, [this] { pick(std::nullopt); }, m_content);
    m_all->setObjectName(QStringLiteral("segChipAll"));
    m_chips->addWidget(m_all);
    m_scroll = new parts::HugHScroll(m_content, m_strip);
    sl->addWidget(m_scroll);
    // The dots close the strip outside its scrolling part: however many folders scroll, the
    // way to the order sheet stays in view.
    auto *dotsBox = new QWidget(m_strip);
    auto *dl = new QVBoxLayout(dotsBox);
    dl->setContentsMargins(0, SegStyle::pad, SegStyle::pad, 0);
    dl->setSpacing(0);
    m_dots = new parts::DotsH(false, [this] { m_env.ui->setFolderSheet(!m_env.ui->folderSheet()); },
                              QStringLiteral("폴더 정리"), dotsBox);
    m_dots->setObjectName(QStringLiteral("folderSheetDots"));
    dl->addWidget(m_dots);
    dotsBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sl->addWidget(dotsBox, 0, Qt::AlignTop);
    m_fade = new StripFade(m_strip);
    m_strip->installEventFilter(this);
    row->addWidget(m_strip, 1);
    row->addStretch(0);
    m_menu = new SegMenuButton([this] {
        UIState &ui = *m_env.ui;
        ui.setWorksMenu(!ui.worksMenu());
        ui.setWorksMenuAsk(false);
        ui.setPickFor(std::nullopt);
    }, this);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    m_menu->hide();
    m_strip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The strip hugs its content: chips 300 wide and a dots box of 30 cap it at 330, and the
    // stretch beside it takes the rest. The cap has to follow each change in the chips' width.
    connect(m_scroll, &parts::HugHScroll::contentWidthChanged, this, [this] {
        m_strip->setMaximumWidth(stripWidth());
        m_strip->updateGeometry();
        placeFade();
    });
    // This comes last because sync() touches the chips, the dots and the menu button created
    // above.
    sync();
}

int WorksSegRow::stripWidth() const
{
    // The dots' parent is measured, not the dots, because its layout adds the padding around them.
    return int(m_scroll->contentWidth()) + m_dots->parentWidget()->sizeHint().width();
}

QSize WorksSegRow::sizeHint() const
{
    // Room for the 28 pixel menu button and its gap is counted even while the button is hidden, so
    // the hint does not jump when it appears.
    return QSize(stripWidth() + SegStyle::rowSpacing + 28, 28);
}

void WorksSegRow::resizeEvent(QResizeEvent *)
{
    placeFade();
}

void WorksSegRow::placeFade()
{
    // The scroll area and the fade share the strip as parent, so this geometry needs no mapping.
    // QRect::right() is the last pixel inside, hence the + 1: a scroll area covering 0 to 199 puts
    // the fade at 182.
    const QRect r = m_scroll->geometry();
    m_fade->setGeometry(r.right() + 1 - SegStyle::fadeW, 0, SegStyle::fadeW, m_strip->height());
    // Only chips that run on under the dots fade; a strip that holds them all shows them whole.
    m_fade->setVisible(m_scroll->contentWidth() > r.width() + 0.5);
    m_fade->raise();
}

void WorksSegRow::revealSelected()
{
    // No segment stands for the chip of all works. This runs queued, so a name whose chip is
    // missing by then gives null and nothing scrolls.
    parts::SegChip *c = m_shownSeg ? m_byName.value(*m_shownSeg) : m_all;
    if (!c)
        return;
    // Chips just added or moved still have their old positions until the layout runs, and the
    // scroll target is read from them.
    m_chips->activate();
    // Clear of the fade at the right end. A chip wider than the strip shows its start, where its
    // name begins (the scroll area would centre it, leaving the middle of the name).
    const QPoint at = c->mapTo(m_scroll->widget(), QPoint(0, 0));
    // The fade counts towards the chip's width: a 90 pixel chip in a 100 pixel viewport needs 108
    // and is aligned to its start.
    if (c->width() + SegStyle::fadeW > m_scroll->viewport()->width())
        m_scroll->horizontalScrollBar()->setValue(at.x());
    else
        m_scroll->ensureWidgetVisible(c, SegStyle::fadeW, 0);
}

parts::SegChip *WorksSegRow::chip(const QString &name) const
{
    if (name == workspace::kAll)
        return m_all;
    return m_byName.value(name);
}

QStringList WorksSegRow::chipOrder() const
{
    return m_order;
}

// An empty name picks all works. Whatever belonged to the former choice closes with it: the note,
// the order sheet, the menu with its question and the import popover. The chips themselves change
// only when sync() next runs.
void WorksSegRow::pick(const std::optional<QString> &name)
{
    UIState &ui = *m_env.ui;
    ui.setWorksSeg(name);
    ui.setOpenNote(std::nullopt);
    ui.setFolderSheet(false);
    ui.setWorksMenu(false);
    ui.setWorksMenuAsk(false);
    ui.setPickFor(std::nullopt);
}

void WorksSegRow::sync()
{
    const AppState &s = m_env.store->s();
    const UIState &ui = *m_env.ui;
    const std::optional<QString> seg = workspace::segment(s, ui.worksSeg());
    const QStringList names = workspace::names(s);

    m_all->setCount(workspace::total(s));
    m_all->setOn(!seg);
    if (names != m_order) {
        // Chips are moved, never remade, so a chip being dragged stays alive.
        QHash<QString, parts::SegChip *> keep;
        for (const QString &n : names) {
            // take() empties m_byName of the names still in use, so what remains after the loop
            // are the chips of folders that are gone. Going from A, B, C to B, A, D reuses A and
            // B, makes D and leaves C to be deleted.
            parts::SegChip *c = m_byName.take(n);
            if (!c) {
                c = new parts::SegChip(n, 0, false, [this, n] { pick(n); }, m_content);
                c->setObjectName(QStringLiteral("segChip"));
                c->installEventFilter(this);
            }
            keep.insert(n, c);
        }
        for (parts::SegChip *gone : std::as_const(m_byName)) {
            m_chips->removeWidget(gone);
            // Deletion waits for the event loop, so a chip whose own event led here is not
            // destroyed under its handler.
            gone->deleteLater();
        }
        m_byName = keep;
        // addWidget() appends, so all folder chips are taken out first and then added back in the
        // new order, behind the chip of all works.
        for (const QString &n : names)
            m_chips->removeWidget(m_byName.value(n));
        for (const QString &n : names) {
            m_chips->addWidget(m_byName.value(n));
            m_byName.value(n)->show();
        }
        m_order = names;
    }
    for (const QString &n : names) {
        parts::SegChip *c = m_byName.value(n);
        c->setCount(workspace::countOf(s, n));
        c->setOn(seg && *seg == n);
    }
    m_dots->setActive(ui.folderSheet());
    // The menu acts on one folder, so it is hidden while all works are shown, and also while a
    // note is open.
    m_menu->setVisible(seg.has_value() && !ui.openNote().has_value());
    m_menu->setOpen(ui.worksMenu());
    m_content->adjustSize();
    if (seg != m_shownSeg) {
        // A newly picked folder scrolls into view, once the strip has its new width.
        m_shownSeg = seg;
        QMetaObject::invokeMethod(this, [this] { revealSelected(); }, Qt::QueuedConnection);
    }
}

// ---- drags

bool WorksSegRow::ownDrag(const QMimeData *mime, QObject *source) const
{
    if (!mime || !mime->hasFormat(kMime) || !m_drag.dragging)
        return false;
    // The format alone is not enough, since a row in another window uses the same one. The drag's
    // source is the chip, so walking up its parents reaches this row only for a drag begun here. A
    // drag from another program has no source object and is refused.
    for (QObject *o = source; o; o = o->parent())
        if (o == this)
            return true;
    return false;
}

// Expects a point in the container's coordinates. A point in a gap or in the padding gives no
// chip.
std::optional<QString> WorksSegRow::chipAt(const QPoint &contentPos) const
{
    for (auto it = m_byName.constBegin(); it != m_byName.constEnd(); ++it)
        if (it.value()->geometry().contains(contentPos))
            return it.key();
    if (m_all->geometry().contains(contentPos))
        return workspace::kAll;
    return std::nullopt;
}

void WorksSegRow::setDimmed(const QString &name, bool dim)
{
    parts::SegChip *c = m_byName.value(name);
    if (!c)
        return;
    if (dim) {
        auto *fx = new QGraphicsOpacityEffect(c);
        fx->setOpacity(SegStyle::dragOpacity);
        // The chip takes ownership of the effect and deletes the one it had, so setting null is
        // all it takes to undo the dimming.
        c->setGraphicsEffect(fx);
    } else {
        c->setGraphicsEffect(nullptr);
    }
}

// Any drag still recorded is ended first, so two chips are not dimmed at once. When m_drag refuses
// the name nothing is dimmed, and beginDrag stops there.
bool WorksSegRow::dragStart(const QString &name)
{
    dragEnd();
    if (!m_drag.start(name))
        return false;
    m_drag.over = name;
    setDimmed(name, true);
    return true;
}

void WorksSegRow::dragOver(const std::optional<QString> &chip)
{
    // The order is read from the store on each call, because an earlier step of the same drag may
    // already have changed it. Without a move to make, neither the store nor the chips are
    // touched.
    if (const auto mv = m_drag.hover(chip, m_env.store->s().folderOrder)) {
        WorksIntents(*m_env.store, *m_env.ui).moveFolder(mv->first, mv->second);
        sync(); // the chips move under the pointer at once
    }
}

// The dragged name is read before m_drag.end(). The loop then clears an effect left on any other
// chip. beginDrag and dragStart both call this, so it has to work with no drag running too.
void WorksSegRow::dragEnd()
{
    if (m_drag.dragging)
        setDimmed(*m_drag.dragging, false);
    for (parts::SegChip *c : std::as_const(m_byName))
        if (c->graphicsEffect())
            c->setGraphicsEffect(nullptr);
    m_drag.end();
}

void WorksSegRow::beginDrag(parts::SegChip *chip)
{
    const QString name = chip->name();
    if (!dragStart(name))
        return;
    auto *drag = new QDrag(chip);
    auto *mime = new QMimeData;
    mime->setData(kMime, name.toUtf8());
    mime->setText(name);
    drag->setMimeData(mime);
    drag->setPixmap(chip->grab(QRect(0, 0, chip->width(), 24)));
    // Half the chip's width and half of the 24 pixel picture: the pointer holds the chip by its
    // middle.
    drag->setHotSpot(QPoint(chip->width() / 2, 12));
    // exec() runs its own event loop until the drag ends, and this row may be deleted meanwhile.
    QPointer<WorksSegRow> self(this);
    drag->exec(Qt::MoveAction);
    // However the drag ended (a drop, Escape, a release elsewhere), the chip comes back.
    if (self)
        self->dragEnd();
}

bool WorksSegRow::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_strip && e->type() == QEvent::Resize) {
        placeFade();
        // A strip made narrower keeps the picked chip in view.
        QMetaObject::invokeMethod(this, [this] { revealSelected(); }, Qt::QueuedConnection);
        return false;
    }
    if (o == m_content) {
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto *de = static_cast<QDragEnterEvent *>(e);
            if (ownDrag(de->mimeData(), de->source()))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::DragMove: {
            auto *de = static_cast<QDragMoveEvent *>(e);
            if (!ownDrag(de->mimeData(), de->source())) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            dragOver(chipAt(de->position().toPoint()));
            return true;
        }
        // Leaving the container is passed on as being over no chip; the drag itself goes on and
        // may come back.
        case QEvent::DragLeave:
            dragOver(std::nullopt);
            return true;
        // The folders already moved during hovering, so a drop only reports whether it was
        // accepted.
        case QEvent::Drop: {
            auto *de = static_cast<QDropEvent *>(e);
            if (ownDrag(de->mimeData(), de->source()))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        default:
            return false;
        }
    }
    auto *chip = qobject_cast<parts::SegChip *>(o);
    if (!chip || chip == m_all)
        return false;
    // The press is noted but passed on, so a plain click still reaches the chip.
    if (e->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::LeftButton) {
            m_press = me->position().toPoint();
            m_pressed = chip;
        }
    } else if (e->type() == QEvent::MouseMove && m_pressed == chip) {
        auto *me = static_cast<QMouseEvent *>(e);
        // Manhattan length adds both axes: with a start distance of 10, moving 6 across and 4 down
        // is enough. Shorter moves remain a click.
        if ((me->buttons() & Qt::LeftButton)
            && (me->position().toPoint() - m_press).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before anything else, so one press makes at most one attempt to drag. The
            // inbox chip stops at this point, and its press carries on as a click.
            m_pressed = nullptr;
            if (chip->name() != kInboxName) {
                // The drag takes the mouse release, so the chip would otherwise stay drawn as
                // pressed.
                chip->setDown(false);
                beginDrag(chip);
                return true;
            }
        }
    } else if (e->type() == QEvent::MouseButtonRelease) {
        m_pressed = nullptr;
    }
    return false;
}

} // namespace varno::workspace
