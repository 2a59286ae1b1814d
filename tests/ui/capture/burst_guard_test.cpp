// The panel getting the keyboard in the middle of a line typed for another program: the guard's
// rules as a table, then the panel offscreen, where such a burst saves no card.
#include "ui/capture/BurstGuard.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"

#include "store/Store.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using namespace varno;
using namespace varno::capture;

namespace {

// One key event for the guard: d = down, u = up, m = modifier down, U = up with modifiers held,
// c = a character an input method composed, a = the panel took the keyboard. `code`, `ms`; `pass` is what a down returns (ups always pass).
struct Step {
    char what;
    quint32 code;
    qint64 ms;
    bool pass = true;
    bool breaks = false;
};

struct Case {
    const char *name;
    bool blind;
    std::vector<Step> steps;
};

TEST(BurstGuard, Rules)
{
    const quint32 q = 24, e = 26, r = 27, t = 28, o = 32, n = 57, ret = 36, spc = 65, ctl = 37;
    const quint32 syl = BurstGuard::kComposed;
    const std::vector<Case> cases = {
        {"pairs from the start are the person's", false,
         {{'a', 0, 0}, {'d', q, 10}, {'u', q, 20}, {'d', ret, 30}, {'u', ret, 40}}},
        {"an up never seen down breaks: the keys of the burst are ignored", false,
         {{'a', 0, 0}, {'u', q, 5, true, true}, {'d', e, 20, false}, {'u', e, 30}, {'d', ret, 40, false}}},
        {"the burst ends at a pause; the next keys count", false,
         {{'u', q, 5, true, true}, {'d', e, 20, false}, {'u', e, 30}, {'d', ret, 30 + 250}, {'u', ret, 300}}},
        {"a held key's repeats keep the burst going", false,
         {{'u', q, 5, true, true}, {'d', e, 100, false}, {'d', e, 300, false}, {'d', e, 500, false}}},
        {"the chord's own key going up with its modifiers held is no burst", false,
         {{'m', ctl, 0}, {'U', spc, 5}, {'d', q, 10}, {'u', q, 20}}},
        {"modifiers never break nor get ignored", false,
         {{'u', q, 5, true, true}, {'m', ctl, 10}, {'d', e, 20, false}}},
        {"brought by the desktop: a key sooner than anyone reacts is a burst's", true,
         {{'a', 0, 1000}, {'d', e, 1050, false, true}, {'u', e, 1060}, {'d', ret, 1080, false}, {'u', ret, 1090},
          {'d', q, 1400}}},
        {"brought by the desktop: a key after a human pause is the person's", true,
         {{'a', 0, 1000}, {'d', e, 1000 + 120}, {'u', e, 1200}}},
        {"held by the X key, keys right after the opening are the panel's", false,
         {{'a', 0, 1000}, {'d', e, 1001}, {'u', e, 1002}, {'d', ret, 1003}}},
        {"after a pause, keys at a hand's pace are the person's", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'d', n, 1300}, {'u', n, 1315}, {'d', o, 1360}, {'u', o, 1375},
          {'d', ret, 1420}, {'u', ret, 1435}}},
        // The desktop, busy showing the panel, held the hand's keys back and handed them on at one
        // time: the gap before them is no pause.
        {"a pause ending in keys handed on together: the burst goes on", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'d', n, 1272}, {'u', n, 1272}, {'d', o, 1272, false, true},
          {'u', o, 1272}, {'d', t, 1272, false}, {'u', t, 1272}, {'d', ret, 1330, false}}},
        {"the held keys handed on in two lots", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'d', n, 1272}, {'u', n, 1272}, {'d', o, 1306}, {'u', o, 1306},
          {'d', t, 1306, false, true}, {'u', t, 1306}, {'d', ret, 1360, false}}},
        {"keys together long after the pause are no sign", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'d', n, 1300}, {'u', n, 1315}, {'d', r, 1600}, {'d', e, 1605},
          {'u', r, 1610}, {'u', e, 1615}, {'d', ret, 1700}}},
        // The first keys since the opening, held back and handed on at one time 167 ms after it:
        // three of them took a hand at least 60 ms, so the first went down within 120 ms.
        {"keys held back from the opening: the first was sooner than their times say", true,
         {{'a', 0, 1000}, {'d', n, 1167}, {'u', n, 1167}, {'d', o, 1167}, {'u', o, 1167}, {'d', t, 1167, false, true},
          {'u', t, 1167}, {'d', ret, 1230, false}}},
        {"a line begun after a human pause, held back and handed on together, is the person's", true,
         {{'a', 0, 1000}, {'d', n, 1300}, {'u', n, 1300}, {'d', o, 1300}, {'d', t, 1300}, {'d', e, 1300},
          {'u', o, 1300}, {'u', t, 1300}, {'u', e, 1300}, {'d', ret, 1330}}},
        {"held by the X key, keys together right after the opening are the panel's", false,
         {{'a', 0, 1000}, {'d', n, 1100}, {'d', o, 1100}, {'d', t, 1100}, {'d', ret, 1100}}},
        // 150 ms a key, the chord pressed in the middle of a word: its next key reached the panel
        // 159 ms after the opening, within a beat and a half of that hand's pace.
        {"a slow typist's chord mid-word: the next key a beat after the opening goes on the word", true,
         {{'a', 0, 1000}, {'d', n, 1159}, {'u', n, 1230}, {'d', o, 1309, false, true}, {'u', o, 1380},
          {'d', t, 1459, false}, {'u', t, 1530}, {'d', ret, 1609, false}}},
        // Keys tapped as a virtual keyboard does, each up at once: the first gap, as long as a
        // quick hand's pause, still gives the pace.
        {"250 ms a key tapped, the chord mid-word: the next key goes on the word", true,
         {{'a', 0, 1000}, {'d', n, 1240}, {'u', n, 1241}, {'d', o, 1490, false, true}, {'u', o, 1491},
          {'d', t, 1740, false}, {'u', t, 1741}, {'d', ret, 1990, false}}},
        // GNOME, the panel activated as a line typed at 70 ms a key goes on: three keys held back
        // and handed on together 198 ms after the activation, then the hand's own pace. At that
        // pace the first of them went down about 60 ms after it.
        {"keys held back from the opening, counted back by the hand's pace: a line under way", true,
         {{'a', 0, 1000}, {'d', n, 1198}, {'u', n, 1198}, {'d', o, 1198}, {'u', o, 1198}, {'d', t, 1198},
          {'u', t, 1198}, {'d', e, 1210}, {'u', e, 1236}, {'d', r, 1283, false, true}, {'u', r, 1295},
          {'d', ret, 1351, false}}},
        {"held back and handed on together at a look's distance: the person's line", true,
         {{'a', 0, 1000}, {'d', n, 1380}, {'u', n, 1380}, {'d', o, 1380}, {'u', o, 1380}, {'d', t, 1380},
          {'u', t, 1380}, {'d', e, 1392}, {'u', e, 1418}, {'d', r, 1463}, {'u', r, 1475}, {'d', ret, 1531}}},
        // KDE, stopped as it was asked to map the panel, handed on the keys typed after it ran
        // again faster than the hand (32 and 41 ms apart, then 70): counted back by the hand's
        // pace, the first of them went down within 120 ms of the activation.
        {"keys handed on faster than the hand typed them: a line under way", true,
         {{'a', 0, 1000}, {'d', n, 1134}, {'u', n, 1134}, {'d', o, 1166}, {'u', o, 1166}, {'d', t, 1207},
          {'u', t, 1230}, {'d', e, 1284}, {'u', e, 1292}, {'d', r, 1356, false, true}, {'u', r, 1362},
          {'d', ret, 1429, false}}},
        // KDE's first showing in a session: the keys of a line typed on at 70 ms a key, the first
        // two 9 ms apart 165 ms after the activation, then late at gaps that look like a hand's
        // as KWin catches up. By the hand's pace the first went down within 110 ms of it.
        {"keys handed on together, then late at a hand's gaps: a line under way", true,
         {{'a', 0, 1000}, {'d', n, 1165}, {'u', n, 1165}, {'d', o, 1174}, {'u', o, 1175}, {'d', t, 1241, false, true},
          {'u', t, 1241}, {'d', e, 1279, false}, {'u', e, 1279}, {'d', r, 1329, false}, {'u', r, 1346},
          {'d', q, 1401, false}, {'u', q, 1416}, {'d', ret, 1477, false}}},
        // The same at 30 ms a key: clumps of two and three, 200 ms behind the hand throughout.
        {"keys handed on in clumps from the opening: a line under way", true,
         {{'a', 0, 1000}, {'d', n, 1204}, {'u', n, 1204}, {'d', o, 1204}, {'u', o, 1204}, {'d', t, 1278},
          {'u', t, 1278}, {'d', e, 1341, false, true}, {'u', e, 1341}, {'d', r, 1341, false}, {'u', r, 1341},
          {'d', q, 1355, false}, {'u', q, 1355}, {'d', ret, 1447, false}}},
        {"a line begun after a look at the panel, at a hand's uneven pace, is the person's", true,
         {{'a', 0, 1000}, {'d', n, 1160}, {'u', n, 1175}, {'d', o, 1245}, {'u', o, 1260}, {'d', t, 1290},
          {'u', t, 1305}, {'d', e, 1370}, {'u', e, 1385}, {'d', r, 1430}, {'u', r, 1445}, {'d', ret, 1500}}},
        {"a slow typist's line begun after a look at the panel is the person's", true,
         {{'a', 0, 1000}, {'d', n, 1400}, {'u', n, 1480}, {'d', o, 1650}, {'u', o, 1730}, {'d', ret, 1900}}},
        {"250 ms a key: the gaps of a burst are no pause, a longer one is", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'d', e, 1180, false}, {'u', e, 1190}, {'d', r, 1430, false},
          {'u', r, 1440}, {'d', ret, 1680, false}, {'u', ret, 1690}, {'d', t, 2400}}},
        {"characters an input method composed share a key's time: no sign", true,
         {{'a', 0, 1000}, {'u', q, 1012, true, true}, {'c', syl, 1300}, {'c', syl, 1300}, {'d', ret, 1360}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BurstGuard g;
        g.arm(c.blind);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &s = c.steps[i];
            bool breaks = false;
            switch (s.what) {
            case 'a': g.opened(s.ms); break;
            case 'd': EXPECT_EQ(g.press(s.code, false, i > 0 && c.steps[i - 1].code == s.code && c.steps[i - 1].what == 'd', s.ms, &breaks), s.pass); break;
            case 'm': EXPECT_TRUE(g.press(s.code, true, false, s.ms, &breaks)); break;
            case 'c': EXPECT_EQ(g.press(s.code, false, false, s.ms, &breaks), s.pass); break;
            case 'u': breaks = g.release(s.code, false, false, false, s.ms); break;
            case 'U': breaks = g.release(s.code, false, false, true, s.ms); break;
            }
            EXPECT_EQ(breaks, s.breaks);
        }
    }
}

