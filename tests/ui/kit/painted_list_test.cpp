#include "ui/kit/PaintedList.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

constexpr int headerH = 30, rowH = 50;

// Every tenth item is a header; row keys are "r<i>", header keys "h<i>".
std::vector<kit::PaintedRow> rows(int n, int from = 0)
{
    std::vector<kit::PaintedRow> out;
    for (int i = from; i < from + n; ++i) {
        const bool header = i % 10 == 0;
        out.push_back({(header ? QStringLiteral("h") : QStringLiteral("r")) + QString::number(i), header ? 1 : 0,
                       header ? headerH : rowH, !header});
    }
    return out;
}

struct List {
    kit::PaintedList list;
    QList<int> painted;
    explicit List(int n)
    {
        list.resize(300, 400);
        list.setRowPainter([this](const kit::RowContext &c) {
            painted << c.index;
            c.painter->fillRect(c.rect, c.selected ? Qt::blue : c.hovered ? Qt::gray : Qt::white);
        });
        list.setItems(rows(n));
        list.show();
        (void)QTest::qWaitForWindowExposed(&list);
    }
    void paint()
    {
        painted.clear();
        list.viewport()->repaint();
    }
    void scrollTo(int y) { list.verticalScrollBar()->setValue(y); }
    QPoint at(const QString &key) { return list.rowRect(list.indexOf(key)).center(); }
};

} // namespace

TEST(PaintedList, WidgetCountDoesNotGrowWithItems)
{
    List small(10), large(10000);
    small.paint();
    large.paint();
    large.scrollTo(large.list.contentHeight() / 2);
    large.paint();
    EXPECT_EQ(small.list.findChildren<QWidget *>().size(), large.list.findChildren<QWidget *>().size());
    EXPECT_TRUE(large.list.verticalScrollBar()->isVisible());
    List few(5);
    EXPECT_FALSE(few.list.verticalScrollBar()->isVisible()) << "five rows fit";
    // Only the visible rows are painted: 400 px show at most 400/30 + 2 rows.
    EXPECT_LE(large.painted.size(), 400 / headerH + 2);
    EXPECT_GE(large.painted.size(), 400 / rowH);
}

TEST(PaintedList, RowAtFindsRowsOfMixedHeights)
{
    List l(100);
    // Rows: h0 [0,30), r1 [30,80), ..., r9 [430,480), h10 [480,510), r11 [510,560)
    const struct { int scroll, y, index; } cases[] = {
        {0, 0, 0}, {0, 29, 0}, {0, 30, 1}, {0, 79, 1}, {0, 80, 2}, {0, 479, 9},
        {100, 380, 10}, {100, 409, 10}, {100, 410, 11}, {0, -1, -1},
    };
    for (const auto &c : cases) {
        l.scrollTo(c.scroll);
        EXPECT_EQ(l.list.rowAt(c.y), c.index) << "scroll " << c.scroll << " y " << c.y;
    }
    l.scrollTo(l.list.verticalScrollBar()->maximum());
    EXPECT_EQ(l.list.rowAt(l.list.viewport()->height() - 1), 99);
    EXPECT_EQ(l.list.rowAt(l.list.viewport()->height()), -1) << "below the last row";
    EXPECT_EQ(l.list.contentHeight(), 10 * headerH + 90 * rowH);
}

TEST(PaintedList, ClicksSelectAndReportByKey)
{
    List l(30);
    QSignalSpy clicked(&l.list, &kit::PaintedList::clicked);
    QSignalSpy doubled(&l.list, &kit::PaintedList::doubleClicked);
    QSignalSpy context(&l.list, &kit::PaintedList::contextRequested);
    QTest::mouseClick(l.list.viewport(), Qt::LeftButton, {}, l.at("r3"));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), "r3");
    EXPECT_EQ(l.list.selectedKey(), "r3");
    QTest::mouseClick(l.list.viewport(), Qt::LeftButton, {}, l.at("h0"));
    EXPECT_EQ(clicked.size(), 1) << "a header is not a button";
    // A press on one row and a release on another is no click.
    QTest::mousePress(l.list.viewport(), Qt::LeftButton, {}, l.at("r4"));
    QTest::mouseRelease(l.list.viewport(), Qt::LeftButton, {}, l.at("r5"));
    EXPECT_EQ(clicked.size(), 1);
    QTest::mouseDClick(l.list.viewport(), Qt::LeftButton, {}, l.at("r2"));
    ASSERT_EQ(doubled.size(), 1);
    EXPECT_EQ(doubled[0][0].toString(), "r2");
    QContextMenuEvent menu(QContextMenuEvent::Mouse, l.at("r6"), l.list.viewport()->mapToGlobal(l.at("r6")));
    QApplication::sendEvent(l.list.viewport(), &menu);
    ASSERT_EQ(context.size(), 1);
    EXPECT_EQ(context[0][0].toString(), "r6");
}

