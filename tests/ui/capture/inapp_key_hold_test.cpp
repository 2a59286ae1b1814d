// The keys the window gets after capture was asked for in it, before the capture field has the
// keyboard: none reach the control that has it, and they come to the field in order once it has
// the keyboard; to the control with the keyboard when the capture closes first or the field never
// gets it.
#include "ui/capture/CaptureField.h"
#include "ui/kit/FieldKeyHold.h"

#include "support/Wait.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno::capture;

namespace {

bool isCaptureField(QWidget *w)
{
    return qobject_cast<CaptureField *>(w);
}

struct Window {
    QWidget win;
    QLineEdit *other = new QLineEdit(&win); // the sidebar, say: it had the keyboard
    CaptureField *field = new CaptureField(&win);
    varno::kit::FieldKeyHold hold;

    Window()
    {
        auto *column = new QVBoxLayout(&win);
        column->addWidget(other);
        column->addWidget(field);
        win.show();
        win.activateWindow();
        other->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&win) && other->hasFocus(); }
    // Through the platform's way in, as the X server's keys come.
    void type(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(win.windowHandle(), *c);
    }
};

TEST(InAppKeyHold, KeysWaitForTheFieldAndComeInOrder)
{
    Window w;
    ASSERT_TRUE(w.ready());
    w.hold.begin(&w.win, isCaptureField);
    w.type("no");
    EXPECT_EQ(w.other->text(), QString());
    w.field->setFocus();
    w.type("te"); // after the focus moved, before the held keys are handed on: behind them
    ASSERT_TRUE(testwait::until([&] { return !w.hold.holding(); }, 1000));
    w.type(" 1");
    EXPECT_EQ(w.field->text(), QStringLiteral("note 1"));
    EXPECT_EQ(w.other->text(), QString());
}

// What an input method makes while the keys wait, as ibus-hangul makes "메모 가나다": syllables
// composed and committed to the control with the keyboard, and the space that ended one handed
// straight to that control, never through the window. All of it reaches the field in the order
// it came, the syllable still open last, still open there.
TEST(InAppKeyHold, ComposedTextAndKeysTheInputMethodHandsBackKeepTheirOrder)
{
    Window w;
    ASSERT_TRUE(w.ready());
    w.hold.begin(&w.win, isCaptureField);
    QWidget *standIn = QApplication::focusWidget();
    ASSERT_NE(standIn, nullptr);
    ASSERT_NE(standIn, w.other);
    const auto compose = [](const QString &commit, const QString &preedit) {
        QInputMethodEvent e(preedit, {});
        e.setCommitString(commit);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
    };
    // As ibus hands a key back: with the server's key code and key symbol.
    const auto handBack = [](Qt::Key key, quint32 code, quint32 sym, const QString &text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, key, Qt::NoModifier, code, sym, 0, text);
            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
        }
    };
    compose({}, QStringLiteral("메"));
    compose(QStringLiteral("메"), QStringLiteral("모"));
    compose(QStringLiteral("모"), {});
    handBack(Qt::Key_Space, 65, 0x20, QStringLiteral(" "));
    compose({}, QStringLiteral("가"));
    compose(QStringLiteral("가"), QStringLiteral("나"));
    w.field->setFocus(Qt::PopupFocusReason); // as it takes the keyboard from the stand-in
    compose(QStringLiteral("나"), QStringLiteral("다")); // after the focus moved, before the hand-on
    ASSERT_TRUE(testwait::until([&] { return !w.hold.holding(); }, 1000));
    EXPECT_EQ(w.field->text(), QStringLiteral("메모 가나"));
    EXPECT_EQ(w.field->shownText(), QStringLiteral("메모 가나다"));
    EXPECT_TRUE(w.field->hasMarkedText());
    EXPECT_EQ(w.other->text(), QString());
}

TEST(InAppKeyHold, KeysGoWhereTheKeyboardIsWhenTheFieldNeverGetsIt)
{
    {
        SCOPED_TRACE("the capture closed first");
        Window w;
        ASSERT_TRUE(w.ready());
        w.hold.begin(&w.win, isCaptureField);
        w.type("ab");
        w.hold.end(nullptr);
        EXPECT_FALSE(w.hold.holding());
        w.type("c");
        EXPECT_EQ(w.other->text(), QStringLiteral("abc"));
    }
    {
        SCOPED_TRACE("a second went by");
        Window w;
        ASSERT_TRUE(w.ready());
        w.hold.begin(&w.win, isCaptureField);
        w.type("xy");
        EXPECT_EQ(w.other->text(), QString());
        ASSERT_TRUE(testwait::until([&] { return w.other->text() == QStringLiteral("xy"); }, 3000));
        EXPECT_EQ(w.field->text(), QString());
    }
}

} // namespace