TEST(BurstGuard, AnInputMethodsOwnUpsBreakNothing)
{
    // ibus takes a Hangul key's down and lets its up through: after composing, an up alone is no sign.
    BurstGuard g;
    g.arm(false);
    g.composed();
    EXPECT_FALSE(g.release(44, false, false, false, 10));
    bool breaks = false;
    EXPECT_TRUE(g.press(45, false, false, 20, &breaks));
    EXPECT_FALSE(breaks);
}

struct BurstPanel : ::testing::Test {
    BurstPanel() : store(opts()), panel(store)
    {
        panel.build();
        panel.burst()->now = [this] { return clock; };
    }
    Store::Options opts()
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        return o;
    }
    // A key as the X server reports it: with its scan code.
    void key(QEvent::Type type, int k, quint32 code, const QString &text = {})
    {
        QKeyEvent ev(type, k, Qt::NoModifier, code, 0, 0, text);
        QApplication::sendEvent(panel.sheet()->field(), &ev);
    }
    void click(int k, quint32 code, const QString &text = {})
    {
        key(QEvent::KeyPress, k, code, text);
        clock += 5;
        key(QEvent::KeyRelease, k, code, text);
        clock += 5;
    }
    QTemporaryDir dir;
    Store store;
    CapturePanel panel;
    qint64 clock = 10000;
};

