#include "ui/kit/OverlayLayer.h"

#include "ui/kit/Motion.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/RectWatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace varno::kit {

struct OverlayLayer::Item {
    enum class Mode { Free, Area, Anchor };
    QPointer<QWidget> w;
    Options opt;
    quint64 order = 0;
    Mode mode = Mode::Free;
    QPointer<QWidget> target;
    Qt::Alignment align;
    QMargins margins;
    Edge edge = Edge::Below;
    Align along = Align::Start;
    QPoint offset;
    QRect sub;
    std::unique_ptr<RectWatch> watch;
    QPointer<DismissOnOutsideClick> dismiss;
};

namespace {

// Sees every key press of the application (the layer's own filter sees only its host and items).
class KeyWatch : public QObject
{
public:
    KeyWatch(OverlayLayer *layer, std::function<bool(QObject *, QEvent *)> onKey)
        : QObject(layer), m_onKey(std::move(onKey))
    {
        qApp->installEventFilter(this);
    }
    ~KeyWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        return e->type() == QEvent::KeyPress && m_onKey(o, e);
    }

private:
    std::function<bool(QObject *, QEvent *)> m_onKey;
};

QSize preferredSize(const QWidget *w)
{
    QSize s = w->sizeHint();
    if (!s.isValid())
        return w->size();
    return s.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

} // namespace

OverlayLayer::OverlayLayer(QWidget *host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("kit.overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    host->installEventFilter(this);
    new KeyWatch(this, [this](QObject *o, QEvent *e) { return takeEscape(o, e); });
    hide(); // shown only while one of its items is
}

OverlayLayer::~OverlayLayer()
{
    if (m_host)
        m_host->removeEventFilter(this);
    // The items die with the layer's children, after this part of it is gone.
    for (auto &it : m_items) {
        if (it->w) {
            it->w->removeEventFilter(this);
            disconnect(it->w, nullptr, this, nullptr);
        }
        delete it->dismiss;
    }
    m_items.clear();
}

OverlayLayer *OverlayLayer::of(const QWidget *w)
{
    if (!w)
        return nullptr;
    return w->window()->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayLayer *OverlayLayer::on(QWidget *w)
{
    if (!w)
        return nullptr;
    if (OverlayLayer *layer = of(w))
        return layer;
    return new OverlayLayer(w->window());
}

OverlayLayer *OverlayLayer::openPopover(QWidget *item, QWidget *anchor, const Popover &how)
{
    if (!item || !anchor)
        return nullptr;
    OverlayLayer *layer = on(anchor);
    Options o;
    o.outsideClick = how.outsideClick;
    o.escape = how.escape;
    o.escapeYieldsToEditor = how.escapeYieldsToEditor;
    o.onClose = how.onClose;
    o.ignoreClicksOn = how.ignoreClicksOn;
    o.fitHeight = how.fitHeight;
    o.overhang = how.overhang;
    if (how.ignoreAnchor)
        o.ignoreClicksOn << anchor;
    if (how.ownPlace) {
        o.z = layer->levelAbove(anchor);
        layer->add(item, o);
        if (Item *it = layer->find(item)) {
            // A placement left from an earlier opening would fight the opener's own.
            it->mode = Item::Mode::Free;
            it->watch.reset();
        }
    } else {
        layer->openAbove(item, anchor, o, how.edge, how.align, how.offset, how.sub);
    }
    return layer;
}

OverlayLayer::Item *OverlayLayer::find(const QWidget *w) const
{
    for (const auto &it : m_items)
        if (it->w == w)
            return it.get();
    return nullptr;
}

void OverlayLayer::add(QWidget *item, const Options &options)
{
    if (!item)
        return;
    Item *it = find(item);
    if (!it) {
        m_items.push_back(std::make_unique<Item>());
        it = m_items.back().get();
        it->w = item;
        // Shown only if its owner showed it already; re-parenting would hide it anyway.
        const bool shown = item->testAttribute(Qt::WA_WState_ExplicitShowHide) && !item->isHidden();
        if (item->parentWidget() != this)
            item->setParent(this);
        item->setVisible(shown);
        item->installEventFilter(this);
        connect(item, &QObject::destroyed, this, &OverlayLayer::onItemGone);
    }
    it->opt = options;
    it->order = ++m_order;
    delete it->dismiss;
    if (options.outsideClick) {
        QPointer<QWidget> w(item);
        it->dismiss = new DismissOnOutsideClick(item, [this, w] {
            if (w && !w->isHidden())
                close(w);
        });
        if (m_clock)
            it->dismiss->now = m_clock;
        for (QWidget *ig : options.ignoreClicksOn)
            it->dismiss->ignore(ig);
    }
    restack();
    updateMask();
}

void OverlayLayer::remove(QWidget *item)
{
    auto pos = std::find_if(m_items.begin(), m_items.end(), [item](const auto &it) { return it->w == item; });
    if (pos == m_items.end())
        return;
    item->removeEventFilter(this);
    disconnect(item, &QObject::destroyed, this, &OverlayLayer::onItemGone);
    delete (*pos)->dismiss;
    m_items.erase(pos);
    updateMask();
}

void OverlayLayer::onItemGone(QObject *o)
{
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [o](const auto &it) { return it->w == nullptr || it->w == o; }),
                  m_items.end());
    updateMask();
}

