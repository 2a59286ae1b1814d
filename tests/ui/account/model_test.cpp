/*
 * Checks the account screens' logic as plain values, without opening a sheet or reaching a server.
 * Most tests run a table of inputs through one function and compare the texts and flags a sheet
 * would show. Time is passed in as an argument, so countdowns and dates do not depend on when the
 * tests run. The crop test is different: it keeps one geometry object through a chain of drags and
 * zooms, so its steps depend on their order. The last test carries a crop through the store to a
 * saved picture.
 */
#include "ui/account/AccountModel.h"
#include "ui/account/CropGeometry.h"
#include "ui/parts/InviteCode.h"

#include "model/Clock.h"
#include "store/Store.h"
#include "ui/support.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varno;
using namespace varno::account;

// The cases fix these rules: the query is dropped first, then the last non-empty path part is
// taken, separators are removed and letters are lowered. At least four characters must remain,
// counted after the separators go, so "a-b-c" fails with three. A link ending in /j/ leaves only
// "j" and fails too. Letters and digits of other scripts count and are kept as typed.
TEST(InviteCode, Table)
{
    struct Case {
        const char *text;
        std::optional<QString> code;
    } cases[] = {
        {"https://varno.app/j/AbCd12/?t=%ED%8C%80&by=%EB%AF%BC", u"abcd12"_qs},
        {"https://varno.app/j/AbCd12", u"abcd12"_qs},
        {"https://varno.app/j/AbCd12/", u"abcd12"_qs},
        {"  https://varno.app/j/AbCd12/?t=x\n", u"abcd12"_qs},
        {"AbCd12", u"abcd12"_qs},
        {"Ab-Cd 12", u"abcd12"_qs},
        {"AB_CD", u"abcd"_qs},
        {"abcd", u"abcd"_qs},
        {"abc", std::nullopt},
        {"a-b-c", std::nullopt},
        {"1 2 3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"///", std::nullopt},
        {"?abcdef", std::nullopt},
        {"x/abcd?q/efgh", u"abcd"_qs},
        {"가나다라", u"가나다라"_qs},
        {"１２３４", u"１２３４"_qs},
        {"https://varno.app/j/", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parts::inviteCode(QString::fromUtf8(c.text)), c.code) << c.text;
    // Compares the extracted codes, not the texts, so a full link matches its bare code.
    EXPECT_TRUE(parts::sameInvite(u"https://varno.app/j/AbCd12/?t=a&by=b"_qs, u"abcd12"_qs));
    EXPECT_FALSE(parts::sameInvite(u"abc"_qs, u"abc"_qs)); // no code, no match
}

// The second argument is the field's whole new text, not the key just pressed. Changed means the
// filtered code differs from the current one, and submit needs both a change and six digits. So
// "1234567" over "123456" is cut back to the same six and does not submit a second time.
TEST(CodeEntry, FilterAndSubmit)
{
    struct Case {
        const char *current, *typed;
        CodeEntry want;
    } cases[] = {
        {"", "a", {"", false, false}},             // a letter changes nothing
        {"", "1", {"1", true, false}},
        {"12345", "123456", {"123456", true, true}}, // the sixth digit submits
        {"123456", "1234567", {"123456", false, false}},
        {"", "12 34 56", {"123456", true, true}},    // pasted in pairs
        {"", "12-34-56", {"123456", true, true}},
        {"", "1234567890", {"123456", true, true}},  // a longer paste keeps six
        {"123456", "12345", {"12345", true, false}}, // deleting
        {"", "١٢٣", {"", false, false}},             // other scripts' digits are dropped
    };
    for (const Case &c : cases) {
        const CodeEntry e = enterCode(QString::fromUtf8(c.current), QString::fromUtf8(c.typed));
        EXPECT_EQ(e.code, c.want.code) << c.typed;
        EXPECT_EQ(e.changed, c.want.changed) << c.typed;
        EXPECT_EQ(e.submit, c.want.submit) << c.typed;
    }
}

TEST(CodeSheet, HintAndAddress)
{
    // An error wins over the ordinary hint even though a code has been sent; without an error, the
    // flag picks between the text for finding the code and the one for requesting it.
    EXPECT_EQ(hint(u"코드가 맞지 않아요. 다시 적어주세요"_qs, true),
              (Hint{u"코드가 맞지 않아요. 다시 적어주세요"_qs, true}));
    EXPECT_EQ(hint(std::nullopt, true).text, u"메일함의 6자리를 적어요"_qs);
    EXPECT_EQ(hint(std::nullopt, false).text, u"로그인 코드 6자리를 메일로 보내요 · enter"_qs);
    EXPECT_TRUE(plausibleAddress(u"ann@example.com"_qs));
    EXPECT_FALSE(plausibleAddress(u"an n@example.com"_qs));
    EXPECT_FALSE(plausibleAddress(u" ann@example.com"_qs)); // looks off, yet TeamSync trims and sends
    EXPECT_FALSE(plausibleAddress(u"ann@example"_qs));
}

// The remaining time is rounded up to whole seconds: 29001 ms after sending, 999 ms are left and
// the label still says 1. The button goes live only at zero. An expired code makes the label
// semibold at once, but the accent colour waits until resending is possible, as the row with 29
// seconds left shows.
TEST(CodeSheet, ResendCountdown)
{
    FakeClock clock;
    const QDateTime sent = clock.currentTime();
    const QDateTime at = sent.addSecs(30);
    using Tone = Resend::Tone;
    struct Case {
        qint64 ms;
        bool expired;
        const char *label;
        Tone tone;
        bool live;
    } cases[] = {
        {0, false, "다시 보내기 30초", Tone::dim3, false},
        {100, false, "다시 보내기 30초", Tone::dim3, false}, // rounds up
        {29001, false, "다시 보내기 1초", Tone::dim3, false},
        {30000, false, "다시 보내기", Tone::dim1, true},
        {45000, true, "다시 보내기", Tone::accent, true},
        {1000, true, "다시 보내기 29초", Tone::dim3, false},
    };
    for (const Case &c : cases) {
        const Resend r = resend(at, c.expired, sent.addMSecs(c.ms));
        EXPECT_EQ(r.label, QString::fromUtf8(c.label)) << c.ms;
        EXPECT_EQ(r.tone, c.tone) << c.ms;
        EXPECT_EQ(r.live, c.live) << c.ms;
        EXPECT_EQ(r.semibold, c.expired);
    }
    // With no resend time known there is nothing to wait for.
    EXPECT_EQ(resendSeconds(std::nullopt, sent), 0);
}

// The pending count alone decides whether there are two choices and whether a status line appears.
// A failure only replaces the text of that line, so it has no effect at zero. Working changes the
// pill's text and disables it, whatever the count, but leaves the status as it was.
TEST(LogoutSheet, StateTable)
{
    struct Case {
        int pending;
        bool failed, working;
        std::optional<QString> status;
        bool two;
        const char *pill;
        bool enabled;
    } cases[] = {
        {0, false, false, std::nullopt, false, "로그아웃", true},
        {0, true, false, std::nullopt, false, "로그아웃", true}, // nothing waits: no failure line
        {3, false, false, u"아직 보내지 않은 팀 변경 3개가 있어요."_qs, true, "보내고 로그아웃", true},
        {3, true, false, u"보내지 못했어요 · 인터넷 연결을 확인해 주세요"_qs, true, "보내고 로그아웃", true},
        {3, false, true, u"아직 보내지 않은 팀 변경 3개가 있어요."_qs, true, "보내는 중…", false},
        {0, false, true, std::nullopt, false, "보내는 중…", false},
    };
    for (const Case &c : cases) {
        const LogoutView v = logoutView(c.pending, c.failed, c.working);
        EXPECT_EQ(v.status, c.status) << c.pending << c.failed << c.working;
        EXPECT_EQ(v.twoChoices, c.two);
        EXPECT_EQ(v.pill, QString::fromUtf8(c.pill));
        EXPECT_EQ(v.enabled, c.enabled);
    }
}

TEST(AccountTexts, CountAndLink)
{
    // One is added to the first number, so a team with no listed members still reads as one
    // person.
    EXPECT_EQ(countLine(0, 0), u"1명 · 팀 폴더 0개"_qs);
    EXPECT_EQ(countLine(2, 5), u"3명 · 팀 폴더 5개"_qs);
    EXPECT_EQ(displayLink(u"https://varno.app/j/ab12cd/?t=x&by=y"_qs), u"varno.app/j/ab12cd"_qs);
    EXPECT_EQ(displayLink(u"https://varno.app/j/ab12cd"_qs), u"varno.app/j/ab12cd"_qs);
}

// The steps walk down the order of precedence. Notices being off hides both checking and an
// unnamed failure; then checking hides the failure; then the failure hides the last check time.
// Each step clears the state that outranked the next one, so the order of the assignments matters.
TEST(AccountTexts, CheckedLineAndExportName)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(15, 0)); // a Thursday, local time
    UpdateFacts f;
    f.noticeEnabled = false;
    f.checking = true;
    f.failed = true;
    EXPECT_EQ(checkedLine(f, now), u"알림이 꺼져 있습니다 · 「지금 확인」은 누를 때만 봅니다"_qs);
    f.noticeEnabled = true;
    EXPECT_EQ(checkedLine(f, now), u"확인하는 중…"_qs);
    f.checking = false;
    EXPECT_EQ(checkedLine(f, now), u"확인하지 못했습니다 · 인터넷 연결을 확인해 주세요"_qs);
    // A failure the update check can name is named, with notices on or off.
    f.failure = u"이 사본에는 업데이트 기능이 없습니다"_qs;
    for (const bool notice : {true, false}) {
        f.noticeEnabled = notice;
        EXPECT_EQ(checkedLine(f, now), f.failure);
    }
    f.noticeEnabled = true;
    f.failure.clear();
    f.failed = false;
    EXPECT_EQ(checkedLine(f, now), u"아직 확인한 적 없습니다"_qs);
    f.lastCheck = QDateTime(QDate(2026, 3, 5), QTime(9, 5));
    EXPECT_EQ(checkedLine(f, now), u"오늘 09:05 확인"_qs);
    f.lastCheck = QDateTime(QDate(2026, 3, 2), QTime(9, 5));
    EXPECT_EQ(checkedLine(f, now), u"3월 2일 월 확인"_qs);
    EXPECT_EQ(exportName(now), u"varno-3월 5일 목.json"_qs);
}

