// Keys typed into varno's own window between the capture key's chord and the moment the app
// hears it (a desktop's command comes a few hundred milliseconds late) reach the window first and
// show nowhere: the capture the key opens takes them, so it files the whole line. After the key
// closes a capture, the keys typed on at once that the window gets and leaves go on its draft.
#include "StrayKeysFixture.h"
#include "ui/capture/BurstGuard.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/StrayKeys.h"

#include "store/Store.h"
#include "support/Wait.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;
using namespace varno::capture::fixture;

namespace {

TEST(StrayRule, WhichKeysAreTheLine)
{
    struct Row {
        const char *name;
        std::vector<StrayKey> keys;
        qint64 now;
        const char *line;
    };
    const QString chord; // the chord's trace
    const auto k = [](qint64 ms, const char *t) { return StrayKey{ms, QString::fromLatin1(t)}; };
    const std::vector<Row> rows = {
        {"nothing typed", {}, 1000, ""},
        {"after the chord's trace, every key since it", {k(100, "x"), {900, chord}, k(1050, "q"), k(1120, "u")}, 1300, "qu"},
        {"the last trace counts", {{500, chord}, k(600, "a"), {1300, chord}, k(1450, "q")}, 1600, "q"},
        {"a trace with no key after it: nothing", {k(100, "a"), {900, chord}}, 1300, ""},
        {"a trace with no key after it, right after a run: that run", {k(800, "a"), {900, chord}}, 1300, "a"},
        {"no trace: the run just before the key", {k(1000, "q"), k(1070, "u"), k(1140, "i")}, 1300, "qui"},
        {"no trace: a gap ends the run", {k(100, "o"), k(1200, "q"), k(1270, "u")}, 1400, "qu"},
        {"no trace: keys too long before the key are not its", {k(100, "o"), k(900, "x")}, 2500, ""},
        {"a trace too long before the key is no trace", {{100, chord}, k(1000, "q"), k(1500, "u")}, 1700, "qu"},
        {"a slow typist's run", {k(1000, "q"), k(1150, "u"), k(1300, "i")}, 1500, "qui"},
        {"a trace holds longer than a run: a loaded desktop's command", {{100, chord}, k(300, "q"), k(370, "u")}, 2400, "qu"},
        {"after the trace, up to the line's Return", {{900, chord}, k(1050, "q"), k(1120, "\n"), k(1200, "x")}, 1300, "q"},
        {"no trace: the run a Return ended", {k(1000, "q"), k(1070, "u"), k(1140, "\n")}, 1300, "qu"},
        {"no trace: keys after a Return are a new run", {k(1000, "o"), k(1070, "\n"), k(1140, "q")}, 1300, "q"},
        {"the chord mid-word: the run it came in is the line's start",
         {k(500, "t"), k(650, "y"), k(800, "p"), {1000, chord}, k(1150, "i"), k(1300, "n")}, 1500, "typin"},
        {"typing under way up to the chord is the line's",
         {k(700, "s"), k(770, "o"), k(840, "m"), k(910, "e"), {1000, chord}, k(1150, " "), k(1220, "w")}, 1400, "some w"},
        {"a run that ended a second before the chord is not",
         {k(100, "o"), k(170, "l"), k(200, "d"), {1300, chord}, k(1450, "q")}, 1600, "q"},
        {"the run before the chord stops at its Return",
         {k(700, "a"), k(770, "\n"), k(840, "s"), {1000, chord}, k(1150, "q")}, 1300, "sq"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StrayRule::line(r.keys, r.now), QString::fromLatin1(r.line));
    }
}

TEST_F(MainWindow, TheKeysTypedBeforeTheKeyCameAreTheLinesStart)
{
    ASSERT_TRUE(ready());
    struct Row {
        const char *name;
        bool trace;      // the window saw the chord's modifiers
        const char *before; // typed before the chord, into the window: not the line's
        const char *early;  // typed after the chord, before the app heard the key
    };
    const Row rows[] = {
        {"the chord seen", true, "zz", "quic"},
        {"the chord unseen", false, "", "qu"},
        {"the command right after the chord", true, "", ""},
    };
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString line = QStringLiteral("quick note %1").arg(++n);
        type(r.before);
        clock += 2000;
        if (r.trace)
            chord();
        type(r.early);
        panel.showInAppByKey();
        type(line.mid(int(strlen(r.early))).toLatin1().constData());
        ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard() && panel.model().text() == line; }, 2000))
            << panel.model().text().toStdString();
        enter();
        ASSERT_FALSE(inbox().isEmpty());
        EXPECT_EQ(inbox().first(), line);
        panel.hide();
        QCoreApplication::processEvents();
        clock += 2000;
    }
    EXPECT_EQ(inbox().size(), 3);
}