// Hover follows the hand: a row that comes under a resting pointer (the list opened, scrolled or
// changed there) is not hovered until the pointer moves or the wheel turns.
TEST(PaintedList, HoverComesOnlyFromTheHand)
{
    {
        List l(100);
        QWidget *vp = l.list.viewport();
        QTest::mouseMove(vp, l.at("r2"));
        EXPECT_EQ(l.list.hoveredKey(), "r2");
        // New rows above: the first visible row keeps its place, so the pointer stays on r2.
        auto more = rows(3, 1000);
        for (auto &r : rows(100))
            more.push_back(r);
        l.list.setItems(more);
        EXPECT_EQ(l.list.hoveredKey(), "r2");
        l.scrollTo(l.list.verticalScrollBar()->value() + rowH); // the pointer stays; r3 comes under it
        EXPECT_EQ(l.list.hoveredKey(), "");
        const QPoint still = l.at("r3");
        QTest::mouseMove(vp, still); // reported where the pointer already was: no motion
        EXPECT_EQ(l.list.hoveredKey(), "");
        QTest::mouseMove(vp, still + QPoint(1, 0));
        EXPECT_EQ(l.list.hoveredKey(), "r3");
        // The wheel turned by the hand at the pointer: the row it brings there is hovered.
        const QPoint at = l.at("r3");
        QWheelEvent wheel(at, vp->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(vp, &wheel);
        EXPECT_NE(l.list.hoveredKey(), "");
        EXPECT_NE(l.list.hoveredKey(), "r3");
    }

    // A list shown under a resting pointer: the pointer is inside, nothing is hovered.
    List fresh(30);
    const QPoint p = fresh.at("r4");
    QEnterEvent enter(p, p, fresh.list.viewport()->mapToGlobal(p));
    QApplication::sendEvent(fresh.list.viewport(), &enter);
    EXPECT_EQ(fresh.list.hoveredKey(), "");
    QTest::mouseMove(fresh.list.viewport(), p + QPoint(0, 2));
    EXPECT_EQ(fresh.list.hoveredKey(), "r4");
}

TEST(PaintedList, ContentReplacementKeepsSelectionByKey)
{
    List l(50);
    QSignalSpy selection(&l.list, &kit::PaintedList::selectionChanged);
    l.list.setSelectedKey("r12");
    auto next = rows(50);
    std::reverse(next.begin(), next.end());
    l.list.setItems(next);
    EXPECT_EQ(l.list.selectedKey(), "r12");
    l.list.setItems(rows(10));
    EXPECT_EQ(l.list.selectedKey(), QString()) << "its row is gone";
    ASSERT_EQ(selection.size(), 2);
    EXPECT_EQ(selection[1][0].toString(), QString());
    l.list.setSelectedKey("nope");
    EXPECT_EQ(l.list.selectedKey(), QString());
}

TEST(PaintedList, DuplicateKeysAreKeptApart)
{
    kit::PaintedList list;
    list.setItems({{"kim", 0, 40, true}, {"kim", 0, 40, true}, {"lee", 0, 40, true}});
    EXPECT_EQ(list.row(0).key, "kim");
    EXPECT_NE(list.row(1).key, "kim");
    EXPECT_EQ(list.indexOf("kim"), 0);
    EXPECT_EQ(list.indexOf(list.row(1).key), 1);
}

TEST(PaintedList, KeyboardMovesOverSelectableRows)
{
    List l(25);
    QSignalSpy activated(&l.list, &kit::PaintedList::activated);
    l.list.setFocus();
    const struct { Qt::Key key; const char *selected; } steps[] = {
        {Qt::Key_Down, "r1"}, {Qt::Key_Up, "r1"},   // nothing above but a header
        {Qt::Key_End, "r24"}, {Qt::Key_Home, "r1"},
        {Qt::Key_Down, "r2"},
    };
    for (const auto &s : steps) {
        QTest::keyClick(&l.list, s.key);
        EXPECT_EQ(l.list.selectedKey(), s.selected) << s.key;
    }
    l.list.setSelectedKey("r9");
    QTest::keyClick(&l.list, Qt::Key_Down);
    EXPECT_EQ(l.list.selectedKey(), "r11") << "skips the header h10";
    EXPECT_GE(l.list.rowRect(l.list.indexOf("r11")).top(), 0);
    QTest::keyClick(&l.list, Qt::Key_End);
    EXPECT_LE(l.list.rowRect(24).bottom(), l.list.viewport()->height() - 1) << "scrolled into view";
    QTest::keyClick(&l.list, Qt::Key_Return);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toString(), "r24");
    // A hook sees keys first.
    l.list.keyHook = [](QKeyEvent *e) { return e->key() == Qt::Key_Up; };
    QTest::keyClick(&l.list, Qt::Key_Up);
    EXPECT_EQ(l.list.selectedKey(), "r24");
}

