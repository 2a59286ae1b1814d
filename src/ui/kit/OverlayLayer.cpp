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
    quint64 shown = 0; // on the escape clock: when it was last shown
    bool aside = false; // hidden by the layer while something covers it (Options::stepsAside)
};

namespace {

QSize preferredSize(const QWidget *w)
{
    QSize s = w->sizeHint();
    if (!s.isValid())
        return w->size();
    return s.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

} // namespace

// ---- Escape

namespace {

// One clock for items shown and holds made, in every window: which of two layers came last.
quint64 escapeClock = 0;

struct HoldRec {
    QPointer<QWidget> owner;
    std::function<void()> close;
    OverlayLayer::EscapeHold how;
    quint64 order = 0;
};

std::vector<HoldRec> &holds()
{
    static std::vector<HoldRec> all;
    return all;
}

bool isFloating(const QWidget *window)
{
    return window->inherits("varno::kit::FloatingWindow");
}

// A field's FieldEscape, kept with the field.
class FieldEscapeRec : public QObject
{
public:
    FieldEscapeRec(QWidget *field, FieldEscape how) : QObject(field), how(std::move(how))
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("kit.fieldEscape"); }
    static const FieldEscapeRec *of(const QWidget *field)
    {
        return field->findChild<FieldEscapeRec *>(name(), Qt::FindDirectChildrenOnly);
    }
    FieldEscape how;
};

} // namespace

// The application's one filter that acts on Escape, and what it closes.
class EscapePath : public QObject
{
public:
    static void install()
    {
        static QPointer<EscapePath> one;
        if (!one && qApp) {
            one = new EscapePath;
            one->setParent(qApp);
            qApp->installEventFilter(one);
        }
    }

    // What one Escape typed in `window` closes.
    struct Target {
        enum class Kind { None, Item, Hold, Yield } kind = Kind::None;
        OverlayLayer *layer = nullptr;
        OverlayLayer::Item *item = nullptr;
        const HoldRec *hold = nullptr;
        quint64 stamp = 0;
        std::function<void()> settle; // what the field with the keys hands over first
    };

    static Target topOf(QWidget *window, QWidget *keys)
    {
        Target out;
        OverlayLayer *layer = OverlayLayer::of(window);
        if (layer && layer->m_host && layer->m_host->window() != window)
            layer = nullptr;
        out.layer = layer;
        const auto levelOf = [layer](const QWidget *w) { return layer ? layer->levelOf(w) : int(OverlayLayer::ZPanes); };
        // The topmost item that takes Escape, by z and then by order of adding.
        OverlayLayer::Item *item = nullptr;
        if (layer && !layer->isHidden()) {
            for (const auto &it : layer->m_items) {
                if (!it->w || it->w->isHidden() || !it->opt.escape)
                    continue;
                if (!item || it->opt.z > item->opt.z || (it->opt.z == item->opt.z && it->order > item->order))
                    item = it.get();
            }
        }
        // A hold above it (or with no item at all) comes first; none while the keyboard is in an
        // item above the hold's level (the in-window capture over a sheet keeps its keys).
        const int keysAt = keys ? levelOf(keys) : int(OverlayLayer::ZPanes);
        const HoldRec *top = nullptr;
        int topLevel = 0;
        for (const HoldRec &h : holds()) {
            if (!h.owner || !h.owner->isVisible() || h.owner->window() != window)
                continue;
            const int level = h.how.level ? *h.how.level : levelOf(h.owner);
            if (!h.how.anyKeys && keysAt > std::max(level, int(OverlayLayer::ZPanes)))
                continue;
            if (top && (level < topLevel || (level == topLevel && h.order < top->order)))
                continue;
            if (h.how.wants && !h.how.wants(keys))
                continue;
            top = &h;
            topLevel = level;
        }
        if (top && (!item || topLevel >= item->opt.z)) {
            out.kind = Target::Kind::Hold;
            out.hold = top;
            out.stamp = top->order;
            return out;
        }
        if (!item)
            return out;
        out.item = item;
        out.stamp = item->shown;
        out.kind = Target::Kind::Item;
        if (item->opt.escapeYieldsToEditor && keys && item->w->isAncestorOf(keys)
            && keys->testAttribute(Qt::WA_InputMethodEnabled)) {
            // The field's own Escape (restore, cancel) comes first; a field with none settles
            // what it holds and the item closes.
            const FieldEscapeRec *field = FieldEscapeRec::of(keys);
            if (!field || !field->how.takes || field->how.takes())
                out.kind = Target::Kind::Yield;
            else
                out.settle = field->how.settle;
        }
        return out;
    }

