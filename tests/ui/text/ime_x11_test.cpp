// A real Korean input method (ibus with the Hangul engine) typing into the text surfaces on an
// X server: keys come from xdotool, so composition, commit and the keys the engine passes on
// arrive in the order and with the timing of the real thing.
// Runs as: xvfb-run dbus-run-session -- test_ui_ime_x11 (a private bus and a private ibus).
#include "ui/text/MemoTextView.h"
#include "ui/text/RuledField.h"

#include "support/Hangul.h"
#include "support/Pointer.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

using hangul::typeKeys;

using hangul::Window;

// Hangul on (it stays on for the session), the text as it was and nothing composed.
void ensureHangul(const std::function<QString()> &text)
{
    ASSERT_TRUE(hangul::ensureOn(text));
}

TEST(HangulInputTest, FieldComposesAndReturnOnlyFinishesTheSyllable)
{
    auto *field = new text::RuledField;
    int submits = 0;
    field->onSubmit = [&] { ++submits; };
    Window win(field);
    ASSERT_TRUE(field->hasFocus());
    ensureHangul([&] { return field->text(); });
    ASSERT_EQ(field->text(), QString());
    typeKeys({QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("k")});
    ASSERT_TRUE(waitFor([&] { return field->composing(); }, 2000)) << field->text().toStdString();
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return field->text() == QStringLiteral("하나"); }, 2000)) << field->text().toStdString();
    ASSERT_TRUE(hangul::caughtUp()); // a Return handed back late would have come by now
    EXPECT_EQ(submits, 0); // the Return finished the syllable
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return submits == 1; }, 2000));
    EXPECT_EQ(field->text(), QStringLiteral("하나"));
}

TEST(HangulInputTest, MemoComposesAndReturnDoesNotContinueTheList)
{
    auto *view = new text::MemoTextView;
    view->memoID = QStringLiteral("ime");
    Window win(view);
    ASSERT_TRUE(view->hasFocus());
    ensureHangul([&] { return view->toPlainText(); });
    ASSERT_FALSE(view->composing());
    view->setPlainTextQuietly(QStringLiteral("- [ ] "));
    view->restyle();
    QTextCursor c(view->document());
    c.movePosition(QTextCursor::End);
    view->setTextCursor(c);
    typeKeys({QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("k")});
    ASSERT_TRUE(waitFor([&] { return view->hasMarkedText(); }, 2000)) << view->toPlainText().toStdString();
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return !view->composing(); }, 2000));
    ASSERT_TRUE(hangul::caughtUp());
    EXPECT_EQ(view->toPlainText(), QStringLiteral("- [ ] 하나"));
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return view->toPlainText() == QStringLiteral("- [ ] 하나\n- [ ] "); }, 2000))
        << view->toPlainText().toStdString();
}

// Whatever ends a syllable from outside the keyboard leaves it in the memo exactly once: the
// Hangul engine commits what it holds when it is reset, so finishing it ourselves as well would
// type it twice.
TEST(HangulInputTest, MemoKeepsTheSyllableOnceWhenSomethingEndsIt)
{
    auto *view = new text::MemoTextView;
    view->memoID = QStringLiteral("ime-end");
    Window win(view);
    ASSERT_TRUE(view->hasFocus());
    ensureHangul([&] { return view->toPlainText(); });

    struct Case {
        const char *name;
        std::function<void()> act;
        QString want;
        bool ends = true; // false: the syllable stays open and Return finishes it
    };
    const auto boxAt = [&](int block) {
        const QRectF box = view->lineBoxOf(view->document()->findBlockByNumber(block));
        return QPoint(8, int(box.top() + 13));
    };
    const std::vector<Case> cases = {
        {"format command", [&] { view->toggleKind(Memo::Kind::h2); }, QStringLiteral("- [ ] 첫째\n## 하나")},
        {"list toggled off", [&] { view->toggleKind(Memo::Kind::check); }, QStringLiteral("- [ ] 첫째\n하나")},
        {"box ticked",
         [&] {
             QString why;
             ASSERT_TRUE(testpointer::clickOn(view->viewport(), &why, boxAt(0))) << why.toStdString();
         },
         QStringLiteral("- [x] 첫째\n- [ ] 하나"), false},
        {"click on another line",
         [&] {
             const QRect r = view->cursorRect(QTextCursor(view->document()->firstBlock()));
             QString why;
             ASSERT_TRUE(testpointer::clickOn(view->viewport(), &why, QPoint(r.x() + 60, r.center().y())))
                 << why.toStdString();
         },
         QStringLiteral("- [ ] 첫째\n- [ ] 하나")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        view->setPlainTextQuietly(QStringLiteral("- [ ] 첫째\n- [ ] "));
        view->restyle();
        QTextCursor c(view->document());
        c.movePosition(QTextCursor::End);
        view->setTextCursor(c);
        typeKeys({QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("k")});
        ASSERT_TRUE(waitFor([&] { return view->hasMarkedText(); }, 2000)) << view->toPlainText().toStdString();
        k.act();
        if (!k.ends) {
            // The press has been handled, and whatever the engine sent for it has come.
            ASSERT_TRUE(testpointer::caughtUp());
            ASSERT_TRUE(hangul::caughtUp());
            EXPECT_TRUE(view->hasMarkedText());
            typeKeys({QStringLiteral("Return")});
        }
        EXPECT_TRUE(waitFor([&] { return !view->composing(); }, 2000));
        ASSERT_TRUE(hangul::caughtUp()); // anything the engine still held is back by now
        EXPECT_EQ(view->toPlainText(), k.want) << view->toPlainText().toStdString();
        EXPECT_FALSE(view->hasMarkedText());
        // The engine starts afresh: the next syllable does not join the old one.
        typeKeys({QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("Return")});
        EXPECT_TRUE(waitFor([&] { return !view->composing(); }, 2000));
        ASSERT_TRUE(hangul::caughtUp());
        EXPECT_EQ(view->toPlainText().count(QStringLiteral("나")), 2) << view->toPlainText().toStdString();
    }
}

// The Return that finishes a syllable is handed back by the input method, sometimes turns after
// the syllable was committed. Typed fast and many times, not one of them may submit; a Return
// pressed afterwards still does.
TEST(HangulInputTest, FieldReturnHandedBackLateDoesNotSubmit)
{
    auto *field = new text::RuledField;
    int submits = 0;
    field->onSubmit = [&] { ++submits; };
    Window win(field);
    ensureHangul([&] { return field->text(); });
    for (int i = 0; i < 25; ++i) {
        field->setText(QString());
        QTest::qWait(30);
        for (const char *k : {"g", "k", "s", "k"})
            xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QString::fromLatin1(k)});
        QTest::qWait(i % 5 * 20); // the Return lands at different moments of the composition
        xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("Return")});
        ASSERT_TRUE(hangul::caughtUp()); // the Return, handed back late or not, has come
        ASSERT_EQ(submits, 0) << "round " << i;
    }
    EXPECT_EQ(field->text(), QStringLiteral("하나"));
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return submits == 1; }, 2000));
}

} // namespace
