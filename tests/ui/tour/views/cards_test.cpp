// Each card offscreen: texts shown, callbacks once per click, names as plain one-line text.
#include "ui/text/RuledField.h"
#include "ui/ShownTexts.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/JoinCards.h"
#include "ui/tour/views/KeysArt.h"
#include "ui/tour/views/TourKit.h"
#include "ui/tour/views/WelcomeCard.h"
#include "ui/support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace varno::tourviews;

namespace {
// Builds the cards and pills directly, with no tour controller behind them, and drives them with
// synthesised mouse and key events. Results come back two ways: through counters and lists that
// the callbacks capture by reference, and through the texts a card currently shows. The counters
// are declared before the widgets that use them, so they outlive every callback. Names, toast
// lines and flight frames are also checked as plain function results, without a widget.
QStringList texts(QWidget *w)
{
    return testui::shownTexts(w);
}
bool shows(QWidget *w, const QString &s) { return texts(w).contains(s); }

// The quiet and text buttons by their accessible name.
QWidget *byName(QWidget *w, const QString &name)
{
    // isVisibleTo asks whether the child would show if the card did, so a button the card has
    // hidden is skipped even though it still exists. The first match wins.
    for (auto *c : w->findChildren<QWidget *>())
        if (c->accessibleName() == name && c->isVisibleTo(w))
            return c;
    return nullptr;
}
void click(QWidget *w)
{
    // ASSERT_TRUE leaves only this helper, not the calling test. It keeps mouseClick from getting
    // a null widget; the caller runs on and its counters then fail too.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}
} // namespace

TEST(WelcomeCard, ButtonsCodeEntryAndError)
{
    int starts = 0, skips = 0;
    QStringList codes;
    QList<bool> entry;
    // The callbacks are, in order: start, skip, submit a code, and code entry opened or closed.
    WelcomeCard card("안녕하세요", "30초면 돼요", "30초 둘러보기", true,
                     {[&] { ++starts; }, [&] { ++skips; }, [&](const QString &c) { codes << c; },
                      [&](bool on) { entry << on; }});
    card.show();
    EXPECT_EQ(card.width(), 440);
    EXPECT_TRUE(shows(&card, "안녕하세요"));
    EXPECT_TRUE(shows(&card, "30초면 돼요"));
    auto *start = card.findChild<InkButton *>();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->labelText(), "30초 둘러보기");
    click(start);
    click(byName(&card, "건너뛰기"));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(skips, 1);

    // The error flag alone shows nothing until the entry opens.
    card.setCodeError(true);
    EXPECT_FALSE(shows(&card, "코드를 다시 확인해 주세요."));
    click(byName(&card, "초대 코드로 참여"));
    EXPECT_TRUE(card.codeEntry());
    // One click gives one notification; a second true here would mean the card reported its own
    // change twice.
    EXPECT_EQ(entry, QList<bool>{true});
    EXPECT_EQ(byName(&card, "초대 코드로 참여"), nullptr);
    EXPECT_TRUE(shows(&card, "코드를 다시 확인해 주세요."));

    // Return in the field submits exactly what was typed and does not start the tour.
    typeText(card.codeField(), " abc ");
    QTest::keyClick(card.codeField(), Qt::Key_Return);
    click(byName(&card, "참여"));
    // Two entries because Return and the join button each submit once. The blanks survive, so the
    // card itself does no trimming.
    EXPECT_EQ(codes, (QStringList{" abc ", " abc "}));
    EXPECT_EQ(starts, 1);

    // Escape closes at once; reopening keeps the text.
    QTest::keyClick(card.codeField(), Qt::Key_Escape);
    EXPECT_FALSE(card.codeEntry());
    EXPECT_EQ(entry, (QList<bool>{true, false}));
    click(byName(&card, "초대 코드로 참여"));
    EXPECT_EQ(card.code(), " abc ");
}

TEST(WelcomeCard, CreatorTourHasNoCodeEntry)
{
    WelcomeCard card("t", "b", "시작", false, {});
    card.show();
    EXPECT_EQ(byName(&card, "초대 코드로 참여"), nullptr);
    EXPECT_TRUE(byName(&card, "건너뛰기"));
    // The fourth constructor argument rules out code entry for good: asking for it later is
    // ignored, not only the button left out.
    card.setCodeEntry(true);
    EXPECT_FALSE(card.codeEntry());
}

