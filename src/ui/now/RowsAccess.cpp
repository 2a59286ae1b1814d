/*
 * Gives assistive technology a list of rows for a widget that has no child widget per row.
 * exposeRows stores a RowsSource for the widget, the factory then answers Qt's query for that
 * widget with a ListAccess, and this makes a RowAccess for a row when asked. Rows hold just the
 * list and an index and read the source at each call, so text and position are current. Entries
 * leave the shared table when their widget is destroyed.
 */
#include "ui/now/RowsAccess.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace varno::now {

namespace {

QHash<const QWidget *, RowsSource> &sources()
{
    static QHash<const QWidget *, RowsSource> s;
    return s;
}

class RowAccess : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    RowAccess(QWidget *list, int index) : m_list(list), m_index(index) {}
    // An index can go out of range after the row was made: if five rows become three, rows 3 and 4
    // turn invalid, and valid again when the list grows back.
    bool isValid() const override { return m_list && m_index < source().count(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? source().text(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The source gives the rectangle in the list's own coordinates, while accessibility
        // expects screen coordinates; the size is unaffected.
        const QRect r = source().rect(m_index);
        return QRect(m_list->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return source().press ? QAccessible::Button : QAccessible::StaticText; }
    QAccessible::State state() const override { return {}; }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: the action interface is a second base, so its address differs from
        // that of this object.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        return source().press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // Checked again here because the row may have gone since the action was offered.
        if (name == pressAction() && isValid() && source().press)
            source().press(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const RowsSource &source() const { return sources()[m_list.data()]; }
    QPointer<QWidget> m_list;
    int m_index;
};

class ListAccess : public QAccessibleWidget
{
public:
    explicit ListAccess(QWidget *w) : QAccessibleWidget(w, QAccessible::List) {}
    ~ListAccess() override
    {
        // The rows live in the accessibility cache, which deletes them.
        for (QAccessibleInterface *r : m_rows)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(r));
    }
    int childCount() const override { return source().count ? source().count() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills up in order so that the position in m_rows equals the row's index: asking a new
        // list for row 4 makes rows 0 to 4. Rows are kept when the source shrinks.
        while (m_rows.size() <= index) {
            auto *row = new RowAccess(widget(), int(m_rows.size()));
            // Registering hands the row to Qt's cache and gives it the id that the destructor uses
            // to delete it.
            QAccessible::registerAccessibleInterface(row);
            m_rows.append(row);
        }
        return m_rows[index];
    }
    int indexOfChild(const QAccessibleInterface *c) const override { return int(m_rows.indexOf(const_cast<QAccessibleInterface *>(c))); }

private:
    const RowsSource &source() const { return sources()[widget()]; }
    mutable QList<QAccessibleInterface *> m_rows;
};

QAccessibleInterface *factory(const QString &, QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    // Uses contains because operator[] would add an entry for each widget asked about. Null lets
    // Qt go on to its other factories.
    if (w && sources().contains(w))
        return new ListAccess(w);
    return nullptr;
}

} // namespace

void exposeRows(QWidget *list, RowsSource source)
{
    // The static runs the installation once, however many lists are exposed.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    // Exposing a list again replaces its source, and rows already made read the new one.
    sources().insert(list, std::move(source));
    // The pointer serves just as a key here; by this signal the widget part of the object is
    // already gone.
    QObject::connect(list, &QObject::destroyed, [list] { sources().remove(list); });
}

} // namespace varno::now
