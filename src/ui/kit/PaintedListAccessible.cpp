// Accessibility of painted lists: the list is a List, each visible row a child with its role,
// its text, its state and a press action. Row interfaces are kept per key while the key lives.
#include "ui/kit/PaintedList.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QScrollBar>

namespace kit {

class PaintedRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PaintedRowAccessible(PaintedList *list, QString key) : m_list(list), m_key(std::move(key)) {}

    bool isValid() const override { return m_list && m_list->indexOf(m_key) >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        const PaintedRow &r = row();
        return m_list->accessibleText ? m_list->accessibleText(r) : r.key;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_list->rowRect(m_list->indexOf(m_key));
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::NoRole;
        const PaintedRow &r = row();
        if (m_list->accessibleRole)
            return m_list->accessibleRole(r);
        return r.selectable ? QAccessible::ListItem : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const PaintedRow &r = row();
        s.selectable = r.selectable;
        s.focusable = r.selectable;
        s.selected = r.key == m_list->selectedKey();
        s.focused = s.selected && m_list->hasFocus();
        s.hotTracked = r.key == m_list->hoveredKey();
        s.invisible = !m_list->rowRect(m_list->indexOf(m_key)).intersects(m_list->viewport()->rect());
        s.offscreen = s.invisible;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() && row().selectable ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && row().selectable)
            m_list->pressRow(m_key);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const PaintedRow &row() const { return m_list->row(m_list->indexOf(m_key)); }
    QPointer<PaintedList> m_list;
    QString m_key;
};

namespace {

// Row interfaces by list and key; QAccessible owns them once registered.
QHash<const PaintedList *, QHash<QString, QAccessible::Id>> &rowIds()
{
    static QHash<const PaintedList *, QHash<QString, QAccessible::Id>> ids;
    return ids;
}

QAccessibleInterface *rowInterface(PaintedList *list, const QString &key)
{
    auto &ids = rowIds()[list];
    if (auto it = ids.find(key); it != ids.end())
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*it))
            return iface;
    auto *iface = new PaintedRowAccessible(list, key);
    ids.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

class PaintedListAccessible : public QAccessibleWidget
{
public:
    explicit PaintedListAccessible(PaintedList *list) : QAccessibleWidget(list, QAccessible::List) {}
    PaintedList *list() const { return static_cast<PaintedList *>(widget()); }

    int childCount() const override
    {
        const auto [first, last] = list()->visibleRange();
        return std::max(0, last - first + 1);
    }
    QAccessibleInterface *child(int i) const override
    {
        const auto [first, last] = list()->visibleRange();
        if (i < 0 || first + i > last)
            return nullptr;
        return rowInterface(list(), list()->row(first + i).key);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto [first, last] = list()->visibleRange();
        for (int i = first; i <= last; ++i)
            if (rowIds().value(list()).value(list()->row(i).key) == QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)))
                return i - first;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint p = list()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!list()->viewport()->rect().contains(p))
            return nullptr;
        const int i = list()->rowAt(p.y());
        return i >= 0 ? rowInterface(list(), list()->row(i).key) : nullptr;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<PaintedList *>(object))
        return new PaintedListAccessible(list);
    return nullptr;
}

} // namespace

void installPaintedListAccessibility()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

// Forgets the interfaces of rows whose key is gone (or all of them).
void dropRowAccessibles(PaintedList *list, bool all)
{
    auto found = rowIds().find(list);
    if (found == rowIds().end())
        return;
    for (auto it = found->begin(); it != found->end();) {
        if (all || list->indexOf(it.key()) < 0) {
            if (QAccessible::accessibleInterface(*it))
                QAccessible::deleteAccessibleInterface(*it);
            it = found->erase(it);
        } else {
            ++it;
        }
    }
    if (all || found->isEmpty())
        rowIds().erase(found);
}

} // namespace kit