// "quick note" + Return typed over another program; the panel got the keyboard as the "t" went
// up: "e" and Return are that line's. The "e" stays in the field for the person to see, the
// Return files nothing; after a pause the panel is the person's, and Return files what it shows.
TEST_F(BurstPanel, TheEndOfALineMeantForAnotherProgramStaysButFilesNoCard)
{
    panel.show();
    ASSERT_TRUE(panel.panelVisible());
    panel.sheet()->field()->setFocus();
    key(QEvent::KeyRelease, Qt::Key_T, 28, QStringLiteral("t"));
    click(Qt::Key_E, 26, QStringLiteral("e"));
    click(Qt::Key_Return, 36, QStringLiteral("\r"));
    EXPECT_TRUE(store.s().inbox.isEmpty()) << "a fragment was saved";
    EXPECT_EQ(panel.model().text(), QStringLiteral("e")) << "a key of the burst left no trace";
    EXPECT_TRUE(panel.panelVisible());

    clock += 400;
    click(Qt::Key_O, 32, QStringLiteral("o"));
    click(Qt::Key_K, 45, QStringLiteral("k"));
    click(Qt::Key_Return, 36, QStringLiteral("\r"));
    ASSERT_EQ(store.s().inbox.size(), 1);
    EXPECT_EQ(store.s().inbox.first().text, QStringLiteral("eok"));
}