// The two teams differ in id, name, remote flag and members, and only the remote one is in the id
// set passed last. The remote row has two members and one folder, so its line is countLine(2, 1).
TEST(AccountValue, MadeFromTheStateAndThePorts)
{
    AppState s;
    s.userName = u"김민수"_qs;
    s.accent = u"#3F7D5E"_qs;
    s.watcherEnabled = false;
    s.updateNoticeEnabled = false;
    Team local;
    local.id = QUuid::createUuid();
    local.name = u"동네"_qs;
    local.folders = {TeamFolder{u"F"_qs, {}}};
    Team remote = local;
    // The copy carries the local team's id, which has to be replaced so the set matches one team
    // only.
    remote.id = QUuid::createUuid();
    remote.name = u"회사"_qs;
    remote.remote = true;
    remote.members.resize(2);
    s.teams = {local, remote};

    const AccountValue v = accountValue(s, QImage(), u"a@b.kr"_qs, {remote.id});
    EXPECT_EQ(v.name, u"김민수"_qs);
    EXPECT_FALSE(v.initials.isEmpty());
    EXPECT_EQ(v.email, u"a@b.kr"_qs);
    EXPECT_EQ(v.accent, u"#3f7d5e"_qs); // as the swatches name it
    EXPECT_FALSE(v.watcher);
    EXPECT_EQ(v.minutes, 60);          // the default when none was chosen
    EXPECT_FALSE(v.notice);
    ASSERT_EQ(v.teams.size(), 2);
    EXPECT_EQ(v.teams.at(0), (AccountTeamRow{local.id, u"동네"_qs, countLine(0, 1), false, false}));
    EXPECT_EQ(v.teams.at(1), (AccountTeamRow{remote.id, u"회사"_qs, countLine(2, 1), true, true}));

    // The pane rebuilds its team rows only when what they show differs.
    s.remindAfterMinutes = 30;
    const AccountValue w = accountValue(s, QImage(), u"a@b.kr"_qs, {remote.id});
    EXPECT_EQ(w.minutes, 30);
    EXPECT_EQ(w.teams, v.teams);
    // Leaving the id out of the set changes a row's flags, so the rows must compare as different,
    // whereas the new reminder time above left them equal.
    EXPECT_NE(accountValue(s, QImage(), u"a@b.kr"_qs, {}).teams, v.teams);
}

