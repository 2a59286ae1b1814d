// Runs under TZ=America/New_York (daylight saving from 2025-03-09) and
// LANG=de_DE.UTF-8, set by calendar_main.cpp.
#include "Fixtures.h"

#include "model/Dates.h"

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
} // namespace

// Guards the tests below: if the zone set in main() had not taken effect, their daylight saving
// cases would prove nothing.
TEST(CalendarSetup, RunsInAZoneWithDaylightSaving)
{
    // EST before 9 March 2025, EDT after.
    EXPECT_EQ(local(2025, 3, 5, 12, 0).offsetFromUtc(), -5 * 3600);
    EXPECT_EQ(local(2025, 3, 15, 12, 0).offsetFromUtc(), -4 * 3600);
}

TEST(DatesString, KoreanPatterns)
{
    const QDateTime monday = local(2025, 3, 3, 14, 5);
    // With the flag set, names must come out in Korean although the process runs under a German
    // locale.
    const struct
    {
        QString pattern;
        bool korean;
        QString expected;
    } cases[] = {
        {u"HH:mm"_s, false, u"14:05"_s},
        {u"M/d"_s, false, u"3/3"_s},
        {u"M월 d일"_s, true, u"3월 3일"_s},
        {u"EEEE"_s, true, u"월요일"_s},
        {u"M월 d일 EEE"_s, true, u"3월 3일 월"_s},
        {u"M월 d일 (E) a h:mm"_s, true, u"3월 3일 (월) 오후 2:05"_s},
        {u"a h:mm"_s, true, u"오전 9:05"_s},
    };
    for (const auto &c : cases) {
        // This one pattern gets 9:05 so that the word for morning is covered too; the other rows
        // use 14:05.
        const QDateTime t = c.pattern == u"a h:mm"_s ? local(2025, 3, 3, 9, 5) : monday;
        EXPECT_EQ(Dates::string(t, c.pattern, c.korean), c.expected) << c.pattern.toStdString();
    }
    // The same date given in UTC formats in the local zone.
    EXPECT_EQ(Dates::string(monday.toUTC(), u"HH:mm"_s, false), u"14:05"_s);
}

TEST(DatesString, OneFormatterPerPatternAndFlag)
{
    const QDateTime t = local(2025, 3, 3, 14, 5);
    // A pattern of its own, so no other test here has already made a formatter for it. The quoted
    // part is literal text.
    const QString pattern = u"yyyy-'only-here'"_s;
    // The formatters are shared by the whole process, so only the growth is compared, not the
    // total.
    const qsizetype before = Dates::formatterCount();
    const QString a = Dates::string(t, pattern, true);
    EXPECT_EQ(Dates::string(t, pattern, true), a);
    EXPECT_EQ(Dates::formatterCount(), before + 1);
    // The flag changes the language of the output, so the same pattern needs a second formatter.
    Dates::string(t, pattern, false);
    EXPECT_EQ(Dates::formatterCount(), before + 2);
}

TEST(DatesString, SafeFromManyThreads)
{
    const QDateTime t = local(2025, 3, 3, 14, 5);
    std::vector<std::thread> threads;
    // Mismatches among the 4 x 500 calls are counted in an atomic and checked once, after the
    // threads have ended.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 500; ++n)
                if (Dates::string(t, u"M월 d일 (E) a h:mm"_s, true) != u"3월 3일 (월) 오후 2:05"_s)
                    ++wrong;
        });
    // The threads use t and wrong by reference, so they must be joined before the count is read
    // and before those go out of scope.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CardDays, CalendarDays)
{
    // Card::days() measures against this clock while scoped is alive, which makes noon on 15 March
    // its today.
    FakeClock clock(local(2025, 3, 15, 12, 0));
    ScopedClock scoped(clock);
    EXPECT_EQ(Card::days(local(2025, 3, 15, 0, 1)), 0);   // earlier today
    EXPECT_EQ(Card::days(local(2025, 3, 16, 9, 0)), 0);   // tomorrow
    EXPECT_EQ(Card::days(local(2025, 3, 14, 23, 59)), 1); // yesterday late
    // Because of the lost hour only 239 hours lie between the two noons, and dividing by 24 would
    // give 9. Counting dates gives 10.
    EXPECT_EQ(Card::days(local(2025, 3, 5, 12, 0)), 10);  // across the change to summer time
    // About nine and a half days of elapsed time, but still ten dates apart.
    EXPECT_EQ(Card::days(local(2025, 3, 5, 23, 30)), 10);
    EXPECT_EQ(Card::days(QDateTime()), 0);
}