void OverlayLayer::placeIn(QWidget *item, QWidget *area, Qt::Alignment align, QMargins margins)
{
    Item *it = find(item);
    if (!it)
        return;
    it->mode = Item::Mode::Area;
    it->target = area;
    it->align = align;
    it->margins = margins;
    it->watch.reset(area ? new RectWatch(area, [this, it] { place(*it); }) : nullptr);
    place(*it);
}

void OverlayLayer::placeAt(QWidget *item, QWidget *anchor, Edge edge, Align align, QPoint offset, QRect sub)
{
    Item *it = find(item);
    if (!it)
        return;
    it->mode = Item::Mode::Anchor;
    it->target = anchor;
    it->edge = edge;
    it->along = align;
    it->offset = offset;
    it->sub = sub;
    it->watch.reset(anchor ? new RectWatch(anchor, [this, it] { place(*it); }) : nullptr);
    place(*it);
}

int OverlayLayer::zOf(const QWidget *item) const
{
    const Item *it = find(item);
    return it ? it->opt.z : 0;
}

int OverlayLayer::levelOf(const QWidget *w) const
{
    // Walk up to the layer's direct child: the item the widget lies in.
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (p->parentWidget() == this) {
            const Item *it = find(p);
            return it ? it->opt.z : ZPanes;
        }
    }
    return ZPanes;
}

int OverlayLayer::levelAbove(const QWidget *opener) const
{
    const int level = levelOf(opener);
    return level == ZPanes ? int(ZPaneMenus) : level + 1;
}

void OverlayLayer::openAbove(QWidget *item, QWidget *anchor, const Options &options, Edge edge, Align align,
                             QPoint offset, QRect sub)
{
    if (!item)
        return;
    Options o = options;
    o.z = levelAbove(anchor);
    add(item, o);
    placeAt(item, anchor, edge, align, offset, sub);
}

void OverlayLayer::relayout()
{
    for (auto &it : m_items)
        place(*it);
}