TEST(PaintedList, HostsAnEditorOverOneRow)
{
    List l(100);
    QLineEdit editor;
    l.list.setEditor(&editor, "r3", {8, 4, 8, 4});
    EXPECT_EQ(editor.parentWidget(), l.list.viewport());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.geometry(), l.list.rowRect(3).marginsRemoved({8, 4, 8, 4}));
    l.scrollTo(40);
    EXPECT_EQ(editor.geometry().top(), l.list.rowRect(3).top() + 4);
    l.scrollTo(2000);
    EXPECT_FALSE(editor.isVisible()) << "its row is off screen";
    l.scrollTo(0);
    EXPECT_TRUE(editor.isVisible());
    l.list.setItems(rows(100, 500));
    EXPECT_FALSE(editor.isVisible()) << "its row is gone";
    l.list.setEditor(nullptr, {});
    EXPECT_EQ(l.list.editor(), nullptr);
    editor.setParent(nullptr);
}

TEST(PaintedList, AccessibleChildPerVisibleRow)
{
    List l(1000);
    l.list.accessibleText = [](const kit::PaintedRow &r) { return QStringLiteral("카드 ") + r.key; };
    QSignalSpy clicked(&l.list, &kit::PaintedList::clicked);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&l.list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    const auto [first, last] = l.list.visibleRange();
    ASSERT_EQ(iface->childCount(), last - first + 1);
    EXPECT_LT(iface->childCount(), 20);
    QAccessibleInterface *header = iface->child(0);
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), "카드 h0");
    QAccessibleInterface *row = iface->child(2);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(iface->indexOfChild(row), 2);
    EXPECT_EQ(row->parent(), iface);
    QAccessibleActionInterface *action = row->actionInterface();
    ASSERT_NE(action, nullptr);
    action->doAction(QAccessibleActionInterface::pressAction());
    // The press runs on the next turn, as a click would come.
    ASSERT_TRUE(waitFor([&] { return clicked.size() == 1; }, 2000));
    EXPECT_EQ(clicked[0][0].toString(), "r2");
    EXPECT_TRUE(row->state().selected);
    // After scrolling, the children are the rows now on screen.
    l.scrollTo(5000);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name),
              "카드 " + l.list.row(l.list.visibleRange().first).key);
    // A row whose key is gone is no longer valid.
    l.list.setItems(rows(5, 500));
    EXPECT_EQ(l.list.indexOf("r2"), -1);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), "카드 h500");
}