TEST(CardAgeLabel, Table)
{
    const QDateTime now = local(2025, 3, 15, 12, 0);
    const QDateTime tenDaysAgo = local(2025, 3, 5, 12, 0);
    // A last read later than creation takes over as the time to measure from: a ten-day-old card
    // read two hours ago is labelled as today's. Under 3600 seconds the label is "just now", with
    // the "read again" wording only if the read came after creation. From 3600 seconds the date
    // decides, so 23:30 seen at 00:40, 70 minutes later, is already yesterday. Times in the future
    // count as just now, and days are never turned into larger units.
    const struct
    {
        const char *name;
        QDateTime now;
        QDateTime created;
        std::optional<QDateTime> lastRead;
        QString expected;
    } cases[] = {
        {"10 minutes", now, now.addSecs(-600), std::nullopt, u"방금"_s},
        {"3599 s", now, now.addSecs(-3599), std::nullopt, u"방금"_s},
        {"3600 s today", now, now.addSecs(-3600), std::nullopt, u"오늘"_s},
        {"23:30 then 00:40", local(2025, 3, 15, 0, 40), local(2025, 3, 14, 23, 30), std::nullopt, u"어제"_s},
        {"three days", now, local(2025, 3, 12, 8, 0), std::nullopt, u"3일"_s},
        {"1234 days", now, now.addDays(-1234), std::nullopt, u"1234일"_s},
        {"future", now, now.addDays(2), std::nullopt, u"방금"_s},
        {"read 5 min ago", now, tenDaysAgo, now.addSecs(-300), u"방금 다시 읽음"_s},
        {"read 2 h ago", now, tenDaysAgo, now.addSecs(-7200), u"오늘"_s},
        {"read = created", now, now.addSecs(-300), now.addSecs(-300), u"방금"_s},
        {"read in future", now, tenDaysAgo, now.addSecs(600), u"방금 다시 읽음"_s},
        {"read yesterday", now, tenDaysAgo, local(2025, 3, 14, 9, 0), u"어제"_s},
    };
    FakeClock clock;
    ScopedClock scoped(clock);
    for (const auto &c : cases) {
        // ageLabel() depends on the current time, so the clock moves to the row's now before the
        // card is made and asked.
        clock.set(c.now);
        Card card = Card::create(u"x"_s);
        card.createdAt = c.created;
        card.lastReadAt = c.lastRead;
        EXPECT_EQ(card.ageLabel(), c.expected) << c.name;
    }
}

TEST(DayHelpers, StartOfDayAndSameDay)
{
    // 02:00 jumps to 03:00 on this day, so midnight is 11 hours before noon; subtracting 12 would
    // land on the day before.
    const QDateTime t = local(2025, 3, 9, 12, 0); // the day clocks move forward
    EXPECT_EQ(Dates::startOfDay(t), local(2025, 3, 9, 0, 0));
    // 23:59 here is 03:59 UTC on the 10th, so comparing UTC dates would wrongly split this day.
    EXPECT_TRUE(Dates::isSameDay(t, local(2025, 3, 9, 23, 59)));
    EXPECT_FALSE(Dates::isSameDay(t.toUTC(), local(2025, 3, 10, 0, 0)));
    // The result is signed, from the first date to the second, unlike Card::days(), which gives 0
    // for a future date.
    EXPECT_EQ(Dates::calendarDays(local(2025, 3, 10, 0, 0), t), -1);
}
