// Keys typed at once after a surface with a field was asked for, in the composed application
// under openbox with the real keyboard: the picker by Ctrl+K and by 파일 → 할 일 고르기 (Return,
// a click), capture by 파일 → 담아두기 (Return, a click); the app answering at once, or its UI
// thread stalled 1.5 s as the keys come (it then reads the opener and the line together). The
// field holds exactly what was typed, nothing lost, nothing elsewhere.
#include "app/UIState.h"
#include "platform/X11.h"
#include "support/CaptureDesk.h"
#include "support/LineTerm.h"
#include "support/Wait.h"
#include "ui/capture/CaptureModel.h"
#include "ui/text/RuledField.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QThread>

#include <string>

#include <gtest/gtest.h>

using namespace varno;

namespace {

enum class Opener { ctrlK, pickByReturn, pickByClick, captureByReturn, captureByClick };

struct Row {
    const char *name;
    Opener opener;
    bool picker; // the picker's search field, else capture's
};

class FieldKeysX11 : public testapp::CaptureDesk {
protected:
    void activateMain()
    {
        app->window()->show();
        app->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->window(), testwait::scaled(5000)));
        WAIT_FOR(platform::x11::activeWindow() == uint32_t(app->window()->windowHandle()->winId()), 3000);
    }

    text::RuledField *pickField() const
    {
        for (auto *f : app->window()->findChildren<text::RuledField *>(QStringLiteral("pickSearch")))
            if (f->isVisible())
                return f;
        return nullptr;
    }

    // What the field the row opens holds now; empty while it is not there.
    QString fieldText(const Row &row) const
    {
        if (row.picker) {
            text::RuledField *f = pickField();
            return f ? f->text() : QString();
        }
        return panel->inApp() ? panel->model().shownText() : QString();
    }

    // Closed as a person closes them: Escape.
    void closeAll()
    {
        if (pickField() || panel->inApp())
            testterm::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        WAIT_FOR(!pickField() && !panel->inApp(), 3000);
        closeCapture();
    }

    // The 파일 menu opened as a person opens it, with a click on its title; `item` in it.
    QMenu *openFileMenu(QAction *item)
    {
        auto *bar = app->window()->findChild<QMenuBar *>();
        QAction *file = nullptr;
        for (QAction *a : bar->actions())
            if (a->menu() && a->menu()->actions().contains(item))
                file = a;
        if (!file)
            return nullptr;
        const QPoint title = bar->mapToGlobal(bar->actionGeometry(file).center());
        testterm::xdotool({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        if (!testwait::until([&] { return QApplication::activePopupWidget() == file->menu(); }, 3000))
            return nullptr;
        QTest::qWait(300);
        return file->menu();
    }
};

// Two rounds of each: a fault of timing seldom shows on the first.
TEST_F(FieldKeysX11, KeysTypedAtOnceAfterAFieldIsAskedForLandWholeInIt)
{
    const Row rows[] = {
        {"Ctrl+K", Opener::ctrlK, true},
        {"파일 → 할 일 고르기 by Return", Opener::pickByReturn, true},
        {"파일 → 할 일 고르기 by a click", Opener::pickByClick, true},
        {"파일 → 담아두기 by Return", Opener::captureByReturn, false},
        {"파일 → 담아두기 by a click", Opener::captureByClick, false},
    };
    auto *bar = app->window()->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    QAction *pick = bar->findChild<QAction *>(QStringLiteral("menuPick"));
    QAction *capture = bar->findChild<QAction *>(QStringLiteral("menuCapture"));
    ASSERT_TRUE(pick && capture);
    const QString line = QStringLiteral("plan v2 notes");
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    int round = 0;
    for (const bool stalled : {false, true}) {
        for (const Row &row : rows) {
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(std::string(row.name) + (stalled ? ", UI thread stalled 1.5 s" : ", idle") + ", round "
                             + std::to_string(++round));
                ASSERT_NO_FATAL_FAILURE(activateMain());
                QStringList typing;
                if (row.opener == Opener::ctrlK) {
                    typing << QStringLiteral("key") << QStringLiteral("ctrl+k");
                } else {
                    QAction *item = row.picker ? pick : capture;
                    QMenu *menu = openFileMenu(item);
                    ASSERT_NE(menu, nullptr);
                    if (row.opener == Opener::pickByReturn || row.opener == Opener::captureByReturn) {
                        menu->setActiveAction(item);
                        typing << QStringLiteral("key") << QStringLiteral("Return");
                    } else {
                        const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
                        typing << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                               << QStringLiteral("click") << QStringLiteral("1");
                    }
                }
                typing << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("20") << line;
                ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), typing));
                if (stalled)
                    QThread::msleep(1500); // the opener and the line come while the UI thread is away
                const bool whole = testwait::until([&] { return fieldText(row).size() >= line.size(); }, 5000);
                QTest::qWait(300); // anything still on its way
                QWidget *focus = QApplication::focusWidget();
                EXPECT_TRUE(whole) << "the field has \"" << fieldText(row).toStdString() << "\"; the keyboard is in "
                                   << (focus ? focus->metaObject()->className() : "nothing") << " "
                                   << (focus ? focus->objectName().toStdString() : std::string())
                                   << (panel->inApp() ? ", capture open" : "");
                EXPECT_EQ(fieldText(row).toStdString(), line.toStdString());
                ASSERT_NO_FATAL_FAILURE(closeAll());
                QTest::qWait(doubleClick); // the next click at the same spot is no double click
            }
        }
    }
}

} // namespace
