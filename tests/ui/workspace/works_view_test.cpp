// The works pane offscreen: the widget count does not grow with the cards, a row click opens
// and closes the panel, deleting a folder from its menu, the chip drag and its end, the import
// popover's count, the order sheet's refused rename, and Escape over the menus.
#include "ui/workspace/WorksView.h"

#include "WorkspaceTestEnv.h"
#include "model/testing/LargeState.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/parts/EmptyStates.h"
#include "ui/parts/SegChip.h"
#include "ui/text/RuledField.h"
#include "ui/workspace/WorksChips.h"
#include "ui/workspace/WorksPopovers.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;
using namespace varno::workspace;

namespace {

const QDateTime kNow(QDate(2026, 3, 9), QTime(10, 30));

// A window with an overlay layer and the works pane filling it.
struct Pane {
    QWidget window;
    kit::OverlayLayer *layer;
    WorksView *view;
    explicit Pane(WorkspaceTestEnv &t)
    {
        layer = new kit::OverlayLayer(&window);
        t.env.overlay = layer;
        view = new WorksView(t.env, &window);
        window.resize(1000, 720);
        view->setGeometry(0, 0, 1000, 720);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        view->list()->refreshNow();
    }
    WorksList *list() const { return view->list(); }
};

void folders(AppState &s)
{
    s.folderOrder = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (const QString &n : s.folderOrder)
        s.folders.insert(n, {cardAt(n + QStringLiteral(" 일"), kNow.addDays(-1))});
    s.inbox = {cardAt(QStringLiteral("모아둔 카드"), kNow)};
}

int widgetsUnder(QWidget *w)
{
    return int(w->findChildren<QWidget *>().size());
}

TEST(WorksView, HoldsTheSameWidgetsForTenAndTenThousandCards)
{
    LargeStateShape small;
    small.cards = 10;
    small.folders = 50; // chips are per folder: the same folders, a thousand times the cards
    small.history = 10;
    small.teams = 0;
    LargeStateShape large;
    large.teams = 0;
    large.history = 10;
    int counts[2] = {};
    int i = 0;
    for (const LargeStateShape &shape : {small, large}) {
        const AppState big = makeLargeState(shape);
        WorkspaceTestEnv t([&](AppState &s) {
            s.inbox = big.inbox;
            s.folderOrder = big.folderOrder;
            s.folders = big.folders;
        }, kNow);
        Pane p(t);
        counts[i++] = widgetsUnder(p.list());
        EXPECT_GE(p.list()->list()->count(), shape.cards);
    }
    EXPECT_EQ(counts[0], counts[1]);
}

TEST(WorksView, AMemoKeystrokeReflowsOnlyWhenTheLeadComesOrGoes)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    const QUuid id = t.store->s().folders.value(QStringLiteral("B")).first().id;
    const int plain = p.list()->cardRect(id).height();
    t.store->updateNote(id, QStringLiteral("첫 줄"));
    p.list()->refreshNow();
    EXPECT_GT(p.list()->cardRect(id).height(), plain);
    t.store->updateNote(id, QStringLiteral("첫 줄 더"));
    p.list()->refreshNow();
    t.store->updateNote(id, QStringLiteral("  \n"));
    p.list()->refreshNow();
    EXPECT_EQ(p.list()->cardRect(id).height(), plain);
    // A card moving to another folder is a new layout: it is listed under its new folder.
    t.store->importCards({id}, QStringLiteral("D"));
    p.list()->refreshNow();
    const auto &items = p.list()->items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const workspace::Item &i) {
        return i.key == id.toString(QUuid::WithoutBraces);
    });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->group, QStringLiteral("D"));
}

TEST(WorksView, ARowClickTogglesItsCardsPanel)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    const QUuid id = t.store->s().inbox.first().id;
    const QRect r = p.list()->cardRect(id);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(p.list()->list()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(t.ui.openNote(), id);
    ASSERT_TRUE(waitFor([&] { return p.view->panel() != nullptr; }));
    QTest::mouseClick(p.list()->list()->viewport(), Qt::LeftButton, {}, p.list()->cardRect(id).center());
    EXPECT_FALSE(t.ui.openNote().has_value());
    EXPECT_TRUE(waitFor([&] { return p.view->panel() == nullptr; }));
}