// A line left from the last showing is offered, not put back in the field: a burst lands in the
// empty field, files nothing, and the older line stays offered as it was.
TEST_F(BurstPanel, AKeptLineStaysUnderABurst)
{
    panel.show();
    panel.sheet()->field()->setFocus();
    click(Qt::Key_A, 38, QStringLiteral("a"));
    panel.hide();
    panel.show();
    panel.sheet()->field()->setFocus();
    ASSERT_EQ(panel.model().text(), QString());
    key(QEvent::KeyRelease, Qt::Key_C, 54, QStringLiteral("c"));
    click(Qt::Key_B, 56, QStringLiteral("b"));
    click(Qt::Key_Return, 36, QStringLiteral("\r"));
    EXPECT_EQ(panel.model().text(), QStringLiteral("b"));
    ASSERT_EQ(panel.model().drafts().size(), 1);
    EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("a"));
    EXPECT_TRUE(store.s().inbox.isEmpty());
}

// Where the desktop brings the key (blind): when the typing starts against the panel's
// activation, in letters and in composed Hangul. Typing under way at the activation files
// nothing and stays in the field; a line begun after a human pause is filed whole.
TEST_F(BurstPanel, TypingAgainstTheActivation)
{
    struct Row {
        const char *name;
        qint64 startMs; // the first key, from the activation
        bool hangul;
        bool filed;
    };
    const Row rows[] = {
        {"letters under way", 20, false, false},
        {"letters after a pause", 150, false, true},
        {"letters well after", 400, false, true},
        {"Hangul under way", 20, true, false},
        {"Hangul after a pause", 150, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const qsizetype before = store.s().inbox.size();
        panel.model().setText(QString());
        panel.show();
        panel.burst()->guard.arm(true);
        panel.sheet()->field()->setFocus();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(panel.panelWindow(), &activate);
        clock += r.startMs;
        QString typed;
        if (r.hangul) {
            // What the input method hands the field: two syllables, each composed then committed.
            for (const QString &syllable : {QStringLiteral("한"), QStringLiteral("글")}) {
                QInputMethodEvent pre(syllable, {});
                QApplication::sendEvent(panel.sheet()->field(), &pre);
                clock += 60;
                QInputMethodEvent commit;
                commit.setCommitString(syllable);
                QApplication::sendEvent(panel.sheet()->field(), &commit);
                QCoreApplication::processEvents(); // the field settles the commit a turn later
                clock += 60;
                typed += syllable;
            }
            clock += 100; // Return after the last syllable, within the burst's pace
        } else {
            const QString line = QStringLiteral("note");
            const quint32 codes[] = {57, 32, 28, 26};
            for (int i = 0; i < line.size(); ++i) {
                click(Qt::Key_A + (line[i].unicode() - 'a'), codes[i], line.mid(i, 1));
                clock += 50;
            }
            typed = line;
        }
        click(Qt::Key_Return, 36, QStringLiteral("\r"));
        if (r.filed) {
            ASSERT_EQ(store.s().inbox.size(), before + 1);
            EXPECT_EQ(store.s().inbox.first().text, typed);
        } else {
            EXPECT_EQ(store.s().inbox.size(), before) << "a line typed before the panel was active was filed";
            EXPECT_EQ(panel.model().text(), typed) << "the refused line is not in the field";
        }
        panel.dismiss();
        clock += 1000;
    }
}

// Under an input method the text of a key may come after its up (ibus answers late), and the
// panel's first syllable before the up of a key typed in another program: an up whose down the
// display server brought to the panel breaks nothing, one it never brought does, composing or not.
TEST_F(BurstPanel, AnUpWhoseDownTheServerBroughtHereIsNoBurst)
{
    struct Row {
        const char *name;
        bool composedFirst;
        quint32 code;
        bool breaks;
    };
    const Row rows[] = {
        {"the input method's late up", false, 42, false},
        {"the input method's late up, after its syllable", true, 42, false},
        {"a key gone down in another program", false, 45, true},
        {"a key gone down in another program, after a syllable composed here", true, 45, true},
    };
    const QSet<quint32> downHere{42};
    panel.burst()->wentDownHere = [&](quint32 code) { return downHere.contains(code); };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        panel.model().setText(QString());
        panel.show();
        panel.sheet()->field()->setFocus();
        if (r.composedFirst) {
            QInputMethodEvent pre(QStringLiteral("하"), {});
            QApplication::sendEvent(panel.sheet()->field(), &pre);
        }
        clock += 60;
        key(QEvent::KeyRelease, Qt::Key_G, r.code, QStringLiteral("g"));
        EXPECT_EQ(panel.burst()->guard.broken(), r.breaks);
        panel.dismiss();
        clock += 1000;
    }
}