// The capture left open in the window after filing, closed by the key again with a line typed on
// at once: the keys given to the field after the chord and those the window gets after the key
// make one draft, apart from what the field held before the chord; a Return ends it.
TEST_F(MainWindow, TheLineTypedOnAfterTheKeyClosedCaptureIsKept)
{
    ASSERT_TRUE(ready());
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    type("first");
    enter();
    ASSERT_EQ(inbox(), QStringList{QStringLiteral("first")});
    ASSERT_TRUE(panel.inApp()) << "capture in the window no longer stays open after filing";

    type("old");
    chord();
    type("ne"); // into the open field, before the key's command came
    enter();    // held for the command: no glued card
    EXPECT_EQ(inbox(), QStringList{QStringLiteral("first")});
    panel.hideByKey();
    ASSERT_FALSE(panel.inApp());
    type("xt line");
    enter();
    type("later");
    ASSERT_EQ(panel.model().drafts().size(), 2) << "the lines were glued or a piece kept apart";
    EXPECT_EQ(panel.model().drafts().at(0).text, QStringLiteral("next line"));
    EXPECT_EQ(panel.model().drafts().at(1).text, QStringLiteral("old"));
    EXPECT_EQ(inbox(), QStringList{QStringLiteral("first")});

    // An Alt pressed alone in the open capture looks like the chord: a Return then waits for a
    // command, and with none coming, files.
    clock += 3000;
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    chord();
    type("alone");
    enter();
    EXPECT_EQ(inbox().size(), 1);
    ASSERT_TRUE(testwait::until([&] { return inbox().size() == 2; }, 5000)) << "the Return never filed";
    EXPECT_EQ(inbox().first(), QStringLiteral("alone"));
    panel.hide();

    // Opened by the key again later: the keys after the Return are no line of its.
    clock += 3000;
    panel.showInAppByKey();
    EXPECT_EQ(panel.model().text(), QString());
}

// One hand's typing at a desktop's load, the command of the chord coming late: a key (or the
// chord's trace, or the command) at a moment measured from the chord.
struct Beat {
    qint64 at;
    enum { key, chord, command } what;
    char c = 0;
};

std::vector<Beat> typed(qint64 from, qint64 every, const char *text)
{
    std::vector<Beat> out;
    for (const char *c = text; *c; ++c, from += every)
        out.push_back({from, Beat::key, *c});
    return out;
}