void OverlayLayer::place(Item &it)
{
    if (!it.w)
        return;
    const QRect bounds = rect();
    if (it.mode == Item::Mode::Area) {
        QRect r = it.target ? RectWatch::rectIn(it.target, this) : bounds;
        if (it.target && r.isEmpty())
            return; // the area is hidden: leave the item where it was
        r = r.marginsRemoved(it.margins);
        if (!it.align) {
            it.w->setGeometry(r);
            return;
        }
        const QSize s = preferredSize(it.w).boundedTo(r.size());
        it.w->setGeometry(QStyle::alignedRect(Qt::LeftToRight, it.align, s, r));
        return;
    }
    if (it.mode != Item::Mode::Anchor)
        return;
    const QRect a = RectWatch::rectIn(it.target, this, it.sub);
    if (a.isEmpty())
        return;
    QSize s = preferredSize(it.w);
    auto along = [&](int start, int length, int size) {
        switch (it.along) {
        case Align::Start: return start;
        case Align::Center: return start + (length - size) / 2;
        case Align::End: return start + length - size;
        }
        return start;
    };
    QPoint p;
    switch (it.edge) {
    case Edge::Below: p = {along(a.x(), a.width(), s.width()), a.y() + a.height()}; break;
    case Edge::Above: p = {along(a.x(), a.width(), s.width()), a.y() - s.height()}; break;
    case Edge::Left: p = {a.x() - s.width(), along(a.y(), a.height(), s.height())}; break;
    case Edge::Right: p = {a.x() + a.width(), along(a.y(), a.height(), s.height())}; break;
    }
    p += it.offset;
    const int lower = bounds.height() + (it.opt.fitHeight ? it.opt.overhang : 0);
    if (it.opt.fitHeight) {
        // As tall as the room below its place allows, never less than its least useful height;
        // what does not fit scrolls inside it.
        const int least = std::min(s.height(), std::max(it.w->minimumSizeHint().height(), it.w->minimumHeight()));
        s.setHeight(std::max(least, std::min(s.height(), lower - std::max(0, p.y()))));
    }
    // Clamped inside the layer; an item larger than the layer keeps its top left corner in view.
    p.setX(std::max(0, std::min(p.x(), bounds.width() - s.width())));
    p.setY(std::max(0, std::min(p.y(), lower - s.height())));
    it.w->setGeometry(QRect(p, s));
}

QList<QWidget *> OverlayLayer::stack() const
{
    std::vector<const Item *> shown;
    for (const auto &it : m_items)
        if (it->w && !it->w->isHidden())
            shown.push_back(it.get());
    std::stable_sort(shown.begin(), shown.end(), [](const Item *a, const Item *b) {
        return a->opt.z != b->opt.z ? a->opt.z < b->opt.z : a->order < b->order;
    });
    QList<QWidget *> out;
    for (const Item *it : shown)
        out << it->w;
    return out;
}

void OverlayLayer::restack()
{
    for (QWidget *w : stack())
        w->raise();
    raise();
}

void OverlayLayer::updateMask()
{
    QRegion region;
    for (const auto &it : m_items)
        if (it->w && !it->w->isHidden())
            region += it->w->geometry();
    if (region.isEmpty()) {
        // An empty mask means "no mask": hide instead, so every click reaches the panes.
        if (!isHidden())
            hide();
        return;
    }
    setMask(region);
    if (isHidden() && m_host) {
        setGeometry(m_host->rect());
        show();
        raise();
    }
}

void OverlayLayer::close(QWidget *item)
{
    Item *it = find(item);
    if (!it)
        return;
    // A copy: an onClose that deletes its item takes the item's record with it.
    if (const std::function<void()> onClose = it->opt.onClose)
        onClose();
    else
        item->hide();
}

namespace {
struct Hold {
    QPointer<QWidget> owner;
    std::function<void()> close;
    quint64 order = 0;
};
std::vector<Hold> &holds()
{
    static std::vector<Hold> all;
    return all;
}
quint64 holdOrder = 0;
} // namespace

void OverlayLayer::holdEscape(QWidget *owner, std::function<void()> close)
{
    if (!owner)
        return;
    releaseEscape(owner);
    holds().push_back({owner, std::move(close), ++holdOrder});
    const char *watched = "kit.escapeHoldWatched";
    if (!owner->property(watched).toBool()) {
        owner->setProperty(watched, true);
        QObject::connect(owner, &QObject::destroyed, qApp, [owner] { releaseEscape(owner); });
    }
}

void OverlayLayer::releaseEscape(QWidget *owner)
{
    std::vector<Hold> &all = holds();
    all.erase(std::remove_if(all.begin(), all.end(), [owner](const Hold &h) { return !h.owner || h.owner == owner; }),
              all.end());
}

