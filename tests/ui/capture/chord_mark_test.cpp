// Only the capture chord marks the start of a line typed for capture in varno's own window: a lone
// Alt, a layout switch or a window switch leave the keys to the field with the keyboard at once.
// The chord's modifiers alone (the desktop keeping its key) leave them there too, and the key's
// command takes them back. A line whose Return came before the command waits, says so, and is
// kept by Escape; its next Return files it once.
#include "StrayKeysFixture.h"
#include "support/Wait.h"

#include <QWindow>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;
using namespace varno::capture::fixture;

namespace {

// One key of the window's, or the window losing the keyboard (key 0).
struct Step {
    int key;
    bool press;
    bool repeat = false;
};
constexpr Step down(int key) { return {key, true}; }
constexpr Step up(int key) { return {key, false}; }
constexpr Step kLost{0, false};

Mark markOf(const char *chord, const std::vector<Step> &steps, bool *crossed = nullptr, qint64 typedBefore = -1)
{
    ChordTrace t;
    t.chord = ChordKeys::parse(QString::fromLatin1(chord));
    qint64 ms = 1000;
    if (typedBefore >= 0) {
        t.feed(Qt::Key_A, true, false, ms - typedBefore);
        t.feed(Qt::Key_A, false, false, ms - typedBefore + 20);
    }
    Mark last = Mark::none;
    for (const Step &s : steps) {
        ms += 30;
        if (s.key == 0) {
            t.lost();
            continue;
        }
        const Mark m = t.feed(s.key, s.press, s.repeat, ms);
        if (m != Mark::none)
            last = m;
    }
    if (crossed)
        *crossed = t.crossed;
    return last;
}

TEST(ChordMark, OnlyTheChordIsAMark)
{
    struct Row {
        const char *name;
        const char *chord;
        std::vector<Step> steps;
        Mark mark;
    };
    const int S = Qt::Key_Shift, A = Qt::Key_Alt, M = Qt::Key_Meta, C = Qt::Key_Control, Sp = Qt::Key_Space;
    const std::vector<Row> rows = {
        // GNOME's binding, the space kept by the desktop or passed on.
        {"the chord, its key kept", "Shift+Alt+Space", {down(S), down(A), up(A), up(S)}, Mark::bare},
        {"the chord, its key passed on", "Shift+Alt+Space", {down(S), down(A), down(Sp), up(Sp), up(A), up(S)}, Mark::sure},
        {"the chord, Alt under Shift read as Meta", "Shift+Alt+Space", {down(S), down(M), up(A), up(S)}, Mark::bare},
        {"the chord, Alt first", "Shift+Alt+Space", {down(A), down(S), up(S), up(A)}, Mark::bare},
        {"the chord, its key repeating", "Shift+Alt+Space",
         {down(S), down(A), down(Sp), {Sp, true, true}, up(Sp), up(A), up(S)}, Mark::sure},
        {"a lone Alt", "Shift+Alt+Space", {down(A), up(A)}, Mark::none},
        {"a lone Shift", "Shift+Alt+Space", {down(S), up(S)}, Mark::none},
        {"Shift+Alt as the keymap's layout switch", "Shift+Alt+Space",
         {down(S), down(Qt::Key_Mode_switch), up(Qt::Key_Mode_switch), up(S)}, Mark::none},
        {"Shift+Alt, its switch unnamed", "Shift+Alt+Space", {down(S), down(Qt::Key_unknown), up(Qt::Key_unknown), up(S)}, Mark::none},
        {"Ctrl+Shift+Alt", "Shift+Alt+Space", {down(C), down(S), down(A), up(A), up(S), up(C)}, Mark::none},
        {"Alt+Tab away, the Tab seen", "Shift+Alt+Space", {down(S), down(A), down(Qt::Key_Tab), up(A), up(S)}, Mark::none},
        {"a shortcut of the window's", "Shift+Alt+Space", {down(S), down(A), down(Qt::Key_F), up(A), up(S)}, Mark::none},
        {"the chord's modifiers with another key", "Ctrl+Alt+Space", {down(C), down(A), down(Qt::Key_T), up(A), up(C)}, Mark::none},
        {"Ctrl+Alt", "Ctrl+Alt+Space", {down(C), down(A), up(A), up(C)}, Mark::bare},
        {"Shift+Alt for Ctrl+Alt+Space", "Ctrl+Alt+Space", {down(S), down(A), up(A), up(S)}, Mark::none},
        {"Ctrl+Super", "Ctrl+Super+Space", {down(C), down(Qt::Key_Super_L), up(Qt::Key_Super_L), up(C)}, Mark::bare},
        {"Ctrl+Meta for Ctrl+Super", "Ctrl+Super+Space", {down(C), down(M), up(M), up(C)}, Mark::bare},
        // KDE's portal key: the window sees a lone Alt, as for Alt pressed alone.
        {"Alt+Space, its key kept", "Alt+Space", {down(A), up(A)}, Mark::bare},
        {"Alt+Space, its key passed on", "Alt+Space", {down(A), down(Sp), up(Sp), up(A)}, Mark::sure},
        {"Shift+Alt for Alt+Space", "Alt+Space", {down(S), down(A), up(A), up(S)}, Mark::none},
        {"Alt+Tab away: the keyboard leaves with Alt down", "Alt+Space", {down(A), kLost, up(A)}, Mark::none},
        {"Alt+Tab back: Alt goes up, never seen going down", "Alt+Space", {up(A)}, Mark::none},
        {"Alt+Tab away and back", "Alt+Space", {down(A), kLost, up(A), up(A)}, Mark::none},
        {"Meta+Space", "Meta+Space", {down(Qt::Key_Super_L), up(Qt::Key_Super_L)}, Mark::bare},
        {"Alt for Meta+Space", "Meta+Space", {down(A), up(A)}, Mark::none},
        // A binding made by hand: any modifiers with Alt or Super among them may be its chord.
        {"no chord known: a lone Alt", "", {down(A), up(A)}, Mark::bare},
        {"no chord known: Shift+Alt", "", {down(S), down(A), up(A), up(S)}, Mark::bare},
        {"no chord known: Ctrl+Super", "", {down(C), down(Qt::Key_Super_L), up(Qt::Key_Super_L), up(C)}, Mark::bare},
        {"no chord known: a lone Shift", "", {down(S), up(S)}, Mark::none},
        {"no chord known: Alt+Tab", "", {down(A), down(Qt::Key_Tab), up(A)}, Mark::none},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(int(markOf(r.chord, r.steps)), int(r.mark));
    }
    // Typing up to the mark crosses it; typing that stopped before it does not.
    bool crossed = false;
    markOf("Shift+Alt+Space", {down(S), down(A), up(A), up(S)}, &crossed, 200);
    EXPECT_TRUE(crossed);
    markOf("Shift+Alt+Space", {down(S), down(A), up(A), up(S)}, &crossed, 2000);
    EXPECT_FALSE(crossed);
}

TEST(ChordMark, ChordsAsPeopleReadThem)
{
    struct Row {
        const char *text;
        unsigned mods;
        int key;
    };
    const Row rows[] = {
        {"Shift+Alt+Space", ChordKeys::shift | ChordKeys::alt, Qt::Key_Space},
        {"Ctrl+Alt+Space", ChordKeys::ctrl | ChordKeys::alt, Qt::Key_Space},
        {"Shift+Super+Alt+Space", ChordKeys::shift | ChordKeys::super | ChordKeys::alt, Qt::Key_Space},
        {"Meta+Space", ChordKeys::super, Qt::Key_Space},
        {"Ctrl+Super+K", ChordKeys::ctrl | ChordKeys::super, Qt::Key_K},
        {"", 0, Qt::Key_Space},
        {"Space", 0, Qt::Key_Space},
        {"Hyper+Space", 0, Qt::Key_Space},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        const ChordKeys k = ChordKeys::parse(QString::fromLatin1(r.text));
        EXPECT_EQ(k.mods, r.mods);
        EXPECT_EQ(k.key, r.key);
    }
}

TEST(StrayRule, ALineItsReturnEndedWaits)
{
    const QString chord;
    const auto k = [](qint64 ms, const char *t) { return StrayKey{ms, QString::fromLatin1(t)}; };
    struct Row {
        const char *name;
        std::vector<StrayKey> keys;
        bool ended;
    };
    const std::vector<Row> rows = {
        {"after the trace, its Return typed", {{900, chord}, k(1050, "q"), k(1120, "\n"), k(1200, "x")}, true},
        {"after the trace, no Return yet", {{900, chord}, k(1050, "q"), k(1120, "u")}, false},
        {"no trace: the run a Return ended", {k(1000, "q"), k(1070, "u"), k(1140, "\n")}, true},
        {"a Return alone is no line", {{900, chord}, k(1050, "\n")}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        bool ended = !r.ended;
        StrayRule::line(r.keys, 1300, &ended);
        EXPECT_EQ(ended, r.ended);
    }
}

enum class Focus { none, memo, search };
const std::pair<Focus, const char *> kFocuses[] = {
    {Focus::memo, "the now item's memo"}, {Focus::search, "the picker's search"}, {Focus::none, "nothing that takes letters"}};

struct ChordInWindow : MainWindow {
    QWidget *focusOn(Focus f)
    {
        memo->setPlainText(QStringLiteral("memo words "));
        search->setText(QStringLiteral("pick"));
        QWidget *field = f == Focus::memo ? static_cast<QWidget *>(memo) : f == Focus::search ? static_cast<QWidget *>(search) : list;
        field->setFocus();
        memo->moveCursor(QTextCursor::End);
        return field;
    }
    QString fieldText(Focus f) const
    {
        return f == Focus::memo ? memo->toPlainText() : f == Focus::search ? search->text() : QString();
    }
};

// After a lone Alt, a layout switch or Alt+Tab away and back, each key is the field's as it comes;
// after the chord's modifiers alone too, until the command takes them back.
TEST_F(ChordInWindow, AfterModifiersThatAreNotTheChordKeysReachTheFieldAtOnce)
{
    ASSERT_TRUE(ready());
    QWidget other;
    other.resize(200, 100);
    enum class What { loneAlt, layoutSwitch, altTab, chord };
    const std::pair<What, const char *> marks[] = {{What::loneAlt, "a lone Alt"},
                                                   {What::layoutSwitch, "Shift+Alt, the layout switch"},
                                                   {What::altTab, "Alt+Tab away and back"},
                                                   {What::chord, "the chord, its key kept"}};
    for (const char *chordText : {"Shift+Alt+Space", "Alt+Space"}) {
        panel.strayKeys()->chordText = [chordText] { return QString::fromLatin1(chordText); };
        for (const auto &[what, whatName] : marks) {
            for (const auto &[focus, focusName] : kFocuses) {
                SCOPED_TRACE(QStringLiteral("chord %1: %2, %3").arg(chordText, whatName, focusName).toStdString());
                QWidget *field = focusOn(focus);
                ASSERT_TRUE(testwait::until([&] { return field->hasFocus(); }, 2000));
                const QString before = fieldText(focus);
                QWindow *w = win.windowHandle();
                switch (what) {
                case What::loneAlt:
                    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
                    QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier);
                    break;
                case What::layoutSwitch: {
                    // The keymap's switch key comes where Alt would: no letter of its own.
                    QTest::keyPress(w, Qt::Key_Shift, Qt::ShiftModifier);
                    QKeyEvent sw(QEvent::KeyPress, Qt::Key_Mode_switch, Qt::ShiftModifier);
                    QCoreApplication::sendEvent(w, &sw);
                    QKeyEvent swUp(QEvent::KeyRelease, Qt::Key_Mode_switch, Qt::ShiftModifier);
                    QCoreApplication::sendEvent(w, &swUp);
                    QTest::keyRelease(w, Qt::Key_Shift, Qt::NoModifier);
                    break;
                }
                case What::altTab:
                    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
                    other.show();
                    other.activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
                    QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier); // the release the keyboard's leaving sends
                    other.hide();
                    win.activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
                    field->setFocus();
                    ASSERT_TRUE(testwait::until([&] { return field->hasFocus(); }, 2000));
                    QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier); // Alt of the switch back goes up here
                    break;
                case What::chord:
                    if (QString::fromLatin1(chordText) == QLatin1String("Alt+Space")) {
                        QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
                        QTest::keyRelease(w, Qt::Key_Alt, Qt::NoModifier);
                    } else {
                        chord(false);
                    }
                    break;
                }
                clock += 150;
                type("abc");
                if (focus != Focus::none) {
                    EXPECT_EQ(fieldText(focus), before + QStringLiteral("abc")) << "the keys did not reach the field at once";
                }
                if (what == What::chord || (what == What::loneAlt && QLatin1String(chordText) == QLatin1String("Alt+Space"))) {
                    // What the window saw may be the chord: its command, when it comes, takes the
                    // keys back for its line.
                    panel.showInAppByKey();
                    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
                    EXPECT_EQ(panel.model().text(), QStringLiteral("abc"));
                    EXPECT_EQ(fieldText(focus), before) << "the field kept keys the line took";
                    panel.hide();
                } else {
                    EXPECT_FALSE(panel.strayKeys()->holding()) << "keys wait for a command after no chord";
                }
                panel.strayKeys()->giveBack();
                QCoreApplication::processEvents();
                clock += 5000;
            }
        }
    }
}