// Whatever has the keyboard in the window as the chord comes, the keys typed after its trace are
// capture's; what the control got before it stays there. A line typed across the chord goes to
// capture whole, or, its start kept by a field, files nothing until a Return the person gives
// it on seeing it. Nothing typed is lost or lands twice.
TEST_F(MainWindow, TheKeysAfterTheChordAreCapturesWhateverHasTheKeyboard)
{
    ASSERT_TRUE(ready());
    struct Typing {
        const char *name;
        const char *head; // typed before the chord
        qint64 headFrom, headEvery;
        const char *tail; // after it, from +150 ms
        qint64 tailEvery;
    };
    const Typing typings[] = {
        {"the chord then a line", "", 0, 0, "quick note about the plan", 70},
        {"a 150 ms typist, the chord mid-word", "slow typ", -1200, 150, "ing on and on", 150},
        {"typing begun 0.3 s before", "some", -300, 70, " words quick note", 70},
    };
    enum class Focus { none, memo, search };
    const std::pair<Focus, const char *> focuses[] = {{Focus::none, "nothing that takes letters"},
                                                      {Focus::memo, "the now item's memo"},
                                                      {Focus::search, "the picker's search"}};
    for (const Typing &t : typings) {
        for (const auto &[focus, focusName] : focuses) {
            for (const qint64 delay : {200, 1000, 2000}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, the command %3 ms late").arg(t.name, focusName).arg(delay).toStdString());
                memo->setPlainText(QStringLiteral("memo words "));
                search->setText(QStringLiteral("pick"));
                QWidget *field = focus == Focus::memo ? static_cast<QWidget *>(memo)
                                 : focus == Focus::search ? static_cast<QWidget *>(search) : list;
                field->setFocus();
                if (focus == Focus::memo)
                    memo->moveCursor(QTextCursor::End);
                ASSERT_TRUE(testwait::until([&] { return field->hasFocus(); }, 2000));
                const QString fieldBefore = focus == Focus::memo ? memo->toPlainText() : search->text();
                const auto fieldText = [&] { return focus == Focus::memo ? memo->toPlainText() : search->text(); };
                const qsizetype cards = inbox().size();

                std::vector<Beat> beats = typed(t.headFrom, t.headEvery, t.head);
                const std::vector<Beat> tail = typed(150, t.tailEvery, t.tail);
                beats.insert(beats.end(), tail.begin(), tail.end());
                const qint64 returnAt = tail.back().at + t.tailEvery;
                beats.push_back({returnAt, Beat::key, '\n'});
                beats.push_back({0, Beat::chord});
                beats.push_back({delay, Beat::command});
                std::stable_sort(beats.begin(), beats.end(), [](const Beat &a, const Beat &b) { return a.at < b.at; });
                const qint64 zero = clock + 3000;
                for (const Beat &b : beats) {
                    clock = zero + b.at;
                    if (b.what == Beat::chord) {
                        chord();
                    } else if (b.what == Beat::command) {
                        panel.showInAppByKey();
                    } else if (b.c == '\n') {
                        enter();
                    } else {
                        const char s[2] = {b.c, 0};
                        type(s);

                    }
                }
                const QString whole = QString::fromLatin1(t.head) + QString::fromLatin1(t.tail);
                const QString theirs = focus == Focus::none ? whole : QString::fromLatin1(t.tail);
                if (focus != Focus::none) {
                    EXPECT_EQ(fieldText(), fieldBefore + QString::fromLatin1(t.head))
                        << "the field kept keys typed after the chord";
                }
                const bool headElsewhere = focus != Focus::none && *t.head;
                if (returnAt < delay) {
                    // The line's Return came before the command: the line waits in capture.
                    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard() && panel.model().text() == theirs; }, 2000))
                        << "capture holds " << panel.model().text().toStdString();
                    EXPECT_EQ(inbox().size(), cards) << "filed before the person saw it";
                    // It says why it waits: for the person, or for a start a field kept.
                    EXPECT_EQ(panel.model().failure().value_or(QString()),
                              headElsewhere ? CapturePanel::crossedHint() : CapturePanel::lateHint());
                    enter();
                }
                if (headElsewhere && returnAt >= delay) {
                    EXPECT_EQ(inbox().size(), cards) << "a piece of the line was filed";
                    EXPECT_EQ(panel.model().failure().value_or(QString()), CapturePanel::crossedHint());
                    EXPECT_EQ(panel.model().text(), theirs);
                    enter(); // seen, and filed on purpose
                }
                ASSERT_EQ(inbox().size(), cards + 1);
                EXPECT_EQ(inbox().first(), theirs.trimmed()); // a card is filed trimmed
                if (focus != Focus::none) {
                    EXPECT_EQ(fieldText(), fieldBefore + QString::fromLatin1(t.head));
                }
                panel.hide();
                QCoreApplication::processEvents();
                clock += 5000;
            }
        }
    }
}

