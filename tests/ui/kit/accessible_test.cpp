// The kit's accessibility: a painted control read with its role, name and state and pressed as
// a click; a Qt class registered gets the kit's interface too; hidden widgets leave the tree;
// painted rows carry their links.
#include "ui/kit/Accessible.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// Drives the kit's accessibility through Qt's own interfaces, as a screen reader would: a widget
// is given its description, its interface is queried, and role, name, state, children and actions
// are read from that. The descriptions are callbacks, so one interface pointer is kept while the
// widget or the captured data changes, and later reads must show the change. Presses arrive
// through the event loop, so the tests wait for their effect.
class Painted : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Without Q_OBJECT its meta-object is QAbstractButton's, so it stands for a button class known
// only by its Qt base. The empty paintEvent is needed because the base leaves it pure virtual.
class IconButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    void paintEvent(QPaintEvent *) override {}
};

// Walks the children by index and dereferences each, so childCount and child must agree on which
// widgets are left out.
QStringList childNames(QAccessibleInterface *i)
{
    QStringList out;
    for (int c = 0; c < i->childCount(); ++c)
        out << i->child(c)->text(QAccessible::Name);
    return out;
}

TEST(KitAccessible, APaintedControlIsReadAndPressedLikeAClick)
{
    // A class of ours and a class of Qt's, both registered.
    Painted painted;
    QLabel label;
    for (QWidget *w : {static_cast<QWidget *>(&painted), static_cast<QWidget *>(&label)}) {
        int presses = 0;
        bool open = false;
        // The callbacks capture this round's locals by reference, while both widgets outlive the
        // round; the empty control set at its end takes the press away again.
        kit::setAccessible(w, {QAccessible::Button, [] { return QStringLiteral("폴더 정리"); },
                               [&open] {
                                   QAccessible::State s;
                                   s.expandable = true;
                                   s.expanded = open;
                                   return s;
                               },
                               [&presses, &open] {
                                   ++presses;
                                   open = !open;
                               }});
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), QAccessible::Button) << w->metaObject()->className();
        EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("폴더 정리"));
        EXPECT_FALSE(i->state().expanded);
        ASSERT_NE(i->actionInterface(), nullptr);
        // value(0) gives an empty string for an empty list, so a missing action fails the
        // comparison instead of indexing out of range.
        EXPECT_EQ(i->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(presses, 0) << "the press waits for the next turn, as a click would";
        EXPECT_TRUE(waitFor([&] { return presses == 1; }, 2000));
        // The same interface read false before the press; the state callback runs again here and
        // sees open flipped.
        EXPECT_TRUE(i->state().expanded);
        kit::setAccessible(w, kit::AccessibleControl{}); // no press: no action
        EXPECT_FALSE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
}

TEST(KitAccessible, IconButtonsAreNamedByTheirHelpTextAndCheckableOnesAreCheckBoxes)
{
    kit::installAccessibility(); // what the first turn of the event loop does
    IconButton b;
    b.setToolTip(QStringLiteral("<b>담을 곳</b> 바꾸기")); // markup-looking help text is read as words
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&b);
    EXPECT_EQ(i->role(), QAccessible::Button);
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("담을 곳 바꾸기"));
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return clicks == 1; }, 2000));
    // Text wins over the help text once there is some, and the name changes without a new query.
    b.setText(QStringLiteral("집"));
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("집"));
    // The role is also worked out on each read: the interface that answered Button above now
    // answers CheckBox.
    b.setCheckable(true);
    b.setChecked(true);
    EXPECT_EQ(i->role(), QAccessible::CheckBox);
    EXPECT_TRUE(i->state().checked);
}

TEST(KitAccessible, HiddenWidgetsAreNotInTheTree)
{
    kit::installAccessibility(); // what the first turn of the event loop does
    Painted card;
    auto *col = new QVBoxLayout(&card);
    auto *title = new QLabel(QStringLiteral("설치가 끝났어요."));
    auto *entry = new QWidget; // a plain container inside ours
    auto *entryCol = new QVBoxLayout(entry);
    auto *field = new QLabel(QStringLiteral("초대 코드"));
    auto *error = new QLabel(QStringLiteral("코드를 다시 확인해 주세요."));
    // The labels are made without a parent; the layout hands them to entry, which in turn goes to
    // card below. That nesting decides whose children they are in the tree.
    entryCol->addWidget(field);
    entryCol->addWidget(error);
    col->addWidget(title);
    col->addWidget(entry);
    card.show();
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&card);
    // Only the title and the container count here; the two labels inside belong to the container's
    // own interface.
    EXPECT_EQ(childNames(i).size(), 2);
    QAccessibleInterface *entryI = i->child(1);
    ASSERT_NE(entryI, nullptr);
    EXPECT_EQ(childNames(entryI), (QStringList{QStringLiteral("초대 코드"), QStringLiteral("코드를 다시 확인해 주세요.")}));
    error->hide();
    EXPECT_EQ(childNames(entryI), QStringList{QStringLiteral("초대 코드")});
    // Looking up a child's index must use the same numbering as child(), with hidden widgets left
    // out.
    EXPECT_EQ(entryI->indexOfChild(QAccessible::queryAccessibleInterface(field)), 0);
    // Hiding the container takes its still unhidden field out with it, so the card is left with
    // its title alone.
    entry->hide();
    EXPECT_EQ(childNames(i), QStringList{QStringLiteral("설치가 끝났어요.")});
}