OverlayLayer::EscapeTarget OverlayLayer::escapeTarget() const
{
    EscapeTarget out;
    if (!m_host)
        return out;
    // The topmost item that takes Escape, by z and then by order of adding.
    int z = -1;
    quint64 order = 0;
    for (const auto &it : m_items) {
        if (!it->w || it->w->isHidden() || !it->opt.escape)
            continue;
        if (!out.item || it->opt.z > z || (it->opt.z == z && it->order > order)) {
            out.item = it.get();
            z = it->opt.z;
            order = it->order;
        }
    }
    // A hold above it (or with no item at all) comes first; none while the keyboard is in an
    // item above the hold's level (the in-window capture over a sheet keeps its keys).
    QWidget *focus = m_host->window()->focusWidget();
    const int keysAt = focus ? levelOf(focus) : int(ZPanes);
    const Hold *top = nullptr;
    int topLevel = -1;
    for (const Hold &h : holds()) {
        if (!h.owner || !h.owner->isVisible() || h.owner->window() != m_host->window())
            continue;
        const int level = levelOf(h.owner);
        if (keysAt > level)
            continue;
        if (!top || level > topLevel || (level == topLevel && h.order > top->order)) {
            top = &h;
            topLevel = level;
        }
    }
    if (top && (!out.item || topLevel >= z)) {
        out.item = nullptr;
        out.holder = top->owner;
    }
    return out;
}

bool OverlayLayer::takesEscape() const
{
    const EscapeTarget t = escapeTarget();
    return t.item || t.holder;
}

bool OverlayLayer::closeTopOnEscape()
{
    const EscapeTarget t = escapeTarget();
    if (t.holder) {
        for (const Hold &h : holds()) {
            if (h.owner == t.holder) {
                QTimer::singleShot(0, t.holder, h.close);
                return true;
            }
        }
        return false;
    }
    if (!t.item)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (t.item->opt.escapeYieldsToEditor && focus && t.item->w->isAncestorOf(focus)
        && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return false; // the field's own Escape (restore, end the composition) comes first
    close(t.item->w);
    return true;
}

bool OverlayLayer::takeEscape(QObject *receiver, QEvent *e)
{
    auto *ke = static_cast<QKeyEvent *>(e);
    if (ke->key() != Qt::Key_Escape || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!receiver->isWidgetType() || !m_host || isHidden())
        return false;
    auto *w = static_cast<QWidget *>(receiver);
    // A key press reaches the filter once per widget up the chain: judge its first delivery.
    QWidget *focus = QApplication::focusWidget();
    if (!(w == focus || (!focus && w->isWindow())) || w->window() != m_host->window())
        return false;
    return closeTopOnEscape();
}

bool OverlayLayer::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_host) {
        if (e->type() == QEvent::Resize) {
            setGeometry(m_host->rect());
            relayout();
            updateMask();
        } else if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(e)->child() != this) {
            // A pane added later would cover the layer: lift it again on the next turn.
            if (!m_restackQueued) {
                m_restackQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_restackQueued = false;
                    raise();
                });
            }
        }
        return false;
    }
    if (o->isWidgetType() && o->parent() == this) {
        Item *it = find(static_cast<QWidget *>(o));
        if (!it)
            return false;
        switch (e->type()) {
        case QEvent::ShowToParent:
            place(*it);
            restack();
            updateMask();
            break;
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
            updateMask();
            break;
        case QEvent::LayoutRequest:
            place(*it);
            break;
        default:
            break;
        }
    }
    return false;
}

bool OverlayLayer::event(QEvent *e)
{
    // An item's size hint changed (its text, its content): the parent hears of it.
    if (e->type() == QEvent::LayoutRequest) {
        relayout();
        updateMask();
    }
    return QWidget::event(e);
}

void OverlayLayer::setClock(std::function<qint64()> now)
{
    m_clock = std::move(now);
    for (auto &it : m_items)
        if (it->dismiss)
            it->dismiss->now = m_clock;
}

void OverlayLayer::fadeIn(QWidget *item, int ms)
{
    Motion::fadeIn(item, ms);
}

void OverlayLayer::fadeOut(QWidget *item, int ms)
{
    Motion::fadeOut(item, ms);
}

} // namespace varno::kit
