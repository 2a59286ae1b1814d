#include "ui/kit/Accessible.h"
#include "ui/kit/ControlRects.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWidget>

#include <unordered_map>

namespace varno::kit {

namespace {

struct Entry {
    std::optional<AccessibleControl> control;
    std::optional<AccessibleRows> rows;
};

// Node-based: an entry is made where it stays and never moved. QHash made each new one by moving a
// default one in, and GCC's Release build warned on reading its empty optionals' parts there.
std::unordered_map<const QObject *, Entry> &registry()
{
    static std::unordered_map<const QObject *, Entry> r;
    return r;
}

// Row and link interfaces by owner and key ("key" or "key\x1flink"); QAccessible owns them.
QHash<const QObject *, QHash<QString, QAccessible::Id>> &rowIds()
{
    static QHash<const QObject *, QHash<QString, QAccessible::Id>> ids;
    return ids;
}

const Entry *entryOf(const QObject *o)
{
    const auto it = registry().find(o);
    return it == registry().end() ? nullptr : &it->second;
}

// Runs `fn` on the next turn, while `context` lives: a press may open a dialog, and the
// assistive technology's call must return first.
void pressLater(QObject *context, std::function<void()> fn)
{
    if (fn)
        QTimer::singleShot(0, context, std::move(fn));
}

QString linkKey(const QString &key, int link)
{
    return link < 0 ? key : key + QChar(0x1f) + QString::number(link);
}

// Whether `r` (in `w`'s coordinates) lies wholly outside what the parts holding `w` show: a
// control or row scrolled out of a list. Assistive technology is told it is not showing, so a
// reader passes over it and no one points at its place off the view.
bool clippedOut(const QWidget *w, QRect r)
{
    if (r.isEmpty())
        return true;
    while (w && !w->isWindow()) {
        const QWidget *p = w->parentWidget();
        if (!p)
            break;
        r = QRect(w->mapTo(p, r.topLeft()), r.size()).intersected(p->rect());
        if (r.isEmpty())
            return true;
        w = p;
    }
    return false;
}

QAccessibleInterface *rowInterface(QWidget *owner, const QString &key, int link);
void track(QWidget *w);
void refreshInterface(QWidget *w);

class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccessible(QWidget *owner, QString key, int link) : m_owner(owner), m_key(std::move(key)), m_link(link) {}

    bool isValid() const override { return item().has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (!m_owner)
            return nullptr;
        return m_link < 0 ? QAccessible::queryAccessibleInterface(m_owner) : rowInterface(m_owner, m_key, -1);
    }
    int childCount() const override
    {
        if (m_link >= 0)
            return 0;
        const auto it = item();
        return it ? int(it->links.size()) : 0;
    }
    QAccessibleInterface *child(int i) const override
    {
        return i >= 0 && i < childCount() ? rowInterface(m_owner, m_key, i) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == c)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const auto it = item();
        if (!it)
            return {};
        if (t == QAccessible::Name)
            return it->name;
        if (t == QAccessible::Description)
            return it->description;
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto it = item();
        if (!it)
            return {};
        const QWidget *c = coordinates();
        return QRect(c->mapToGlobal(it->rect.topLeft()), it->rect.size());
    }
    QAccessible::Role role() const override
    {
        const auto it = item();
        return it ? it->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        const auto it = item();
        QAccessible::State s;
        if (!it) {
            s.invalid = true;
            return s;
        }
        s = it->state;
        if (!m_owner->isVisible() || clippedOut(coordinates(), it->rect.intersected(coordinates()->rect()))) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const auto it = item();
        if (!it || !it->press)
            return {};
        if (it->state.checkable)
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() && name != toggleAction())
            return;
        if (const auto it = item(); it && it->press)
            pressLater(m_owner, it->press);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const QWidget *coordinates() const
    {
        const Entry *e = entryOf(m_owner);
        return e && e->rows && e->rows->coordinates ? e->rows->coordinates : m_owner.data();
    }
    std::optional<AccessibleItem> item() const
    {
        if (!m_owner)
            return std::nullopt;
        const Entry *e = entryOf(m_owner);
        if (!e || !e->rows || !e->rows->item)
            return std::nullopt;
        auto row = e->rows->item(m_key);
        if (!row || m_link < 0)
            return row;
        if (m_link >= int(row->links.size()))
            return std::nullopt;
        return row->links[size_t(m_link)];
    }
    QPointer<QWidget> m_owner;
    QString m_key;
    int m_link;
};

