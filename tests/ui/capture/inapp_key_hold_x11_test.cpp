// The window's own capture key and a line typed on at once, read by the app together with the
// key (it was busy meanwhile), on a real X server: the hold takes the keyboard for the keys read
// after that key before the window has acted on it. When the key opens capture the line goes to
// the field whole; when it opens nothing the keys go to the control that had the keyboard, in
// order, and it keeps the keyboard.
#include "ui/capture/CaptureField.h"
#include "ui/kit/FieldKeyHold.h"

#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support.h"

using namespace varno::capture;

namespace {

bool isCaptureField(QWidget *w)
{
    return qobject_cast<CaptureField *>(w);
}

// A control without an input method that had the keyboard (a list, say): the text of the keys
// it gets.
class KeyLog final : public QWidget
{
public:
    explicit KeyLog(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    QString typed;

protected:
    void keyPressEvent(QKeyEvent *e) override { typed += e->text(); }
};

struct Window {
    QWidget win;
    KeyLog *log = new KeyLog(&win);
    CaptureField *field = new CaptureField(&win);
    QAction opener{&win};
    varno::kit::FieldKeyHold hold;
    bool opens = true;

    Window()
    {
        auto *column = new QVBoxLayout(&win);
        column->addWidget(log);
        column->addWidget(field);
        field->hide();
        opener.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        win.addAction(&opener);
        QObject::connect(&opener, &QAction::triggered, &win, [this] {
            if (!opens)
                return;
            field->show();
            hold.begin(&win, isCaptureField);
            field->requestFocus();
        });
        hold.watchOpener(&opener, [this] { return &win; });
        win.resize(400, 200);
        win.show();
        win.activateWindow();
        log->setFocus();
    }
};

TEST(InAppKeyHoldX11, KeysReadWithTheWindowsCaptureKeyGoWhereItSends)
{
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "the key opens capture" : "the key opens nothing");
        Window w;
        w.opens = opens;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.win, testwait::scaled(5000)));
        ASSERT_TRUE(testwait::until([&] { return w.log->hasFocus(); }, 3000));
        // This thread waits for the typing to end: the key and the line are read together.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+n"),
                                                                 QStringLiteral("type"), QStringLiteral("--delay"),
                                                                 QStringLiteral("1"), QStringLiteral("note 7")}),
                  0);
        if (opens) {
            ASSERT_TRUE(testwait::until([&] { return w.field->text() == QStringLiteral("note 7"); }, 3000))
                << w.field->text().toStdString();
            EXPECT_TRUE(w.field->hasFocus());
            EXPECT_EQ(w.log->typed, QString());
        } else {
            ASSERT_TRUE(testwait::until([&] { return w.log->typed == QStringLiteral("note 7"); }, 3000))
                << w.log->typed.toStdString();
            EXPECT_TRUE(w.log->hasFocus());
        }
        EXPECT_FALSE(w.hold.holding());
    }
}

} // namespace
