// The document panel's folder menu: the keys and the pointer move one selection, so exactly one
// row is drawn highlighted and Return picks the row shown.
#include "ui/doc/FolderMenu.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/PlainButton.h"
#include "ui/support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno;

namespace {

// Replays short scripts of key presses and pointer events on a freshly opened menu, one script per
// case. Afterwards the highlight read from the rows, the menu's own selection and the name its
// callback gets on Return must all agree on one row.
TEST(FolderMenu, OneRowIsHighlightedAndReturnPicksIt)
{
    enum Op { Down, Up, Over, Leave };
    struct Step {
        Op op;
        // Key steps leave this at -1, as keys go to the menu itself; Over and Leave must name a
        // row, because their branches dereference it.
        int row = -1;
    };
    struct Case {
        const char *what;
        QList<Step> steps;
        int shown; // the one row drawn highlighted, which Return picks
    };
    const Case cases[] = {
        {"keys, then the pointer", {{Down}, {Down}, {Over, 4}}, 4},
        {"the pointer, then the keys", {{Over, 4}, {Down}}, 5},
        {"the pointer, then the keys back up", {{Over, 4}, {Up}, {Up}}, 2},
        {"the pointer leaves the menu", {{Down}, {Over, 2}, {Leave, 2}}, 2},
        {"the pointer over the keys' row", {{Down}, {Down}, {Over, 1}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(500, 600);
        new kit::OverlayLayer(&window);
        auto *anchor = new QPushButton(QStringLiteral("폴더"), &window);
        anchor->setGeometry(20, 20, 80, 24);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QList<doc::FolderMenu::Row> rows;
        // With eight rows, Down from row 4 reaches 5 and two Ups reach 2 without meeting an end.
        for (int i = 0; i < 8; ++i)
            rows.append({QStringLiteral("폴더 %1").arg(i), {}, false, i == 0, false});
        QString chosen;
        auto *menu = new doc::FolderMenu(QStringLiteral("폴더"), rows, [&](const QString &n) { chosen = n; });
        menu->open(anchor, QPoint(0, 30), [menu] { menu->dismiss(); });
        ASSERT_TRUE(menu->isVisible());
        const QStringList names = menu->names();
        for (const Step &s : c.steps) {
            QAbstractButton *row = s.row >= 0 ? menu->row(names[s.row]) : nullptr;
            switch (s.op) {
            case Down: QTest::keyClick(menu, Qt::Key_Down); break;
            case Up: QTest::keyClick(menu, Qt::Key_Up); break;
            case Over: {
                // Sent straight to the row, with its centre in row, window and screen coordinates;
                // the real cursor is not moved.
                const QPointF at = QRectF(row->rect()).center();
                QEnterEvent enter(at, row->mapTo(&window, at), row->mapToGlobal(at));
                QApplication::sendEvent(row, &enter);
                break;
            }
            case Leave: {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(row, &leave);
                break;
            }
            }
        }
        // Looking through the whole menu, not just at the expected row, makes a second highlighted
        // row fail too. The cast is unchecked, so the rows must be PlainButtons.
        QStringList highlighted;
        for (const QString &n : names)
            if (static_cast<parts::PlainButton *>(menu->row(n))->hovered())
                highlighted << n;
        EXPECT_EQ(highlighted, QStringList{names[c.shown]});
        EXPECT_EQ(menu->selected(), names[c.shown]);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ(chosen, names[c.shown]);
        // Ends the menu within the round, since its callback holds chosen by reference.
        delete menu;
    }
}

} // namespace