TEST(WorksView, DeletingAFolderFromItsMenuMovesItsCardsWithTheToast)
{
    WorkspaceTestEnv t([](AppState &s) {
        folders(s);
        s.folders[QStringLiteral("B")] << cardAt(QStringLiteral("B 둘"), kNow) << cardAt(QStringLiteral("B 셋"), kNow);
    }, kNow);
    Pane p(t);
    t.ui.setWorksSeg(QStringLiteral("B"));
    p.list()->refreshNow();
    QWidget *button = p.list()->segRow()->menuButton();
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    p.list()->refreshNow();
    ASSERT_NE(p.list()->folderMenu(), nullptr);
    auto *del = p.list()->folderMenu()->findChild<QAbstractButton *>(QStringLiteral("menuDelete"));
    ASSERT_NE(del, nullptr);
    del->click();
    p.list()->refreshNow();
    EXPECT_EQ(p.list()->folderMenu()->question(),
              QStringLiteral("‘B’를 삭제하면 안에 있던 3개는 모아둔 일로 옮겨요.\n할 일은 사라지지 않아요."));
    auto *ok = p.list()->folderMenu()->findChild<QAbstractButton *>(QStringLiteral("deleteConfirm"));
    ok->click();
    ASSERT_TRUE(waitFor([&] { return !t.ui.worksSeg().has_value(); }));
    EXPECT_FALSE(t.store->s().folderOrder.contains(QStringLiteral("B")));
    EXPECT_EQ(t.store->s().inbox.first().text, QStringLiteral("B 일"));
    EXPECT_EQ(t.store->toast(), QStringLiteral("‘B’를 삭제하고 3장을 모아둔 일로 옮겼습니다."));
    EXPECT_FALSE(t.ui.worksMenu());

    // A folder already gone: the segment resets, nothing is reported.
    t.store->showToast(QString(), 0.01);
    ASSERT_TRUE(testwait::pastTimers(10)); // the empty toast's own end has passed
    deleteFolderFromMenu(t.env, QStringLiteral("없는 폴더"));
    EXPECT_TRUE(t.store->toast().isEmpty());
}

TEST(WorksView, ChipDragsMoveChipsAndEndCleanly)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    WorksSegRow *row = p.list()->segRow();
    ASSERT_TRUE(row->dragStart(QStringLiteral("A")));
    EXPECT_NE(row->chip(QStringLiteral("A"))->graphicsEffect(), nullptr);
    row->dragOver(QStringLiteral("B"));
    row->dragOver(QStringLiteral("C"));
    EXPECT_EQ(t.store->s().folderOrder,
              (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}));
    // The chips follow at once, moved and never remade.
    parts::SegChip *a = row->chip(QStringLiteral("A"));
    EXPECT_EQ(row->chipOrder(), (QStringList{kInboxName, QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"),
                                             QStringLiteral("D")}));
    // Cancelled (Escape, a release elsewhere): the chip comes back to full opacity.
    row->dragEnd();
    EXPECT_EQ(row->chip(QStringLiteral("A")), a);
    EXPECT_EQ(a->graphicsEffect(), nullptr);
    EXPECT_FALSE(row->drag().dragging);
    // A drag that is not ours (text from elsewhere) reorders nothing.
    row->dragOver(QStringLiteral("D"));
    EXPECT_EQ(t.store->s().folderOrder.last(), QStringLiteral("D"));
    QMimeData text;
    text.setText(QStringLiteral("A"));
    EXPECT_FALSE(row->ownDrag(&text, nullptr));
}

TEST(WorksView, ImportCountsAndMovesOnlyCardsStillListed)
{
    WorkspaceTestEnv t([](AppState &s) {
        folders(s);
        s.folders.insert(QStringLiteral("빈"), {});
        s.folderOrder << QStringLiteral("빈");
    }, kNow);
    Pane p(t);
    t.ui.setWorksSeg(QStringLiteral("빈"));
    t.ui.setPickFor(QStringLiteral("빈"));
    p.list()->refreshNow();
    ImportPopover *pop = p.list()->importPopover();
    ASSERT_NE(pop, nullptr);
    const Card inbox = t.store->s().inbox.first();
    const Card a = t.store->s().folders.value(QStringLiteral("A")).first();
    const Card b = t.store->s().folders.value(QStringLiteral("B")).first();
    pop->toggle(inbox.id);
    pop->toggle(a.id);
    pop->toggle(b.id);
    EXPECT_EQ(pop->buttonText(), QStringLiteral("3개 가져오기"));
    // Card a goes to the trash meanwhile: it leaves the list and the count.
    t.store->file(a.id, QStringLiteral("휴지통"), true);
    p.list()->refreshNow();
    EXPECT_EQ(pop->buttonText(), QStringLiteral("2개 가져오기"));
    pop->runImport();
    EXPECT_EQ(t.store->cards(QStringLiteral("빈")).size(), 2);
    EXPECT_EQ(t.store->s().trash.first().id, a.id); // still in the trash
    EXPECT_FALSE(t.ui.pickFor().has_value());
}