// An input method hands back the first syllable late, when later keys are already down: the
// syllable is measured from the first key the server brought to the panel, not the last one.
TEST_F(BurstPanel, AFirstSyllableCountsFromItsOwnKey)
{
    struct Row {
        const char *name;
        qint64 firstMs; // the syllable's key, from the activation
        bool broken;
    };
    const Row rows[] = {
        {"its key right at the activation, handed back two keys on", 50, true},
        {"its key after a human pause", 200, false},
    };
    BurstFilter *f = panel.burst();
    qint64 first = 0, last = 0;
    f->firstKeyTime = [&] { return first; };
    f->lastKeyTime = [&] { return last; };
    f->serverClock = true;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        panel.model().setText(QString());
        panel.show();
        panel.sheet()->field()->setFocus();
        f->guard.arm(true);
        f->activated(50000);
        first = 50000 + r.firstMs;
        last = first + 150;
        QInputMethodEvent pre(QStringLiteral("하"), {});
        QApplication::sendEvent(panel.sheet()->field(), &pre);
        EXPECT_EQ(f->guard.broken(), r.broken);
        panel.dismiss();
    }
}

// Under an input method the field never sees the keys go down, only what was composed: whether
// the server brought the keys at one time after the pause that ended a burst decides instead.
TEST_F(BurstPanel, ComposedAfterAPauseTheKeysOfAHoldStayABurst)
{
    struct Row {
        const char *name;
        bool together;
        bool filed;
    };
    const Row rows[] = {
        {"keys handed on together after the gap", true, false},
        {"keys at a hand's pace after the pause", false, true},
    };
    BurstFilter *f = panel.burst();
    qint64 last = 0;
    bool together = false;
    f->serverClock = true;
    f->lastKeyTime = [&] { return last; };
    f->keysTogether = [&] { return together; };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const qsizetype before = store.s().inbox.size();
        panel.model().setText(QString());
        panel.show();
        panel.sheet()->field()->setFocus();
        f->guard.arm(true);
        f->activated(50000);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, 24, 0, 0, QStringLiteral("q"));
        up.setTimestamp(50012);
        QApplication::sendEvent(panel.sheet()->field(), &up);
        ASSERT_TRUE(f->guard.broken());
        last = 50272;
        together = r.together;
        for (const QString &syllable : {QStringLiteral("메"), QStringLiteral("모")}) {
            QInputMethodEvent pre(syllable, {});
            QApplication::sendEvent(panel.sheet()->field(), &pre);
            QInputMethodEvent commit;
            commit.setCommitString(syllable);
            QApplication::sendEvent(panel.sheet()->field(), &commit);
            QCoreApplication::processEvents();
        }
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0, QStringLiteral("\r"));
        ret.setTimestamp(50330);
        QApplication::sendEvent(panel.sheet()->field(), &ret);
        EXPECT_EQ(store.s().inbox.size(), before + (r.filed ? 1 : 0));
        if (!r.filed) {
            EXPECT_EQ(panel.model().text(), QStringLiteral("메모"));
        }
        panel.dismiss();
    }
}