QAccessibleInterface *rowInterface(QWidget *owner, const QString &key, int link)
{
    auto &ids = rowIds()[owner];
    const QString k = linkKey(key, link);
    if (auto it = ids.constFind(k); it != ids.constEnd())
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*it))
            return iface;
    auto *iface = new RowAccessible(owner, key, link);
    ids.insert(k, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

void dropRows(const QObject *owner, bool all)
{
    auto found = rowIds().find(owner);
    if (found == rowIds().end())
        return;
    for (auto it = found->begin(); it != found->end();) {
        QAccessibleInterface *iface = QAccessible::accessibleInterface(*it);
        if (all || !iface || !iface->isValid()) {
            if (iface)
                QAccessible::deleteAccessibleInterface(*it);
            it = found->erase(it);
        } else {
            ++it;
        }
    }
    if (all || found->isEmpty())
        rowIds().erase(found);
}

// A widget as it is shown: its shown child widgets, then its painted rows; and, when it is a
// painted control, its role, name, state and press.
class WidgetAccessible : public QAccessibleWidget
{
public:
    WidgetAccessible(QWidget *w, QAccessible::Role fallback) : QAccessibleWidget(w, fallback) {}

    QAccessible::Role role() const override
    {
        const Entry *e = entry();
        // A button that keeps a checked state is a check box.
        if (e && e->control && e->control->role == QAccessible::Button && e->control->state
            && e->control->state().checkable)
            return QAccessible::CheckBox;
        if (e && e->control)
            return e->control->role;
        if (e && e->rows)
            return QAccessible::List;
        return QAccessibleWidget::role();
    }
    QString text(QAccessible::Text t) const override
    {
        const Entry *e = entry();
        if (t == QAccessible::Name) {
            if (e && e->control && e->control->name)
                return e->control->name();
            QString s = QAccessibleWidget::text(t);
            if (s.isEmpty() && e && e->control)
                s = plainToolTip(widget());
            return s;
        }
        if (t == QAccessible::Description && e && e->control && !e->control->name
            && widget()->accessibleName().isEmpty())
            return {}; // the tooltip is the name already
        return QAccessibleWidget::text(t);
    }
    QRect rect() const override
    {
        const Entry *e = entry();
        if (e && e->control && e->control->where)
            if (const std::optional<QRect> r = e->control->where())
                return *r;
        return QAccessibleWidget::rect();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (!s.invisible && !widget()->isWindow() && clippedOut(widget(), widget()->rect()))
            s.offscreen = true;
        const Entry *e = entry();
        if (e && e->control && e->control->state) {
            const QAccessible::State c = e->control->state();
            s.checkable |= c.checkable;
            s.checked |= c.checked;
            s.expandable |= c.expandable;
            s.expanded |= c.expanded;
            s.collapsed |= c.collapsed;
            s.selectable |= c.selectable;
            s.selected |= c.selected;
            s.disabled |= c.disabled;
            s.pressed |= c.pressed;
            s.hasPopup |= c.hasPopup;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        const Entry *e = entry();
        if (e && e->control && e->control->press && widget()->isEnabled()) {
            if (role() == QAccessible::CheckBox)
                names.prepend(toggleAction());
            names.prepend(pressAction());
        }
        if (e && e->control && widget()->isEnabled())
            for (const AccessibleControl::Action &act : e->control->actions)
                names << act.name;
        return names;
    }
    void doAction(const QString &name) override
    {
        const Entry *e = entry();
        if (e && e->control && e->control->press && (name == pressAction() || name == toggleAction())) {
            if (widget()->isEnabled())
                pressLater(widget(), e->control->press);
            return;
        }
        if (const AccessibleControl::Action *act = action(name)) {
            if (widget()->isEnabled())
                pressLater(widget(), act->run);
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (const AccessibleControl::Action *act = action(name))
            return {act->keys};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    const AccessibleControl::Action *action(const QString &name) const
    {
        const Entry *e = entry();
        if (!e || !e->control)
            return nullptr;
        for (const AccessibleControl::Action &act : e->control->actions)
            if (act.name == name)
                return &act;
        return nullptr;
    }

    int childCount() const override { return int(shownChildren().size()) + rowKeys().size(); }
    QAccessibleInterface *child(int i) const override
    {
        if (i < 0)
            return nullptr;
        const QList<QWidget *> widgets = shownChildren();
        if (i < widgets.size()) {
            // A plain container met here, alive, is ours too: its hidden children stay out.
            QWidget *c = widgets[i];
            const QMetaObject *mo = c->metaObject();
            if (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject)
                if (!registry().contains(c)) {
                    track(c);
                    registry()[c];
                    refreshInterface(c);
                }
            return QAccessible::queryAccessibleInterface(c);
        }
        const QStringList keys = rowKeys();
        i -= int(widgets.size());
        return i < keys.size() ? rowInterface(widget(), keys[i], -1) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (!c)
            return -1;
        const QList<QWidget *> widgets = shownChildren();
        if (c->object())
            return int(widgets.indexOf(qobject_cast<QWidget *>(c->object())));
        const QStringList keys = rowKeys();
        const auto ids = rowIds().value(widget());
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(c));
        for (int i = 0; i < keys.size(); ++i)
            if (ids.value(keys[i]) == id)
                return int(widgets.size()) + i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface *c = child(i); c && c->isValid() && !c->state().invisible && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    const Entry *entry() const { return entryOf(widget()); }
    QStringList rowKeys() const
    {
        const Entry *e = entry();
        return e && e->rows && e->rows->keys ? e->rows->keys() : QStringList{};
    }
    // What Qt lists, less what is hidden (a collapsed entry, an empty hint) and, for a list with
    // painted rows, the scroll machinery around them (the widgets it hosts over its rows stay).
    QList<QWidget *> shownChildren() const
    {
        QList<QWidget *> out;
        const Entry *e = entry();
        const bool rows = e && e->rows;
        const auto add = [&out](const QObject *parent, auto &&self, bool rows) -> void {
            for (QObject *o : parent->children()) {
                auto *w = qobject_cast<QWidget *>(o);
                if (!w || w->isWindow() || w->isHidden() || w->objectName() == QLatin1String("qt_rubberband"))
                    continue;
                if (rows && w->objectName() == QLatin1String("qt_scrollarea_viewport")) {
                    self(w, self, false);
                    continue;
                }
                if (rows && (w->objectName() == QLatin1String("qt_scrollarea_vcontainer")
                             || w->objectName() == QLatin1String("qt_scrollarea_hcontainer")))
                    continue;
                out.append(w);
            }
        };
        add(widget(), add, rows);
        return out;
    }
};

// The first of Qt's classes a widget's class is made on.
QLatin1String qtBase(const QWidget *w)
{
    for (const QMetaObject *mo = w->metaObject(); mo; mo = mo->superClass()) {
        const QLatin1String cn(mo->className());
        if (cn.startsWith(QLatin1Char('Q')) && !cn.contains(QLatin1String("::")))
            return cn;
    }
    return QLatin1String();
}

// Our own classes made straight on QWidget or QFrame: containers and painted controls. A class
// of Qt's, or one of ours on another Qt control (a field, a list), keeps Qt's interface.
std::optional<QAccessible::Role> plainBase(const QWidget *w)
{
    const QLatin1String base = qtBase(w);
    if (base == QLatin1String("QWidget"))
        return QAccessible::Client;
    if (base == QLatin1String("QFrame"))
        return QAccessible::Border;
    return std::nullopt;
}

// A button of ours made straight on QAbstractButton: named by its text, else its help text.
AccessibleControl buttonControl(QAbstractButton *b)
{
    QPointer<QAbstractButton> p(b);
    return {QAccessible::Button,
            [p] {
                if (!p)
                    return QString();
                if (!p->accessibleName().isEmpty())
                    return p->accessibleName();
                return p->text().isEmpty() ? plainToolTip(p) : QString(p->text()).replace(QLatin1String("&&"), QLatin1String("&"));
            },
            [p] {
                QAccessible::State s;
                s.checkable = p && p->isCheckable();
                s.checked = p && p->isChecked();
                return s;
            },
            [p] {
                if (p)
                    p->click();
            }};
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    // Asked once per class of the object, most derived first: answer at the first.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (const Entry *e = entryOf(w)) {
        const QAccessible::Role fallback = e->control ? e->control->role
            : e->rows                                 ? QAccessible::List
                                                      : plainBase(w).value_or(QAccessible::Client);
        return new WidgetAccessible(w, fallback);
    }
    // A class of ours being destroyed reads as a plain QWidget here, so it is left to Qt's
    // factory, which knows about destruction.
    if (className == QLatin1String("QWidget") || className == QLatin1String("QFrame"))
        return nullptr;
    if (const auto role = plainBase(w))
        return new WidgetAccessible(w, *role);
    if (qtBase(w) == QLatin1String("QAbstractButton")) {
        track(w);
        registry()[w].control = buttonControl(static_cast<QAbstractButton *>(w));
        return new WidgetAccessible(w, QAccessible::Button);
    }
    return nullptr;
}

void track(QWidget *w)
{
    if (registry().contains(w))
        return;
    QObject::connect(w, &QObject::destroyed, [w] {
        registry().erase(w);
        dropRows(w, true);
    });
}

// An interface made before the widget was registered (Qt makes one as a widget is shown) would
// hide what it says now.
void refreshInterface(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (iface && !dynamic_cast<WidgetAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

AccessibleItem accessibleLink(QString name, QRect rect, std::function<void()> press, QAccessible::Role role)
{
    AccessibleItem link;
    link.role = role;
    link.name = std::move(name);
    link.rect = rect;
    link.press = std::move(press);
    return link;
}

void setToolTip(QWidget *w, const QString &text)
{
    // Qt guesses rich text from a leading tag; escaped inside our own paragraph it cannot. A
    // widget's description falls back to its tooltip, so the words are given there too.
    static const char kOwnDescription[] = "varnoTipDescription";
    const bool rich = Qt::mightBeRichText(text);
    w->setToolTip(rich ? QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>")
                       : text);
    if (rich || w->property(kOwnDescription).toBool()) {
        w->setAccessibleDescription(rich ? text : QString());
        w->setProperty(kOwnDescription, rich);
    }
}

QString plainToolTip(const QWidget *w)
{
    const QString t = w->toolTip();
    return Qt::mightBeRichText(t) ? QTextDocumentFragment::fromHtml(t).toPlainText() : t;
}

// Qt asks the factory installed last first. Ours goes after the one QApplication installs, so it
// answers first, also for a Qt class registered here.
void installAccessibility()
{
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    installed = true;
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
}

namespace {
// On the first turn of the event loop, for a window whose first widgets register nothing.
void installSoon()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &installAccessibility, Qt::QueuedConnection);
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installSoon)

void setAccessible(QWidget *w, AccessibleControl c)
{
    installAccessibility();
    track(w);
    registry()[w].control = std::move(c);
    refreshInterface(w);
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(w, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

namespace {

bool isControl(QAccessibleInterface *i)
{
    switch (i->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown: return true;
    default: break;
    }
    if (i->state().editable)
        return true;
    QAccessibleActionInterface *a = i->actionInterface();
    return a && a->actionNames().contains(QAccessibleActionInterface::pressAction());
}

void collectControls(QAccessibleInterface *i, const QRect &within, std::vector<QRect> &out, int depth)
{
    if (!i || !i->isValid() || depth > 64)
        return;
    const QAccessible::State st = i->state();
    if (st.invisible || st.offscreen)
        return;
    const QRect r = i->rect().intersected(within);
    if (r.isEmpty())
        return;
    if (depth > 0 && isControl(i)) {
        out.push_back(r);
        // A row's links lie inside it already; a field's parts are the field.
        return;
    }
    const int n = i->childCount();
    for (int c = 0; c < n; ++c)
        collectControls(i->child(c), within, out, depth + 1);
}

} // namespace

std::vector<QRect> controlRects(QWidget *window)
{
    std::vector<QRect> out;
    if (!window || !window->isVisible())
        return out;
    installAccessibility();
    const QRect within(window->mapToGlobal(QPoint(0, 0)), window->size());
    collectControls(QAccessible::queryAccessibleInterface(window), within, out, 0);
    return out;
}

void setAccessible(QWidget *w, QAccessible::Role role, std::function<void()> press)
{
    setAccessible(w, AccessibleControl{role, {}, {}, std::move(press)});
}

void setAccessibleText(QWidget *w, std::function<QString()> text)
{
    setAccessible(w, AccessibleControl{QAccessible::StaticText, std::move(text), {}, {}});
}

void setAccessibleRows(QWidget *owner, AccessibleRows rows)
{
    installAccessibility();
    track(owner);
    registry()[owner].rows = std::move(rows);
    refreshInterface(owner);
}

void setShownChildrenOnly(QWidget *container)
{
    installAccessibility();
    track(container);
    registry()[container];
    refreshInterface(container);
}

void accessibleRowsChanged(QWidget *owner)
{
    dropRows(owner, false);
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(owner, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&ev);
    }
}

} // namespace varno::kit