// What an input method sends a control, recorded as the control gets it (after the
// application's filters): whether it showed a syllable composing, and the last one it showed.
struct Composed : QObject {
    explicit Composed(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::InputMethod) {
            last = static_cast<QInputMethodEvent *>(e)->preeditString();
            shown = shown || !last.isEmpty();
            ++got;
        }
        return false;
    }
    void reset() { shown = false, got = 0; }
    QString last;
    bool shown = false;
    int got = 0;
};

// Hangul typed through an input method with a field of the window holding the keyboard: the
// method sends the field its composing and its finished syllables, never through the window; a
// space it hands back as a key. After the chord's trace they are capture's as the keys are: the
// field shows nothing of them, and they go in order to capture when the command comes, or to the
// field on every other way out. The syllable open as the chord comes stays in the field when the
// method finishes it as the modifier goes down (ibus-hangul does), and goes whole to capture when
// the method keeps it open: never split, never in both.
TEST_F(MainWindow, WhatAnInputMethodComposesAfterTheChordIsCapturesAsTheKeysAre)
{
    ASSERT_TRUE(ready());
    struct Step {
        qint64 at;
        enum Kind { word, key, chord, command } kind;
        const char *commit = "";
        const char *pre = "";
        char c = 0;
    };
    const auto w = [](qint64 at, const char *commit, const char *pre) { return Step{at, Step::word, commit, pre}; };
    // "메모" into the field up to the chord at 0, the last syllable open.
    const std::vector<Step> head = {w(-280, "", "ㅁ"), w(-210, "", "메"), w(-140, "", "멤"), w(-70, "메", "모")};
    // After it from +150, at 70 ms a step: " 한글 말", "말" still open.
    const auto tail = [&](std::vector<Step> from) {
        const std::vector<std::pair<const char *, const char *>> words = {
            {"", "ㅎ"}, {"", "하"}, {"", "한"}, {"한", "ㄱ"}, {"", "그"}, {"", "글"}, {"글", ""}};
        qint64 at = 150 + 70 * qint64(from.size());
        from.push_back({at, Step::key, "", "", ' '});
        for (const auto &[c, p] : words)
            from.push_back(w(at += 70, c, p));
        from.push_back({at += 70, Step::key, "", "", ' '});
        for (const char *p : {"ㅁ", "마", "말"})
            from.push_back(w(at += 70, "", p));
        return from;
    };
    struct Crossing {
        const char *name;
        std::vector<Step> atChord; // what the method does as the chord's modifier goes down
        std::vector<Step> tail;
        const char *fieldKeeps;    // of what was typed, in the field
        const char *line;          // in capture, or on in the field
    };
    const Crossing crossings[] = {
        {"the syllable finished as the chord came", {w(0, "모", "")}, tail({}), "메모", " 한글 말"},
        {"the syllable open across the chord", {}, tail({w(150, "", "몬"), w(220, "몬", "")}), "메", "몬 한글 말"},
    };
    enum class Exit { command, timeout, click, shortcut };
    const std::pair<Exit, const char *> exits[] = {
        {Exit::command, "the command comes"}, {Exit::timeout, "no command comes"},
        {Exit::click, "a click in the field"}, {Exit::shortcut, "a shortcut"}};
    Composed memoGot(memo), searchGot(search);
    for (const Crossing &x : crossings) {
        for (QWidget *field : {static_cast<QWidget *>(memo), static_cast<QWidget *>(search)}) {
            for (const auto &[exit, exitName] : exits) {
                for (const qint64 delay : exit == Exit::command ? std::vector<qint64>{200, 1000, 2000} : std::vector<qint64>{0}) {
                    SCOPED_TRACE(QStringLiteral("%1, %2, %3, %4 ms")
                                     .arg(x.name, field == memo ? "the memo" : "the search", exitName)
                                     .arg(delay)
                                     .toStdString());
                    // Each row in full, whatever the one before it did.
                    [&] {
                        memo->setPlainText(QStringLiteral("memo words "));
                        search->setText(QStringLiteral("pick"));
                        field->setFocus();
                        memo->moveCursor(QTextCursor::End);
                        ASSERT_TRUE(testwait::until([&] { return field->hasFocus(); }, 2000));
                        const auto fieldText = [&] { return field == memo ? memo->toPlainText() : search->text(); };
                        const QString before = fieldText();
                        Composed &got = field == memo ? memoGot : searchGot;
                        const qsizetype cards = inbox().size();
                        panel.strayKeys()->holdMs = exit == Exit::timeout ? 300 : 4000;

                        std::vector<Step> steps = head;
                        steps.insert(steps.end(), x.atChord.begin(), x.atChord.end());
                        steps.push_back({0, Step::chord});
                        steps.insert(steps.end(), x.tail.begin(), x.tail.end());
                        if (exit == Exit::command)
                            steps.push_back({delay, Step::command});
                        std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.at < b.at; });
                        const qint64 zero = clock + 3000;
                        for (const Step &s : steps) {
                            clock = zero + s.at;
                            switch (s.kind) {
                            case Step::word: {
                                // As the method sends it: to whatever has the keyboard.
                                QInputMethodEvent e(QString::fromUtf8(s.pre), {});
                                e.setCommitString(QString::fromUtf8(s.commit));
                                QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
                                break;
                            }
                            case Step::key: {
                                const char k[2] = {s.c, 0};
                                type(k);
                                break;
                            }
                            case Step::chord:
                                chord();
                                got.reset();
                                break;
                            case Step::command:
                                panel.showInAppByKey();
                                break;
                            }
                        }
                        const QString kept = before + QString::fromUtf8(x.fieldKeeps);
                        const QString line = QString::fromUtf8(x.line);
                        // The method finishes the open syllable where the keyboard is (a Return, a
                        // click, a modifier going down).
                        const auto finish = [] {
                            QInputMethodEvent e;
                            e.setCommitString(QStringLiteral("말"));
                            QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
                        };
                        if (exit != Exit::command) {
                            EXPECT_EQ(fieldText(), kept) << "the field took what was typed after the chord";
                            EXPECT_FALSE(got.shown) << "the field showed a syllable typed after the chord";
                        }
                        switch (exit) {
                        case Exit::command: {
                            EXPECT_FALSE(got.shown) << "the field showed a syllable typed after the chord";
                            EXPECT_TRUE(got.last.isEmpty()) << "the field still shows " << got.last.toStdString();
                            clock += 70;
                            finish();
                            ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard() && panel.model().text() == line; }, 2000))
                                << "capture holds " << panel.model().text().toStdString();
                            QCoreApplication::processEvents(); // the Return comes a moment after the syllable's end
                            enter();
                            // The line began in the field: seen, and filed on purpose.
                            EXPECT_EQ(inbox().size(), cards);
                            EXPECT_EQ(panel.model().failure().value_or(QString()), CapturePanel::crossedHint());
                            enter();
                            ASSERT_EQ(inbox().size(), cards + 1);
                            EXPECT_EQ(inbox().first(), line.trimmed());
                            EXPECT_EQ(fieldText(), kept);
                            panel.hide();
                            break;
                        }
                        case Exit::timeout:
                            ASSERT_TRUE(testwait::until([&] { return !panel.strayKeys()->holding(); }, 3000));
                            finish();
                            break;
                        case Exit::click:
                            QTest::mouseClick(field == memo ? memo->viewport() : search, Qt::LeftButton);
                            finish();
                            break;
                        case Exit::shortcut:
                            finish();
                            QTest::keyClick(win.windowHandle(), Qt::Key_End, Qt::ControlModifier);
                            break;
                        }
                        if (exit != Exit::command) {
                            EXPECT_EQ(fieldText(), kept + line) << "what was held came back out of order or in part";
                            type("x");
                            EXPECT_EQ(fieldText(), kept + line + u'x');
                            EXPECT_EQ(inbox().size(), cards);
                            EXPECT_FALSE(panel.inApp());
                        }
                    }();
                    panel.hide();
                    panel.strayKeys()->giveBack();
                    QCoreApplication::processEvents();
                    clock += 5000;
                }
            }
        }
    }
}