// The times come from the display server when there is one: a UI thread that reads the
// activation late moves no key nearer to it, and keys the server stamped right at the activation
// stay a burst however late they are read.
TEST_F(BurstPanel, TheServersClockDecides)
{
    BurstFilter *f = panel.burst();
    auto stamped = [&](QEvent::Type type, int k, quint32 code, const QString &text, qint64 serverMs) {
        QKeyEvent ev(type, k, Qt::NoModifier, code, 0, 0, text);
        ev.setTimestamp(quint64(serverMs));
        QApplication::sendEvent(panel.sheet()->field(), &ev);
    };
    auto line = [&](const QString &text, qint64 fromMs) {
        for (int i = 0; i < text.size(); ++i) {
            stamped(QEvent::KeyPress, Qt::Key_A + (text[i].unicode() - 'a'), 30 + i, text.mid(i, 1), fromMs + 60 * i);
            stamped(QEvent::KeyRelease, Qt::Key_A + (text[i].unicode() - 'a'), 30 + i, text.mid(i, 1), fromMs + 60 * i + 20);
        }
        const qint64 end = fromMs + 60 * text.size();
        stamped(QEvent::KeyPress, Qt::Key_Return, 36, QStringLiteral("\r"), end);
        stamped(QEvent::KeyRelease, Qt::Key_Return, 36, QStringLiteral("\r"), end + 20);
    };
    panel.show();
    panel.sheet()->field()->setFocus();
    f->serverClock = true;
    f->guard.arm(true);
    f->activated(50000);
    // The toolkit hears of the activation a second late, just before the keys: no matter.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(panel.panelWindow(), &activate);
    line(QStringLiteral("ok"), 50000 + 160);
    ASSERT_EQ(store.s().inbox.size(), 1);
    EXPECT_EQ(store.s().inbox.first().text, QStringLiteral("ok"));

    panel.hide();
    panel.show();
    panel.sheet()->field()->setFocus();
    f->guard.arm(true);
    f->activated(90000);
    clock += 5000; // read long after, by the toolkit's clock
    line(QStringLiteral("te"), 90000 + 30);
    EXPECT_EQ(store.s().inbox.size(), 1) << "keys stamped at the activation filed a card";
    EXPECT_EQ(panel.model().text(), QStringLiteral("te"));

    // The desktop, busy showing the panel, held the rest of the line back and handed its keys on
    // at one time: a gap in the times that no hand made, and the line's Return files nothing.
    panel.dismiss();
    panel.show();
    panel.sheet()->field()->setFocus();
    f->guard.arm(true);
    f->activated(130000);
    stamped(QEvent::KeyRelease, Qt::Key_Q, 24, QStringLiteral("q"), 130000 + 12);
    const QString held = QStringLiteral("note");
    for (int i = 0; i < held.size(); ++i) {
        const int k = Qt::Key_A + (held[i].unicode() - 'a');
        stamped(QEvent::KeyPress, k, 40 + i, held.mid(i, 1), 130000 + 272);
        stamped(QEvent::KeyRelease, k, 40 + i, held.mid(i, 1), 130000 + 272);
    }
    line(QStringLiteral("row"), 130000 + 330);
    EXPECT_EQ(store.s().inbox.size(), 1) << "the end of a line held back by the desktop filed a card";
    EXPECT_EQ(panel.model().text(), QStringLiteral("noterow"));
}