TEST(CropGeometry, Table)
{
    CropGeometry g(QSizeF(400, 200));
    EXPECT_DOUBLE_EQ(g.base(), 1.1);
    // The expected values fit a circle 220 wide: 200 pixels of height at 1.1 fill it, leaving (440
    // - 220) / 2 = 110 to move sideways and nothing vertically. The crop is 220 / 1.1 = 200 image
    // pixels.
    EXPECT_EQ(g.shown(), QSizeF(440, 220));
    EXPECT_EQ(g.limit(), QSizeF(110, 0));
    EXPECT_EQ(g.rect(), QRectF(100, 0, 200, 200));

    g.setZoom(2);
    g.drag({1000, -1000});
    // At zoom 2 the image shows as 880 x 440, so the limits are 330 and 110 and the long drag
    // stops at both. Moving the image right and up exposes its left and lower part.
    EXPECT_EQ(g.offset, QPointF(330, -110));
    EXPECT_EQ(g.rect(), QRectF(0, 100, 100, 100));

    // Overshoot is undone before the image moves back; the next drag starts from the edge.
    g.endDrag();
    g.drag({100, 0});
    EXPECT_NEAR(g.offset.x(), 330, 1e-9);
    g.drag({-100, 0});
    EXPECT_NEAR(g.offset.x(), 230, 1e-9);
    g.endDrag();
    // Drag takes the total movement since the drag began, not a step. From 230, a total of 150
    // would give 380 and is held at 330, while a total of 50 gives 280.
    g.drag({2000, 0});
    g.drag({150, 0}); // the pointer came back, but not past the overshoot
    EXPECT_NEAR(g.offset.x(), 330, 1e-9);
    g.drag({50, 0});
    EXPECT_NEAR(g.offset.x(), 280, 1e-9);

    // Zooming out pulls the offset back to the new limit at once.
    g.setZoom(1);
    EXPECT_EQ(g.offset, QPointF(110, 0));
    // The drag start moves along with the offset, so the next drag does not begin from a position
    // the new limit forbids.
    EXPECT_EQ(g.dragStart, g.offset);

    // Clamps and the NaN guard.
    for (double z : {0.2, -3.0, 9.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        g.setZoom(z);
        EXPECT_TRUE(g.zoom >= 1 && g.zoom <= 4) << z;
    }
    // NaN compares false with everything, so a plain clamp cannot be relied on to catch it; it has
    // to end at 1.
    g.setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(g.zoom, 1);

    // Wheel: one classic notch is ×1.04, a precise −10 is ×0.95.
    g.setZoom(2);
    g.scroll(8);
    EXPECT_NEAR(g.zoom, 2.08, 1e-9);
    g.scroll(-10);
    EXPECT_NEAR(g.zoom, 2.08 * 0.95, 1e-9);
    // A later pinch scales from zoomStart, so wheel steps must update it or the pinch would jump
    // back to the older zoom.
    EXPECT_EQ(g.zoomStart, g.zoom);
    g.endPinch();
    g.pinch(100);
    EXPECT_EQ(g.zoom, 4);

    // A 2048 x 1 strip: one pixel tall, so the circle spans one pixel of it.
    CropGeometry strip(QSizeF(2048, 1));
    // The one-pixel crop is centred at (2048 - 1) / 2 = 1023.5.
    EXPECT_EQ(strip.rect(), QRectF(1023.5, 0, 1, 1));
    strip.drag({1e9, 0});
    EXPECT_EQ(strip.rect().x(), 0);

    // A square image cannot move; its crop is the whole image.
    CropGeometry sq(QSizeF(300, 300));
    sq.drag({50, 50});
    EXPECT_EQ(sq.offset, QPointF(0, 0));
    EXPECT_EQ(sq.rect(), QRectF(0, 0, 300, 300));
}

// The default crop covers x from 100 to 300, so the colour edge at 200 lands in the middle of the
// 256 pixel avatar, at 128. A crop given in shown units instead of image pixels would move that
// edge.
TEST(CropGeometry, SavedAvatarIsCutInImagePixels)
{
    QImage img(400, 200, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is handed to the store.
        QPainter p(&img);
        p.fillRect(0, 0, 200, 200, Qt::red);
        p.fillRect(200, 0, 200, 200, Qt::blue);
    }
    QTemporaryDir dir;
    Store::Options o;
    o.folder = dir.path();
    Store store(o);
    store.savePhoto(img, CropGeometry(img.size()).rect());
    const QImage a = store.myPhoto();
    ASSERT_EQ(a.size(), QSize(256, 256));
    // Columns 126 and 129 leave out the two that touch the edge, where scaling may blend red and
    // blue.
    EXPECT_EQ(QColor(a.pixel(126, 128)).red(), 255);
    EXPECT_EQ(QColor(a.pixel(129, 128)).blue(), 255);
}