// An input method hands the keys it passes on (the chord's Alt, the space after a syllable)
// straight to the control with the keyboard, never through the window: they count as the window's
// all the same, and a key made by code that does come through the window is held once.
TEST_F(MainWindow, TheKeysAnInputMethodHandsStraightToTheFieldAreTheWindows)
{
    ASSERT_TRUE(ready());
    memo->setPlainText(QStringLiteral("memo "));
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    ASSERT_TRUE(testwait::until([&] { return memo->hasFocus(); }, 2000));
    // As the method sends them: made by it, from the keyboard's key code.
    const auto handOn = [&](QObject *to, QEvent::Type t, int key, Qt::KeyboardModifiers mods, const QString &text = {}) {
        QKeyEvent e(t, key, mods, 50, 0, 0, text);
        QCoreApplication::sendEvent(to, &e);
    };
    clock += 3000;
    QTest::keyPress(win.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    handOn(memo, QEvent::KeyPress, Qt::Key_Meta, Qt::ShiftModifier | Qt::MetaModifier);
    QTest::keyClick(win.windowHandle(), Qt::Key_Space, Qt::ShiftModifier | Qt::MetaModifier);
    clock += 40;
    QTest::keyRelease(win.windowHandle(), Qt::Key_Meta, Qt::ShiftModifier);
    QTest::keyRelease(win.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    clock += 110;
    ASSERT_TRUE(panel.strayKeys()->holding()) << "the chord's Alt handed to the memo went unseen";
    handOn(memo, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    handOn(memo, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Replayed through the window by code, as the window's own key hold does.
    handOn(win.windowHandle(), QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    handOn(win.windowHandle(), QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("memo "));
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    EXPECT_EQ(panel.model().text(), QStringLiteral(" x"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("memo "));
}

// A trace with no command after it (an Alt pressed alone): the keys held from the field go to it
// in the order typed, at the end of the wait or at once with the next key that is no typing.
TEST_F(MainWindow, KeysHeldForACommandThatNeverComesGoToTheirField)
{
    ASSERT_TRUE(ready());
    panel.strayKeys()->holdMs = 300;
    memo->setFocus();
    ASSERT_TRUE(testwait::until([&] { return memo->hasFocus(); }, 2000));
    type("ab");
    chord();
    type("cd");
    QTest::keyClick(win.windowHandle(), Qt::Key_Backspace);
    type("e");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab"));
    ASSERT_TRUE(testwait::until([&] { return memo->toPlainText() == QStringLiteral("abce"); }, 3000))
        << memo->toPlainText().toStdString();
    type("f");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcef"));

    chord();
    type("gh");
    QTest::keyClick(win.windowHandle(), Qt::Key_Left); // the person moves on in the memo
    type("i");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgih"));
    EXPECT_TRUE(inbox().isEmpty());

    // A click elsewhere in the window: the held keys land first where they were typed.
    search->clear();
    memo->moveCursor(QTextCursor::End);
    chord();
    type("x");
    QTest::mouseClick(search, Qt::LeftButton);
    type("y");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgihx"));
    EXPECT_EQ(search->text(), QStringLiteral("y"));
    memo->setFocus();

    // The line's Return before the command: the line is capture's, what follows it the memo's.
    panel.strayKeys()->holdMs = 3000;
    memo->moveCursor(QTextCursor::End);
    chord();
    type("note");
    enter();
    type("zz");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgihx"));
    panel.showInAppByKey();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgihxzz"));
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    EXPECT_EQ(panel.model().text(), QStringLiteral("note"));
    EXPECT_TRUE(inbox().isEmpty()) << "the held Return filed before the person saw the line";
    panel.hide();

    // A command later than the chord's trace reaches: the held keys are still its line.
    clock += 5000;
    memo->setFocus();
    ASSERT_TRUE(testwait::until([&] { return memo->hasFocus(); }, 2000));
    chord();
    type("late one");
    clock += 3500;
    panel.showInAppByKey();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    EXPECT_EQ(panel.model().text(), QStringLiteral("late one"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgihxzz"));
    panel.hide();

    // Capture opened another way meanwhile (its menu command): the held keys go to the memo they
    // were typed for, the keys after the opening to capture.
    clock += 5000;
    memo->setFocus();
    ASSERT_TRUE(testwait::until([&] { return memo->hasFocus(); }, 2000));
    chord();
    type("mm");
    panel.showInApp();
    ASSERT_TRUE(testwait::until([&] { return fieldHasKeyboard(); }, 2000));
    type("cc");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abcefgihxzzmm"));
    EXPECT_TRUE(testwait::until([&] { return panel.model().text() == QStringLiteral("cc"); }, 2000))
        << panel.model().text().toStdString();
}

// The floating panel, the key again at a pause in its line and its command late: the draft is
// the line before the key; what is typed after the key is never glued to it.
TEST_F(MainWindow, TheKeyAgainAtAPauseKeepsTheLineApartFromWhatFollows)
{
    panel.burst()->now = [this] { return clock; };
    for (const qint64 delay : {200, 900, 1000, 2000}) {
        SCOPED_TRACE(delay);
        panel.show();
        QWidget *p = panel.panelWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p));
        panel.sheet()->field()->setFocus();
        const auto typeHere = [&](const char *text) {
            for (const char *c = text; *c; ++c) {
                QTest::keyClick(p->windowHandle(), *c);
                clock += 70;
            }
        };
        typeHere("pause line");
        clock += 1000;
        QTest::keyPress(p->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(p->windowHandle(), Qt::Key_Alt, Qt::ShiftModifier | Qt::AltModifier);
        QTest::keyRelease(p->windowHandle(), Qt::Key_Alt, Qt::ShiftModifier);
        QTest::keyRelease(p->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
        const qint64 chordAt = clock;
        if (delay < 700) {
            clock = chordAt + delay;
            panel.hideByKey();
            EXPECT_FALSE(panel.panelVisible());
        } else {
            clock = chordAt + 700;
            typeHere("tail");
            clock = chordAt + delay;
            panel.hideByKey();
            // Typing on as the command comes: the panel takes it to its pause (GNOME's keyboard
            // reaches the program in front 150 ms after the panel goes, and keys typed in that
            // moment reach no window); then it closes.
            if (delay < 1000)
                typeHere("s1");
            clock += 1000;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.panelVisible(); }, 2000));
        }
        const QList<CaptureModel::Draft> drafts = panel.model().drafts();
        ASSERT_FALSE(drafts.isEmpty());
        QStringList texts;
        for (const CaptureModel::Draft &d : drafts)
            texts << d.text;
        EXPECT_TRUE(texts.contains(QStringLiteral("pause line"))) << texts.join(u'|').toStdString();
        for (const QString &d : texts)
            EXPECT_FALSE(d.contains(QStringLiteral("linetail"))) << "the line glued to what followed";
        if (delay >= 700) { // every key of the tail once, in a draft of its own
            EXPECT_TRUE(texts.contains(delay < 1000 ? QStringLiteral("tails1") : QStringLiteral("tail")))
                << texts.join(u'|').toStdString();
        }
        EXPECT_TRUE(inbox().isEmpty());
        for (const CaptureModel::Draft &d : drafts)
            panel.model().replaceDraft(d.text, CaptureModel::Draft{QString(), d.target, d.folder});
        clock += 5000;
    }
}

} // namespace