TEST(CoachCard, PartsFollowTheContent)
{
    int actions = 0, sheets = 0, skips = 0;
    CoachCard::Callbacks cb{[&] { ++actions; }, [&] { ++sheets; }, [&] { ++skips; }};

    // The fourth field is what brings the key picture: it is false here, and the last card below
    // has it with the third field false.
    CoachCard bare({"제목만", "", false, false, std::nullopt, 420, QString("건너뛰기")}, {3, 0}, cb);
    bare.show();
    EXPECT_EQ(bare.width(), 420);
    // An exact list: an empty body must add no blank label, and the skip button's own label does
    // not count among the texts.
    EXPECT_EQ(texts(&bare), QStringList{"제목만"});
    EXPECT_EQ(bare.keysArt(), nullptr);
    EXPECT_EQ(bare.findChild<OrangeButton *>(), nullptr);

    CoachCard keys({"option + space를 눌러 보세요", "몸", true, true, QString("다음"), 420, QString("나중에")}, {3, 1}, cb);
    keys.show();
    ASSERT_TRUE(keys.keysArt());
    click(keys.keysArt());
    click(byName(&keys, "나중에"));
    click(keys.findChild<OrangeButton *>());
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(actions, 1);
    // This desktop's words, with the particle that agrees with them.
    const QString joined = texts(&keys).join('\n');
    EXPECT_FALSE(joined.contains("option")) << joined.toStdString();
    EXPECT_TRUE(joined.contains("Alt")) << joined.toStdString();
    // The hint follows the chord set through setDesktopCaptureChord, which is process-wide. A test
    // that sets one has to clear it again, as LightsTheChordTheDesktopGave does, or the Alt checks
    // here fail when both share a process.
    EXPECT_TRUE(CoachCard::keysHint().startsWith("Alt")) << CoachCard::keysHint().toStdString();

    // Without callbacks nothing happens and nothing crashes.
    CoachCard quiet({"t", "", false, true, std::nullopt, 420, QString("s")}, {1, 0}, {});
    quiet.show();
    click(quiet.keysArt());
    click(byName(&quiet, "s"));
}

TEST(CoachPill, SizesAndButton)
{
    int hits = 0;
    CoachPill one("한 줄", "", std::nullopt, 260, false, [&] { ++hits; });
    one.show();
    one.adjustSize();
    EXPECT_EQ(one.width(), 260);
    EXPECT_GE(one.height(), 40);

    CoachPill withBtn("팁", "설명", QString("다음"), 300, false, [&] { ++hits; });
    withBtn.show();
    withBtn.adjustSize();
    EXPECT_GE(withBtn.height(), 44);
    auto *b = withBtn.findChild<OrangeButton *>();
    ASSERT_TRUE(b);
    // The point is inside the button's rectangle but outside its round shape, so the hit test has
    // to follow the shape and not the rectangle.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(1, 1)); // transparent corner of the capsule
    EXPECT_EQ(hits, 0);
    click(b);
    EXPECT_EQ(hits, 1);

    // With the flag before the callback set, 100 is no longer the fixed width: the pill grows
    // until the title fits on one line.
    CoachPill fit("아주 아주 긴 한 줄 제목이 줄바꿈 없이", "", QString("다음"), 100, true, {});
    fit.show();
    fit.adjustSize();
    EXPECT_GT(fit.width(), 100);
}

