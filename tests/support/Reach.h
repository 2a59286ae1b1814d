#pragma once
// Whether every control on show can be reached: a property of whatever the windows show, read
// from the accessibility tree as a screen reader reads it. For each node a person can press (a
// button, a link, a tab, a painted row with a press action) that is on show:
//   - it has a press action (a button a screen reader cannot press is out of reach too);
//   - it has room (not squeezed or clipped to nothing);
//   - it lies whole inside its window and inside every widget around it (its panel, its card,
//     its pill), except where one of them scrolls in that direction;
// and every floating window (a tray card, a check-in card, a capture panel) fits on its screen.
#include "ui/parts/TextLabels.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

namespace reach {

inline QString describe(QAccessibleInterface *n)
{
    QString s = n->text(QAccessible::Name);
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("…");
    const QObject *o = n->object();
    const QString cls = o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?");
    const QString id = o && !o->objectName().isEmpty() ? QLatin1Char('#') + o->objectName() : QString();
    return QStringLiteral("\"%1\" (%2%3, role %4)").arg(s, cls, id).arg(int(n->role()));
}

inline QString rectText(const QRect &r)
{
    return QStringLiteral("%1×%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Roles a person presses: such a node must have a press action.
inline bool pressRole(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

inline bool pressable(QAccessibleInterface *n)
{
    QAccessibleActionInterface *a = n->actionInterface();
    if (!a)
        return false;
    const QStringList names = a->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction())
           || names.contains(QAccessibleActionInterface::toggleAction())
           || names.contains(QAccessibleActionInterface::showMenuAction());
}

// The widget a node is drawn in: its own, or (a painted row, a part) its nearest ancestor's.
inline QWidget *drawnIn(QAccessibleInterface *n)
{
    for (QAccessibleInterface *i = n; i; i = i->parent())
        if (auto *w = qobject_cast<QWidget *>(i->object()))
            return w;
    return nullptr;
}

inline constexpr int kPadding = 6;

// What is kept of `r` is what a person sees of the control: all of it but a control's own
// padding or shadow (a few pixels, or a halo around a round button: its middle and four fifths
// of each side stay).
inline bool mostlyKept(const QRect &r, const QRect &kept)
{
    if (kept.adjusted(-kPadding, -kPadding, kPadding, kPadding).contains(r))
        return true;
    return kept.contains(r.center()) && kept.width() * 5 >= r.width() * 4 && kept.height() * 5 >= r.height() * 4
           && r.width() >= 40 && r.height() >= 40;
}

// What around `w` cuts `r` (global) short, other than a scroll area in its scrolling direction.
inline QString clippedBy(QWidget *w, const QRect &whole)
{
    // A row of a list that scrolls itself, cut by the list's own viewport where it scrolls: what
    // is on show of it is what the rest must keep.
    QRect r = whole;
    if (auto *own = qobject_cast<QAbstractScrollArea *>(w); own && own->viewport()) {
        const QRect view(own->viewport()->mapToGlobal(QPoint(0, 0)), own->viewport()->size());
        const QRect kept = r & view;
        const bool cutAcross = kept.left() != r.left() || kept.right() != r.right();
        const bool cutDown = kept.top() != r.top() || kept.bottom() != r.bottom();
        if (!kept.isEmpty() && (!cutAcross || own->horizontalScrollBar()->maximum() > 0)
            && (!cutDown || own->verticalScrollBar()->maximum() > 0))
            r = kept;
    }
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        QWidget *outer = p->parentWidget();
        if (!outer)
            break;
        const QRect room(outer->mapToGlobal(QPoint(0, 0)), outer->size());
        const QRect kept = r & room;
        if (mostlyKept(r, kept))
            continue;
        // A scroll area's viewport cuts what is scrolled out of sight: fine in its scrolling
        // direction, never across it.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(outer->parentWidget()); area && area->viewport() == outer) {
            if (kept.isEmpty())
                return QString(); // scrolled wholly out of sight
            const QWidget *content = p; // what the viewport holds, larger than it where it scrolls
            const bool across = area->horizontalScrollBar()->maximum() > 0 || content->width() > outer->width();
            const bool down = area->verticalScrollBar()->maximum() > 0 || content->height() > outer->height();
            const bool cutAcross = kept.left() != r.left() || kept.right() != r.right();
            const bool cutDown = kept.top() != r.top() || kept.bottom() != r.bottom();
            if ((!cutAcross || across) && (!cutDown || down))
                return QString(); // scrolled: the area shows the rest when scrolled there
        }
        return QStringLiteral("cut by %1%2 (%3)")
            .arg(QString::fromLatin1(outer->metaObject()->className()),
                 outer->objectName().isEmpty() ? QString() : QLatin1Char('#') + outer->objectName(), rectText(room));
    }
    return QString();
}

// `r` runs past the window's edge only where a scroll area inside the window cuts it: the rest
// is scrolled out of sight, not pushed out of the window.
inline bool scrolledPastEdge(QWidget *in, const QRect &r, const QRect &window)
{
    for (QWidget *p = in; p && !p->isWindow(); p = p->parentWidget()) {
        // A list that scrolls (drawn in the area itself) or what a scroll area's viewport holds.
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (!area) {
            area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
            if (area && area->viewport() != p)
                area = nullptr;
        }
        if (!area)
            continue;
        QWidget *vp = area->viewport();
        const QRect view(vp->mapToGlobal(QPoint(0, 0)), vp->size());
        // Scrolled there: the area goes on past its edge.
        const bool scrolls = area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
        return scrolls && window.contains(view) && (r & view) == (r & window) && !(r & view).isEmpty();
    }
    return false;
}

inline void walk(QAccessibleInterface *n, const QRect &window, const QRect &screen, QStringList &out, int depth = 0)
{
    if (!n || !n->isValid() || depth > 80)
        return;
    const QAccessible::State st = n->state();
    if (st.invisible)
        return;
    if (auto *w = qobject_cast<QWidget *>(n->object()); w && !w->isVisible())
        return;
    // A notice (a toast, a banner) is read where it shows: whole, inside its window.
    if (n->role() == QAccessible::Notification) {
        const QRect r = n->rect();
        QWidget *in = drawnIn(n);
        if (r.width() >= 2 && !window.contains(r))
            out << QStringLiteral("%1 lies outside its window (%2): %3").arg(describe(n), rectText(window), rectText(r));
        else if (const QString cut = in ? clippedBy(in, r) : QString(); !cut.isEmpty())
            out << QStringLiteral("%1 at %2 is %3").arg(describe(n), rectText(r), cut);
    }
    const bool press = pressable(n);
    if (press || pressRole(n->role())) {
        const QRect r = n->rect();
        QWidget *in = drawnIn(n);
        const QString cut = in ? clippedBy(in, r) : QString();
        // Scrolled wholly out of sight: not on show.
        const bool scrolledAway = in && cut.isEmpty() && [&] {
            for (QWidget *p = in; p && !p->isWindow(); p = p->parentWidget())
                if (qobject_cast<QAbstractScrollArea *>(p->parentWidget())
                    && !(r & QRect(p->mapToGlobal(QPoint(0, 0)), p->size())).isValid())
                    return true;
            return false;
        }();
        if (!scrolledAway) {
            if (!press)
                out << QStringLiteral("%1 has no press action").arg(describe(n));
            if (r.width() < 2 || r.height() < 2)
                out << QStringLiteral("%1 has no room: %2").arg(describe(n), rectText(r));
            else if (!mostlyKept(r, r & window) && !(in && scrolledPastEdge(in, r, window)))
                out << QStringLiteral("%1 lies outside its window (%2): %3").arg(describe(n), rectText(window), rectText(r));
            else if (!cut.isEmpty())
                out << QStringLiteral("%1 at %2 is %3").arg(describe(n), rectText(r), cut);
            else if (screen.isValid() && !screen.contains(r))
                out << QStringLiteral("%1 lies off the screen (%2): %3").arg(describe(n), rectText(screen), rectText(r));
        }
    }
    for (int i = 0; i < n->childCount(); ++i)
        walk(n->child(i), window, screen, out, depth + 1);
}

// What is out of reach in every window on show; empty when all is in reach. `main`: the
// window that stands for the app's own (a QMainWindow is one anyway); any other is floating and
// must fit its screen, but for `floatingSlack`, the shadow margin it may reach past the edge by.
inline QStringList faults(const QWidget *main = nullptr, int floatingSlack = 32)
{
    QStringList out;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible() || top->windowType() == Qt::ToolTip || top->width() <= 0)
            continue;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(top);
        const QRect window = root ? root->rect() : QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
        QScreen *s = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
        const QRect screen = s ? s->geometry() : QRect();
        const bool floating = top != main && !qobject_cast<QMainWindow *>(top);
        if (floating && screen.isValid()
            && !screen.adjusted(-floatingSlack, -floatingSlack, floatingSlack, floatingSlack).contains(window))
            out << QStringLiteral("floating %1#%2 does not fit the screen (%3): %4")
                       .arg(QString::fromLatin1(top->metaObject()->className()), top->objectName(), rectText(screen),
                            rectText(window));
        walk(root, window, floating ? screen : QRect(), out);
    }
    return out;
}

// The words of every line about a name that are not on show: a name gives way, the words
// around it ("에 참여하려면 로그인이 필요해요", "의 요청", " 하는 중") stay whole.
inline QStringList lostWords()
{
    QStringList out;
    const auto check = [&out](QWidget *w, const std::optional<varno::kit::PlainText::Sentence> &s, const QString &shown) {
        if (!s || !w->isVisible() || w->width() <= 0)
            return;
        for (const varno::kit::PlainText::Piece &p : *s) {
            const QString words = p.text.trimmed();
            if (!p.name && !words.isEmpty() && !shown.contains(words))
                out << QStringLiteral("\"%1\" lost from \"%2\" (%3#%4, %5 wide)")
                           .arg(words, shown.left(60), QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(w->width());
        }
    };
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible())
            continue;
        for (auto *l : top->findChildren<varno::parts::OneLine *>())
            check(l, l->sentence(), l->shownText());
        for (auto *l : top->findChildren<varno::parts::WrapText *>())
            check(l, l->sentence(), l->shownText());
    }
    return out;
}

} // namespace reach
