// The picker with a real Korean input method (ibus with the Hangul engine) on an X server:
// Return while a syllable is being composed only finishes it; it neither starts nor creates.
// Runs as: xvfb-run dbus-run-session -- test_now_picker_ime_x11.
#include "store/Store.h"
#include "ui/now/PickPopover.h"
#include "ui/text/RuledField.h"

#include "support/Hangul.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/support.h"

using namespace varno;

namespace {

using hangul::typeKeys;

using hangul::Window;

// Hangul on (it stays on for the session), the text as it was and nothing composed.
void ensureHangul(const std::function<QString()> &text)
{
    ASSERT_TRUE(hangul::ensureOn(text));
}

TEST(PickerHangulTest, ReturnWhileComposingNeitherStartsNorCreates)
{
    QTemporaryDir dir;
    StoreOptions o;
    o.folder = dir.path();
    Store store(o);
    store.addToInbox(QStringLiteral("보고서 쓰기"));
    QWidget host;
    host.resize(420, 420);
    auto *pick = new varno::now::PickPopover(&host);
    pick->setCards(store.s());
    pick->move(0, 0);
    QList<QString> started;
    pick->onStart = [&](const std::optional<Card> &c, const QString &, const QString &title) {
        started << (c ? QStringLiteral("card:") : QStringLiteral("new:")) + title;
    };
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    host.activateWindow();
    (void)QTest::qWaitForWindowActive(&host);
    pick->reset();
    QTest::qWait(300);
    text::RuledField *field = pick->field();
    ASSERT_TRUE(field->hasFocus());
    ensureHangul([&] { return field->text(); });
    typeKeys({QStringLiteral("g"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("k")});
    ASSERT_TRUE(waitFor([&] { return field->composing(); }, 2000)) << field->text().toStdString();
    typeKeys({QStringLiteral("Return")});
    EXPECT_TRUE(waitFor([&] { return field->text() == QStringLiteral("하나"); }, 2000)) << field->text().toStdString();
    QTest::qWait(200);
    EXPECT_TRUE(started.isEmpty()); // the Return finished the syllable
    EXPECT_TRUE(pick->entries().isEmpty());
    typeKeys({QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return !started.isEmpty(); }, 2000));
    EXPECT_EQ(started, QList<QString>{QStringLiteral("new:하나")});
}

} // namespace