TEST(JoinToast, ParticleAndPlainNames)
{
    struct Case {
        QString mate, line;
    };
    // The particle depends on a final consonant in the last syllable. In Unicode, 결 is 176 past
    // the first syllable and 176 % 28 = 8, so it has one and takes 이; 다 is 1764 past it, 1764 % 28
    // = 0, and takes 가. Names not ending in Hangul, and the empty name, take 가.
    for (const Case &c : {Case{"한결", "한결이 T에 들어왔어요"}, Case{"바다", "바다가 T에 들어왔어요"},
                          Case{"Sam", "Sam가 T에 들어왔어요"}, Case{"7", "7가 T에 들어왔어요"},
                          Case{"", "가 T에 들어왔어요"},
                          // Hostile: line breaks flattened, bidi overrides dropped.
                          Case{QString("한\u202E결\n"), "한결이 T에 들어왔어요"}})
        EXPECT_EQ(toastLine(c.mate, "T"), c.line) << c.mate.toStdString();
    EXPECT_EQ(toastLine("바다", ""), "바다가 에 들어왔어요");

    JoinToastView toast(QString("<b>x</b>"), "팀");
    toast.show();
    EXPECT_EQ(toast.width(), 300);
    // QLabel guesses the format by default and would render the tags in the name as bold, so plain
    // text has to be set explicitly.
    for (auto *l : toast.findChildren<QLabel *>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shows(&toast, "이제 서로 지금 하는 일이 보여요"));
    EXPECT_TRUE(shows(&toast, "<b>x</b>가 팀에 들어왔어요"));
    // A long name is cut to one line, never wrapped past the card.
    JoinToastView longName(QString(80, QChar(u'가')), "팀");
    for (auto *l : longName.findChildren<QLabel *>())
        EXPECT_FALSE(l->wordWrap());
}

TEST(JoinedCard, TextsAndCallbacks)
{
    int skips = 0, tours = 0;
    JoinedCard card("디자인", "둘러볼까요?", "30초면 돼요", [&] { ++skips; }, [&] { ++tours; });
    card.show();
    EXPECT_EQ(card.width(), 380);
    EXPECT_TRUE(shows(&card, "디자인에 참여했어요"));
    click(byName(&card, "건너뛰기"));
    click(card.findChild<InkButton *>());
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(tours, 1);

    JoinedCard empty("", "t", "b", {}, {});
    // This card is never shown, yet its texts are read. An empty team name leaves the particle
    // standing alone.
    EXPECT_TRUE(texts(&empty).contains("에 참여했어요"));
}

TEST(FlyAway, StraightLineShrinkAndFade)
{
    const QPointF origin(100, 300);
    const QSizeF size(440, 200);
    const QPointF target(1200, 10);
    const FlyFrame f0 = flyFrame(0, origin, size, target);
    // The origin is the card's top-left corner, while frames carry the centre: 100 + 440 / 2 = 320
    // and 300 + 200 / 2 = 400.
    EXPECT_EQ(f0.center, QPointF(320, 400));
    EXPECT_DOUBLE_EQ(f0.scale, 1);
    EXPECT_DOUBLE_EQ(f0.opacity, 1);
    const FlyFrame mid = flyFrame(0.3, origin, size, target);
    // On the line between the two centres.
    const QPointF d = target - f0.center, m = mid.center - f0.center;
    // The cross product of the two vectors is zero only when they are parallel, so this checks the
    // direction without fixing how far along the card is.
    EXPECT_NEAR(d.x() * m.y() - d.y() * m.x(), 0, 1e-6);
    const FlyFrame end = flyFrame(0.62, origin, size, target);
    EXPECT_NEAR(end.center.x(), target.x(), 1e-6);
    EXPECT_NEAR(end.scale, 0.03, 1e-9);
    EXPECT_NEAR(end.opacity, 0, 1e-9);

    QWidget card;
    card.resize(440, 200);
    // The card lives on the stack and is destroyed after the view, so the view must not delete it.
    FlyAwayView fly(&card, origin, size, target);
    EXPECT_TRUE(fly.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ShadowHost, FollowsTheCardsSize)
{
    auto *card = new WelcomeCard("t", "b", "시작", true, {});
    // The card is made with new and not deleted here: its lifetime is left to the host.
    ShadowHost host(card, Shadows::paper(), 14);
    host.show();
    const int before = host.height();
    EXPECT_EQ(host.width(), 440 + 2 * host.margin());
    card->setCodeEntry(true);
    // The new height reaches the host through posted layout events, so they have to run before the
    // sizes are compared.
    QApplication::processEvents();
    EXPECT_GT(host.height(), before);
    EXPECT_EQ(host.height(), card->height() + 2 * host.margin());
}