    // The newest floating window's hold that takes an Escape typed in `window`, another one.
    static const HoldRec *floatingFor(QWidget *window, QWidget *keys)
    {
        const HoldRec *out = nullptr;
        for (const HoldRec &h : holds()) {
            if (!h.how.floating || !h.owner || !h.owner->isVisible() || h.owner->window() == window)
                continue;
            if (out && h.order < out->order)
                continue;
            if (h.how.wants && !h.how.wants(keys))
                continue;
            out = &h;
        }
        return out;
    }

    static bool run(const HoldRec &h)
    {
        QTimer::singleShot(0, h.owner, h.close);
        return !h.how.passOn;
    }

    // Escape typed in `window`, sent to `keys` there (its focus when null): closes the top layer
    // alone; false when the key goes on.
    static bool escapeIn(QWidget *window, QWidget *keys = nullptr)
    {
        if (!window)
            return false;
        if (!keys)
            keys = window->focusWidget();
        const Target t = topOf(window, keys);
        // An ordinary window of ours (not a dialog, not another floating card, which keep their
        // own keys) gives its Escape to a floating card that opened after its top: that card is
        // what lies on top.
        if (window->windowType() == Qt::Window && !isFloating(window)) {
            if (const HoldRec *f = floatingFor(window, keys); f && (t.kind == Target::Kind::None || f->order > t.stamp))
                return run(*f);
        }
        switch (t.kind) {
        case Target::Kind::Hold: return run(*t.hold);
        case Target::Kind::Item: {
            const QPointer<QWidget> item = t.item->w;
            if (t.settle)
                t.settle();
            if (item)
                t.layer->close(item);
            return true;
        }
        case Target::Kind::Yield:
        case Target::Kind::None: break;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType())
            return false;
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() != Qt::Key_Escape || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *w = static_cast<QWidget *>(o);
        // A key press a widget leaves travels up to its parents, through this filter each time:
        // judge it once, at the widget it was sent to (the focus, or where a sender aimed it).
        // The chain runs within one turn of the loop; the focus is never a parent in it.
        if (w != QApplication::focusWidget() && ke == m_event && ke->timestamp() == m_stamp && m_target
            && w != m_target && w->isAncestorOf(m_target))
            return false;
        m_event = ke;
        m_stamp = ke->timestamp();
        m_target = w;
        QTimer::singleShot(0, this, [this] { m_event = nullptr; });
        return escapeIn(w->window(), w);
    }

private:
    const QEvent *m_event = nullptr;
    quint64 m_stamp = 0;
    QPointer<QWidget> m_target;
};