TEST(KitAccessible, PaintedRowsCarryTheirLinks)
{
    Painted list;
    list.resize(300, 100);
    QStringList keys{QStringLiteral("a"), QStringLiteral("b")};
    int undone = 0;
    // Both callbacks read keys live. An unknown key gives nullopt, which is how a row that has
    // gone answers for itself.
    kit::setAccessibleRows(&list, {[&] { return keys; }, [&](const QString &key) -> std::optional<kit::AccessibleItem> {
                                       if (!keys.contains(key))
                                           return std::nullopt;
                                       kit::AccessibleItem row;
                                       row.name = QStringLiteral("09:30 보고서 ") + key;
                                       // Row a covers y 0 to 39 and row b 40 to 79. The link's
                                       // rectangle is in the list's coordinates too, not the
                                       // row's, hence its y of 40.
                                       row.rect = QRect(0, key == QStringLiteral("a") ? 0 : 40, 300, 40);
                                       if (key == QStringLiteral("b"))
                                           row.links.push_back(kit::accessibleLink(QStringLiteral("되돌리기"),
                                                                                   QRect(240, 40, 60, 40), [&] { ++undone; }));
                                       return row;
                                   }});
    list.show();
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(&list);
    EXPECT_EQ(i->role(), QAccessible::List);
    ASSERT_EQ(i->childCount(), 2);
    QAccessibleInterface *b = i->child(1);
    EXPECT_EQ(b->role(), QAccessible::ListItem);
    EXPECT_EQ(i->indexOfChild(b), 1);
    ASSERT_EQ(b->childCount(), 1);
    QAccessibleInterface *undo = b->child(0);
    EXPECT_EQ(undo->role(), QAccessible::Link);
    EXPECT_EQ(undo->text(QAccessible::Name), QStringLiteral("되돌리기"));
    EXPECT_EQ(undo->parent(), b);
    // childAt takes screen coordinates and goes down one level at a time. The point (250, 50) lies
    // in row b, so the list answers b; it also lies in the link's x range of 240 to 299, so b
    // answers the link.
    EXPECT_EQ(i->childAt(list.mapToGlobal(QPoint(250, 50)).x(), list.mapToGlobal(QPoint(250, 50)).y()), b);
    EXPECT_EQ(b->childAt(list.mapToGlobal(QPoint(250, 50)).x(), list.mapToGlobal(QPoint(250, 50)).y()), undo);
    undo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return undone == 1; }, 2000));
    // A row that is gone is no longer valid, and its link neither.
    keys.removeLast();
    // Must follow the change to keys, as it tells the kit to look again. The row and link pointers
    // fetched above are not used after this.
    kit::accessibleRowsChanged(&list);
    EXPECT_EQ(i->childCount(), 1);
}

// A control or a painted row scrolled out of a scroll area is not showing: AT-SPI hears it as
// neither showing nor visible, so nothing reads or points at a place off the view (a row at
// y 3087 of a 900-pixel screen). Scrolled back in, it shows again.
TEST(KitAccessible, WhatIsScrolledOutOfViewIsNotShowing)
{
    QScrollArea area;
    // The view is 200 high over content of 3000, so top at y 10 starts inside it and far at 2900
    // well below.
    area.resize(320, 200);
    auto *content = new Painted;
    content->resize(300, 3000);
    auto *top = new Painted(content);
    top->setGeometry(0, 10, 100, 30);
    kit::setAccessible(top, kit::AccessibleControl{QAccessible::Button, [] { return QStringLiteral("위"); }, {}, [] {}});
    auto *far = new Painted(content);
    far->setGeometry(0, 2900, 100, 30);
    kit::setAccessible(far, kit::AccessibleControl{QAccessible::Button, [] { return QStringLiteral("복사"); }, {}, [] {}});
    // A block whose painted rows run from inside the view to far below it.
    auto *rows = new Painted(content);
    rows->setGeometry(0, 100, 300, 2000);
    kit::setAccessibleRows(rows, {[] { return QStringList{QStringLiteral("near"), QStringLiteral("deep")}; },
                                  [](const QString &key) -> std::optional<kit::AccessibleItem> {
                                      kit::AccessibleItem row;
                                      row.name = key;
                                      // Rectangles are relative to the block, which sits at y 100:
                                      // near lies at 100 to 139 of the content and deep at 2000 to
                                      // 2039.
                                      row.rect = QRect(0, key == QStringLiteral("near") ? 0 : 1900, 300, 40);
                                      return row;
                                  }});
    area.setWidget(content);
    area.show();
    // The checks below compare against the viewport's real geometry, so the area has to be laid
    // out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    auto offscreen = [](QObject *o) { return QAccessible::queryAccessibleInterface(o)->state().offscreen; };
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_FALSE(offscreen(top));
    EXPECT_TRUE(offscreen(far));
    // Overlapping the view in part is enough: the block runs from 100 to 2099 and only its top is
    // in sight. Its rows are judged one by one, so deep is offscreen while the block is not.
    EXPECT_FALSE(list->state().offscreen);
    EXPECT_FALSE(list->child(0)->state().offscreen);
    EXPECT_TRUE(list->child(1)->state().offscreen);

    // Showing far down to y 2929 in a view at most 200 high puts the view's top beyond 2700, past
    // the block's end at 2099.
    area.ensureWidgetVisible(far);
    EXPECT_TRUE(offscreen(top));
    EXPECT_FALSE(offscreen(far));
    EXPECT_TRUE(list->state().offscreen); // wholly above the view now
    EXPECT_TRUE(list->child(0)->state().offscreen);
    EXPECT_TRUE(list->child(1)->state().offscreen);

    // The view now runs from 1900 to just under 2100: deep is inside it, near is above and far is
    // below.
    area.verticalScrollBar()->setValue(1900);
    EXPECT_FALSE(list->child(1)->state().offscreen);
    EXPECT_TRUE(list->child(0)->state().offscreen);
    EXPECT_TRUE(offscreen(far));
}

} // namespace

#include "accessible_test.moc"