TEST(WorksView, ARefusedRenameKeepsTheEditorAndItsText)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    t.ui.setFolderSheet(true);
    p.list()->refreshNow();
    FolderOrderSheet *sheet = p.list()->orderSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->startRename(QStringLiteral("A"));
    ASSERT_NE(sheet->renameField(), nullptr);
    sheet->renameField()->setText(QStringLiteral("B"));
    Q_EMIT sheet->renameField()->textEdited(QStringLiteral("B"));
    sheet->commitRename(QStringLiteral("A"));
    ASSERT_TRUE(sheet->renaming().has_value());
    EXPECT_EQ(sheet->renameField()->text(), QStringLiteral("B"));
    // A name that is free goes through and moves the selection with it.
    t.ui.setWorksSeg(QStringLiteral("A"));
    sheet->renameField()->setText(QStringLiteral("새 이름"));
    Q_EMIT sheet->renameField()->textEdited(QStringLiteral("새 이름"));
    sheet->commitRename(QStringLiteral("A"));
    EXPECT_FALSE(sheet->renaming().has_value());
    EXPECT_EQ(t.store->s().folderOrder.first(), QStringLiteral("새 이름"));
    EXPECT_EQ(t.ui.worksSeg(), QStringLiteral("새 이름"));
}

TEST(WorksView, EscapeClosesMenuSheetAndPopoverButNotAFieldBeingEdited)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    // Keys go where the keyboard is: the focused field, else the window.
    const auto escape = [&](QWidget *) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &p.window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        p.list()->refreshNow();
    };
    t.ui.setWorksSeg(QStringLiteral("A"));
    t.ui.setWorksMenu(true);
    p.list()->refreshNow();
    ASSERT_NE(p.list()->folderMenu(), nullptr);
    escape(p.list()->folderMenu());
    EXPECT_FALSE(t.ui.worksMenu());

    t.ui.setPickFor(QStringLiteral("A"));
    p.list()->refreshNow();
    ASSERT_NE(p.list()->importPopover(), nullptr);
    escape(p.list()->importPopover());
    EXPECT_FALSE(t.ui.pickFor().has_value());

    t.ui.setFolderSheet(true);
    p.list()->refreshNow();
    FolderOrderSheet *sheet = p.list()->orderSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->setAdding(true);
    text::RuledField *field = sheet->addField();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    // Escape in the field cancels the field only.
    escape(field);
    EXPECT_TRUE(t.ui.folderSheet());
    EXPECT_FALSE(sheet->adding());
    escape(sheet);
    EXPECT_FALSE(t.ui.folderSheet());
}

// A keyboard user reaches a card from the list: the keys' row is drawn, Return, Enter and Space
// open it as a click does, and Tab passes only over controls that say what they are.
TEST(WorksView, TheKeysSelectDrawAndOpenACard)
{
    WorkspaceTestEnv t(folders, kNow);
    Pane p(t);
    kit::PaintedList *rows = p.list()->list();
    p.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    rows->setFocus();
    ASSERT_TRUE(waitFor([&] { return rows->hasFocus(); }));
    QTest::keyClick(rows, Qt::Key_Down);
    const QString key = rows->selectedKey();
    const QUuid id = QUuid::fromString(key);
    ASSERT_FALSE(id.isNull());
    const QRect r = p.list()->cardRect(id);
    const QImage keyed = rows->viewport()->grab(r).toImage();
    rows->setSelectedKey(QString());
    const QImage plain = rows->viewport()->grab(r).toImage();
    EXPECT_NE(keyed, plain) << "the keys' row looks like any other";

    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(k).toString().toStdString());
        t.ui.setOpenNote(std::nullopt);
        rows->setFocus();
        rows->setSelectedKey(key);
        QTest::keyClick(rows, k);
        EXPECT_EQ(t.ui.openNote(), id);
    }
    t.ui.setOpenNote(std::nullopt);
    p.list()->refreshNow();

    // Around the pane with Tab: every stop is a control with a name.
    rows->setFocus();
    QStringList unnamed;
    for (int i = 0; i < 40; ++i) {
        QWidget *f = QApplication::focusWidget();
        if (!f)
            break;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(f);
        if (f != rows && (!a || a->text(QAccessible::Name).isEmpty()))
            unnamed << QString::fromLatin1(f->metaObject()->className()) + QLatin1Char('/') + f->objectName();
        QTest::keyClick(f, Qt::Key_Tab);
    }
    unnamed.removeDuplicates();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