// KWin handing on the first two keys of a line typed for the panel together (0–31 ms apart),
// 150–225 ms after its activation: the guard may take the line for the end of one begun in
// another program. Then the line stays in the field, the panel says why Return waits, a second
// Return files it, and Escape keeps it as a draft: no line is lost on a guess.
TEST_F(BurstPanel, KeysHandedOnTogetherAtTheOpeningLoseNoLine)
{
    BurstFilter *f = panel.burst();
    f->serverClock = true;
    auto stamped = [&](QEvent::Type type, int k, quint32 code, const QString &text, qint64 serverMs) {
        QKeyEvent ev(type, k, Qt::NoModifier, code, 0, 0, text);
        ev.setTimestamp(quint64(serverMs));
        QApplication::sendEvent(panel.sheet()->field(), &ev);
    };
    auto tap = [&](int k, quint32 code, const QString &text, qint64 ms) {
        stamped(QEvent::KeyPress, k, code, text, ms);
        stamped(QEvent::KeyRelease, k, code, text, ms + 30);
    };
    qint64 t = 200000;
    int n = 0, held = 0;
    for (const qint64 gap : {0, 14, 28, 31}) {
        for (const qint64 start : {150, 190, 225}) {
            for (const bool escape : {false, true}) {
                const QString line = QStringLiteral("quick note %1").arg(++n);
                SCOPED_TRACE(QStringLiteral("%1 ms apart, %2 ms after the activation, %3")
                                 .arg(gap).arg(start).arg(escape ? QStringLiteral("Escape") : QStringLiteral("Return again"))
                                 .toStdString());
                const qsizetype before = store.s().inbox.size();
                panel.show();
                panel.sheet()->field()->setFocus();
                f->guard.arm(true);
                f->activated(t);
                qint64 ms = t + start;
                for (int i = 0; i < line.size(); ++i) {
                    const QChar c = line[i];
                    const int k = c == u' ' ? Qt::Key_Space : c.isDigit() ? Qt::Key_0 + (c.unicode() - '0')
                                                                          : Qt::Key_A + (c.unicode() - 'a');
                    tap(k, quint32(20 + i), line.mid(i, 1), ms);
                    ms += i == 0 ? gap : 70;
                }
                tap(Qt::Key_Return, 36, QStringLiteral("\r"), ms);
                if (store.s().inbox.size() == before + 1) {
                    EXPECT_EQ(store.s().inbox.first().text, line);
                    EXPECT_FALSE(panel.model().failure().has_value());
                } else {
                    ++held;
                    ASSERT_EQ(store.s().inbox.size(), before);
                    EXPECT_EQ(panel.model().text(), line) << "the held line left the field";
                    ASSERT_TRUE(panel.model().failure().has_value()) << "Return filed nothing and nothing said why";
                    EXPECT_EQ(*panel.model().failure(), CapturePanel::waitHint());
                    if (escape) {
                        panel.dismiss();
                        EXPECT_EQ(store.s().inbox.size(), before);
                        ASSERT_FALSE(panel.model().drafts().isEmpty()) << "Escape dropped a line the guard held";
                        EXPECT_EQ(panel.model().drafts().first().text, line);
                    } else {
                        tap(Qt::Key_Return, 36, QStringLiteral("\r"), ms + 700);
                        ASSERT_EQ(store.s().inbox.size(), before + 1) << "the second Return filed nothing";
                        EXPECT_EQ(store.s().inbox.first().text, line);
                        EXPECT_FALSE(panel.model().failure().has_value()) << "the hint outlived the filing";
                    }
                }
                panel.hide();
                t += 10000;
            }
        }
    }
    std::printf("[burst] %d of %d lines handed on together were held for a second Return\n", held, n);
}

// The key again while the typing into the panel goes on, where the desktop moves the keyboard
// (and loses the keys typed meanwhile): the panel takes the typing on until its pause and keeps
// it all as the draft; a Return in it files nothing and closes the panel. With the typing paused,
// the key closes it at once.
TEST_F(BurstPanel, TheKeyAgainMidLineKeepsTheTypingOnInTheDraft)
{
    panel.desktopBringsKey = true;
    panel.show();
    panel.sheet()->field()->setFocus();
    const auto type = [&](const QString &text) {
        for (const QChar c : text) {
            const int k = c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a');
            click(k, quint32(20 + (c.unicode() % 40)), QString(c));
            clock += 90;
        }
    };
    type(QStringLiteral("mid l"));
    panel.hideByKey();
    EXPECT_TRUE(panel.panelVisible()) << "closed in the middle of the typing";
    type(QStringLiteral("ine on"));
    click(Qt::Key_Return, 36, QStringLiteral("\r"));
    EXPECT_TRUE(store.s().inbox.isEmpty()) << "the Return typed on after the key filed the line";
    EXPECT_FALSE(panel.panelVisible());
    ASSERT_FALSE(panel.model().drafts().isEmpty());
    EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("mid line on"));

    panel.show();
    panel.sheet()->field()->setFocus();
    type(QStringLiteral("paused"));
    panel.hideByKey();
    EXPECT_TRUE(panel.panelVisible());
    clock += 400; // the hand paused: the pending closing happens
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.panelVisible(); }, 2000));
    EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("paused"));

    panel.show();
    panel.sheet()->field()->setFocus();
    type(QStringLiteral("idle"));
    clock += 1000;
    panel.hideByKey();
    EXPECT_FALSE(panel.panelVisible()) << "the key again with the typing paused did not close the panel";
    EXPECT_EQ(panel.model().drafts().first().text, QStringLiteral("idle"));
}

} // namespace