// Widget rows scroll with the painted rows in a column with room above and below: shown only
// while on screen, measured at the column's width, never painted nor selected; clicks beside
// the column meet no row.
TEST(PaintedList, WidgetRowsScrollWithTheRowsInAColumn)
{
    List l(0);
    QWidget top, bottom;
    top.setFixedHeight(70);
    bottom.setFixedHeight(40);
    std::vector<kit::PaintedRow> items{{QStringLiteral("top"), 9, -1, false, &top}};
    for (const kit::PaintedRow &r : rows(100))
        items.push_back(r);
    items.push_back({QStringLiteral("bottom"), 9, -1, true, &bottom});
    l.list.setColumn(200, QMargins(0, 10, 20, 30), 5, Qt::AlignHCenter);
    l.list.setItems(items);
    const QRect col = l.list.columnRect();
    EXPECT_EQ(col.width(), 190);
    EXPECT_EQ(col.left(), (300 - 20 - 200) / 2 + 5);
    EXPECT_TRUE(top.isVisible());
    EXPECT_EQ(top.geometry(), QRect(col.left(), 10, 190, 70));
    EXPECT_FALSE(bottom.isVisible());
    EXPECT_FALSE(l.list.row(l.list.indexOf(QStringLiteral("bottom"))).selectable);
    l.paint();
    EXPECT_FALSE(l.painted.contains(0));
    EXPECT_TRUE(l.painted.contains(1));
    EXPECT_EQ(l.list.contentHeight(), 10 + 70 + 10 * headerH + 90 * rowH + 40 + 30);

    QSignalSpy clicked(&l.list, &kit::PaintedList::clicked);
    const QPoint r1 = l.at(QStringLiteral("r1"));
    QTest::mouseClick(l.list.viewport(), Qt::LeftButton, {}, QPoint(col.left() - 3, r1.y()));
    EXPECT_EQ(clicked.size(), 0);
    QTest::mouseClick(l.list.viewport(), Qt::LeftButton, {}, r1);
    ASSERT_EQ(clicked.size(), 1);

    l.scrollTo(l.list.verticalScrollBar()->maximum());
    EXPECT_FALSE(top.isVisible());
    EXPECT_TRUE(bottom.isVisible());
    EXPECT_EQ(bottom.geometry().bottom() + 1 + 30, l.list.viewport()->height());
}

// Rows given without keys get them from rowKey when they are shown or looked up; hover,
// selection and clicks by key behave as with keys given up front, and a row far off screen is
// still found by its key.
TEST(PaintedList, KeysMadeOnlyForRowsShownOrLookedUp)
{
    kit::PaintedList list;
    list.resize(300, 400);
    int made = 0;
    list.rowKey = [&made](const kit::PaintedRow &r) {
        ++made;
        return QStringLiteral("c") + QString::number(r.data);
    };
    list.setRowPainter([](const kit::RowContext &c) { c.painter->fillRect(c.rect, Qt::white); });
    std::vector<kit::PaintedRow> items{{QStringLiteral("head"), 1, headerH, false}};
    for (int i = 0; i < 10000; ++i)
        items.push_back({QString(), 0, rowH, true, nullptr, i});
    list.setItems(items);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.viewport()->repaint();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(iface);
    const int shown = iface->childCount();
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, 10);
    EXPECT_LE(made, 20) << "only the rows on screen have keys";

    QSignalSpy clicked(&list, &kit::PaintedList::clicked);
    const QPoint third = list.rowRect(3).center();
    QTest::mouseMove(list.viewport(), third);
    EXPECT_EQ(list.hoveredKey(), "c2");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), "c2");
    EXPECT_EQ(list.selectedKey(), "c2");
    EXPECT_EQ(list.indexOf("c2"), 3);
    EXPECT_LE(made, 20);

    // The selection survives new rows, scrolled far away; a key off screen is still found.
    list.setItems(items);
    EXPECT_EQ(list.selectedKey(), "c2");
    EXPECT_EQ(list.indexOf("c9000"), 9001);
    EXPECT_EQ(list.row(9001).key, "c9000");
    EXPECT_EQ(list.indexOf("nope"), -1);
    list.ensureVisible(9001);
    EXPECT_EQ(list.rowAt(list.rowRect(9001).center().y()), 9001);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedKey(), "c3");
}