TEST(WorksView, EmptyStatesOpenCaptureAsTheyShould)
{
    WorkspaceTestEnv t({}, kNow);
    Pane p(t);
    parts::EmptyCenter *empty = p.list()->emptyHint();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("두 키를 눌러 첫 할 일을 적어요"));
    auto *keys = qobject_cast<parts::KeysMini *>(empty->mini());
    ASSERT_NE(keys, nullptr);
    keys->click();
    ASSERT_EQ(t.opened.size(), 1u);
    EXPECT_FALSE(t.opened.front().has_value());

    // An empty folder offers the capture line preset to it.
    t.edit([](AppState &s) {
        s.folderOrder = {QStringLiteral("집")};
        s.folders.insert(QStringLiteral("집"), {});
        s.inbox = {cardAt(QStringLiteral("x"), kNow)};
    });
    t.ui.setWorksSeg(QStringLiteral("집"));
    p.list()->refreshNow();
    empty = p.list()->emptyHint();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->hint(), QStringLiteral("할 일 뒤에 #집을 이어서 적어요"));
    auto *line = qobject_cast<parts::InputMini *>(empty->mini());
    ASSERT_NE(line, nullptr);
    line->click();
    ASSERT_EQ(t.opened.size(), 2u);
    EXPECT_EQ(t.opened.back()->folder, QStringLiteral("집"));
    ASSERT_NE(empty->linkButton(), nullptr);
    static_cast<QAbstractButton *>(empty->linkButton())->click();
    EXPECT_EQ(t.ui.pickFor(), QStringLiteral("집"));
}

// The empty folder's hint wraps for the list's width: when the list narrows (a narrower window,
// the card panel sliding in) or widens again, its row takes the height its lines need at the new
// width, so no line is cut off below and no gap is left, and every line stays inside the list.
TEST(WorksView, TheEmptyFolderHintIsMeasuredAgainWhenTheListNarrowsOrWidens)
{
    WorkspaceTestEnv t({}, kNow);
    const QString name = QStringLiteral("다음 분기 제품 출시 준비와 고객 인터뷰 정리 폴더입니다");
    t.edit([&](AppState &s) {
        s.folderOrder = {name};
        s.folders.insert(name, {});
        s.inbox = {cardAt(QStringLiteral("x"), kNow)};
    });
    t.ui.setWorksSeg(name);
    Pane p(t);
    p.list()->refreshNow();
    const auto fits = [&](int width) {
        SCOPED_TRACE(width);
        parts::EmptyCenter *empty = p.list()->emptyHint();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->width(), p.list()->width());
        EXPECT_EQ(empty->height(), empty->heightForWidth(empty->width()));
        for (const char *part : {"emptyTitle", "emptyHint"}) {
            auto *text = empty->findChild<QWidget *>(QString::fromLatin1(part));
            ASSERT_NE(text, nullptr);
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << part;
            EXPECT_LE(text->geometry().bottom(), empty->height()) << part;
            EXPECT_LE(text->geometry().right(), empty->width()) << part;
        }
    };
    fits(1000);
    const int wide = p.list()->emptyHint()->height();
    for (const int width : {420, 1000, 360, 640}) {
        p.view->resize(width, 720);
        QApplication::processEvents();
        fits(width);
    }
    p.view->resize(1000, 720);
    QApplication::processEvents();
    EXPECT_EQ(p.list()->emptyHint()->height(), wide);
}

} // namespace