OverlayLayer::OverlayLayer(QWidget *host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("kit.overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    host->installEventFilter(this);
    EscapePath::install();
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
        if (shown)
            it->shown = ++escapeClock;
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
    const int least = it.opt.fitHeight
                        ? std::min(s.height(), std::max(it.w->minimumSizeHint().height(), it.w->minimumHeight()))
                        : s.height();
    if (it.opt.fitHeight) {
        // As tall as the room below its place allows, never less than its least useful height;
        // what does not fit scrolls inside it.
        s.setHeight(std::max(least, std::min(s.height(), lower - std::max(0, p.y()))));
    }
    // Clamped inside the layer; an item larger than the layer keeps its top left corner in view.
    QPoint q(std::max(0, std::min(p.x(), bounds.width() - s.width())), std::max(0, std::min(p.y(), lower - s.height())));
    if (it.edge == Edge::Below && q.y() < p.y())
        clearOfAnchor(it, a, p.y(), least, lower, q, s);
    it.w->setGeometry(QRect(q, s));
}

// An item lifted to fit may not come over what opened it, where a second press closes it:
// beside the anchor where the layer has room for it there, else above it when it fits there,
// else where it was meant to start, its lower end past the layer's.
void OverlayLayer::clearOfAnchor(const Item &it, const QRect &a, int wantY, int least, int lower, QPoint &q,
                                 QSize &s) const
{
    const QRect bounds = rect();
    const QMargins m = pressMargins(it.w);
    // The highest top that covers no more of the anchor than the place asked for.
    const int clearTop = std::min(wantY + m.top(), a.bottom() + 1) - m.top();
    if (q.y() >= clearTop)
        return;
    const int leftX = a.left() - s.width() + m.right();
    const int rightX = a.right() + 1 - m.left();
    const bool leftFits = leftX + m.left() >= 0;
    const bool rightFits = rightX + s.width() - m.right() <= bounds.width();
    if (leftFits || rightFits) {
        // The side nearer where it was placed.
        const bool left = leftFits && (!rightFits || std::abs(leftX - q.x()) <= std::abs(rightX - q.x()));
        q.setX(std::max(-m.left(), std::min(left ? leftX : rightX, bounds.width() - s.width() + m.right())));
        return;
    }
    const int roomAbove = a.top() + m.bottom();
    if (roomAbove >= least && roomAbove > lower - clearTop) {
        s.setHeight(std::min(s.height(), roomAbove));
        q.setY(a.top() + m.bottom() - s.height());
        return;
    }
    q.setY(clearTop);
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

void OverlayLayer::stepAside()
{
    // Hiding and showing an item comes back here through its events: once is enough.
    if (m_steppingAside)
        return;
    m_steppingAside = true;
    for (const auto &it : m_items) {
        if (!it->w || !it->opt.stepsAside)
            continue;
        const QRect face = it->w->contentsRect().translated(it->w->pos());
        bool covered = false;
        for (const auto &over : m_items) {
            const QWidget *o = over->w;
            if (!o || o->isHidden() || over->opt.z <= it->opt.z || over->opt.stepsAside
                || !(over->opt.outsideClick || over->opt.escape))
                continue;
            covered |= pressRect(o).translated(o->pos()).intersects(face);
        }
        if (covered && !it->w->isHidden()) {
            it->aside = true;
            it->w->hide();
        } else if (!covered && it->aside) {
            it->aside = false;
            it->w->show();
        }
    }
    m_steppingAside = false;
}

void OverlayLayer::updateMask()
{
    stepAside();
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

void OverlayLayer::holdEscape(QWidget *owner, std::function<void()> close, EscapeHold how)
{
    if (!owner)
        return;
    EscapePath::install();
    releaseEscape(owner, how.tag);
    holds().push_back({owner, std::move(close), std::move(how), ++escapeClock});
    const char *watched = "kit.escapeHoldWatched";
    if (!owner->property(watched).toBool()) {
        owner->setProperty(watched, true);
        QObject::connect(owner, &QObject::destroyed, qApp, [owner] {
            std::vector<HoldRec> &all = holds();
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [owner](const HoldRec &h) { return !h.owner || h.owner == owner; }),
                      all.end());
        });
    }
}

void OverlayLayer::setFieldEscape(QWidget *field, FieldEscape how)
{
    if (!field)
        return;
    delete const_cast<FieldEscapeRec *>(FieldEscapeRec::of(field));
    new FieldEscapeRec(field, std::move(how));
}

void OverlayLayer::releaseEscape(QWidget *owner, const void *tag)
{
    std::vector<HoldRec> &all = holds();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [owner, tag](const HoldRec &h) { return !h.owner || (h.owner == owner && h.how.tag == tag); }),
              all.end());
}

bool OverlayLayer::closeTopOnEscape()
{
    return m_host && EscapePath::escapeIn(m_host->window());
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
            if (!m_steppingAside)
                it->aside = false; // its owner showed it
            it->shown = ++escapeClock;
            place(*it);
            restack();
            updateMask();
            break;
        case QEvent::HideToParent:
            if (!m_steppingAside)
                it->aside = false; // its owner hid it: it stays so
            updateMask();
            break;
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