// The chord (its key kept by the desktop) and a line typed at once, its Return before the command
// or after it; then Escape or a second Return. Filed once, or kept as a draft; the banner says so
// whenever the Return waited. The same for a line begun in capture left open in the window.
TEST_F(ChordInWindow, ALineThatWaitedSaysSoAndIsNeverDropped)
{
    ASSERT_TRUE(ready());
    enum class Then { escape, again };
    for (const auto &[focus, focusName] : kFocuses) {
        for (const bool returnFirst : {true, false}) {
            for (const Then then : {Then::escape, Then::again}) {
                SCOPED_TRACE(QStringLiteral("%1, the Return %2 the command, then %3")
                                 .arg(focusName, returnFirst ? "before" : "after", then == Then::escape ? "Escape" : "Return")
                                 .toStdString());
                QWidget *field = focusOn(focus);
                ASSERT_TRUE(testwait::until([&] { return field->hasFocus(); }, 2000));
                const QString before = fieldText(focus);
                const qsizetype cards = inbox().size();
                const qsizetype drafts = panel.model().drafts().size();
                chord(false);
                type("quick note");
                if (returnFirst)
                    enter();
                EXPECT_EQ(inbox().size(), cards);
                panel.showInAppByKey();
                ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
                EXPECT_EQ(panel.model().text(), QStringLiteral("quick note"));
                EXPECT_EQ(fieldText(focus), before);
                if (returnFirst) {
                    EXPECT_EQ(panel.model().failure().value_or(QString()), CapturePanel::lateHint()) << "the line waits unsaid";
                    EXPECT_EQ(inbox().size(), cards) << "filed before the person saw it";
                    if (then == Then::escape) {
                        panel.dismiss();
                        ASSERT_EQ(panel.model().drafts().size(), drafts + 1) << "Escape dropped the line that waited";
                        EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("quick note"));
                        EXPECT_EQ(inbox().size(), cards);
                        panel.model().replaceDraft(QStringLiteral("quick note"), CaptureModel::Draft{QString(), Store::CaptureTarget::me(), std::nullopt});
                    } else {
                        enter();
                        ASSERT_EQ(inbox().size(), cards + 1);
                        EXPECT_EQ(inbox().first(), QStringLiteral("quick note"));
                    }
                } else {
                    EXPECT_FALSE(panel.model().failure()) << "a banner for a line that never waited";
                    enter(); // filed on its first Return
                    ASSERT_EQ(inbox().size(), cards + 1);
                    EXPECT_EQ(inbox().first(), QStringLiteral("quick note"));
                    if (then == Then::again)
                        enter();
                    EXPECT_EQ(inbox().size(), cards + 1);
                }
                panel.hide();
                QCoreApplication::processEvents();
                clock += 5000;
            }
        }
    }

    // Capture open in the window: the chord, the next line typed into it and its Return before
    // the command.
    for (const Then then : {Then::escape, Then::again}) {
        SCOPED_TRACE(then == Then::escape ? "open capture, then Escape" : "open capture, then Return");
        panel.showInAppByKey();
        ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
        const qsizetype cards = inbox().size();
        chord(false);
        type("next one");
        enter();
        EXPECT_EQ(inbox().size(), cards);
        EXPECT_EQ(panel.model().failure().value_or(QString()), CapturePanel::lateHint()) << "the Return waits unsaid";
        if (then == Then::escape) {
            panel.dismiss();
            EXPECT_EQ(inbox().size(), cards);
            ASSERT_FALSE(panel.model().drafts().isEmpty()) << "Escape dropped the line that waited";
            EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("next one"));
        } else {
            enter();
            ASSERT_EQ(inbox().size(), cards + 1) << "a second Return did not file";
            EXPECT_EQ(inbox().first(), QStringLiteral("next one"));
        }
        panel.hide();
        QCoreApplication::processEvents();
        clock += 5000;
    }
}

} // namespace
