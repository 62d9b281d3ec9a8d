/*
 * Checks DateStampFormatter built with a fixed clock, locale and time zone, so every expected
 * string is exact. One table gives the text of each listed pattern at two instants. Further tests
 * cover the ordinal suffix that replaces a quoted 'th' after the day, locale names that happen to
 * contain th, the default pattern, and the pattern read from the settings store under
 * getDateFormat.
 */
#include "core/settings_store.h"
#include "stamp/date_stamp_formatter.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qm {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using Instant = std::chrono::system_clock::time_point;

// Tuesday 1 March 2022, 14:05:09 UTC.
const Instant kTuesday = sys_days{std::chrono::year{2022} / 3 / 1} + 14h + 5min + 9s;
// Sunday 12 November 2023, 09:07:05 in New York (14:07:05 UTC, after the change to winter time).
const Instant kSunday = sys_days{std::chrono::year{2023} / 11 / 12} + 14h + 7min + 5s;

// The clock lambda always returns the same instant, so calls that read the current time, like
// dateStampText, give the same text on every run.
DateStampFormatter fixedFormatter(Instant now, const std::string& locale, const std::string& zone) {
    return DateStampFormatter([now] { return now; }, locale, zone);
}

// Expected output of one pattern at the two instants; index is the pattern's position in
// patterns().
struct PatternRow {
    int index;
    const char* tuesdayInUtc;
    const char* sundayInNewYork;
};

// Rows must stay in the order of patterns(), because each row is looked up by its index and the
// count is checked before the loop. Day 1 of month 3 and day 12 of month 11 make each pattern's
// day and month order visible, and 14:05 against 09:07 separates the 12-hour and 24-hour forms.
const PatternRow kPatternRows[] = {
    {0, "01/03/22", "12/11/23"},
    {1, "01/03/22 14:05", "12/11/23 09:07"},
    {2, "01/03/22 02:05:09", "12/11/23 09:07:05"},
    {3, "01/03/22 02:05 PM", "12/11/23 09:07 AM"},
    {4, "01/03/2022", "12/11/2023"},
    {5, "01/03/2022 14:05", "12/11/2023 09:07"},
    {6, "01/03/2022 02:05:09", "12/11/2023 09:07:05"},
    {7, "01/03/2022 02:05 PM", "12/11/2023 09:07 AM"},
    {8, "03/01/22", "11/12/23"},
    {9, "03/01/22 14:05", "11/12/23 09:07"},
    {10, "03/01/22 02:05 PM", "11/12/23 09:07 AM"},
    {11, "03/01/2022", "11/12/2023"},
    {12, "03/01/2022 14:05", "11/12/2023 09:07"},
    {13, "03/01/2022 02:05 PM", "11/12/2023 09:07 AM"},
    {14, "2022/03/01 14:05", "2023/11/12 09:07"},
    {15, "2022/03/01 02:05 PM", "2023/11/12 09:07 AM"},
    {16, "20220301", "20231112"},
    {17, "01.03.22", "12.11.23"},
    {18, "01.03.22 14:05", "12.11.23 09:07"},
    {19, "01.03.22 02:05 PM", "12.11.23 09:07 AM"},
    {20, "01.03.2022", "12.11.2023"},
    {21, "01.03.2022 14:05", "12.11.2023 09:07"},
    {22, "01.03.2022 02:05:09", "12.11.2023 09:07:05"},
    {23, "01.03.2022 02:05 PM", "12.11.2023 09:07 AM"},
    {24, "03.01.22", "11.12.23"},
    {25, "03.01.22 14:05", "11.12.23 09:07"},
    {26, "03.01.22 02:05 PM", "11.12.23 09:07 AM"},
    {27, "03.01.2022", "11.12.2023"},
    {28, "03.01.2022 14:05", "11.12.2023 09:07"},
    {29, "03.01.2022 02:05 PM", "11.12.2023 09:07 AM"},
    {30, "01 Mar, 2022", "12 Nov, 2023"},
    {31, "01 Mar, 2022 14:05", "12 Nov, 2023 09:07"},
    {32, "01 Mar, 2022 02:05 PM", "12 Nov, 2023 09:07 AM"},
    {33, "01st Mar 2022", "12th Nov 2023"},
    {34, "01st Mar 2022 14:05", "12th Nov 2023 09:07"},
    {35, "01st Mar 2022 02:05 PM", "12th Nov 2023 09:07 AM"},
    {36, "01 March, 2022", "12 November, 2023"},
    {37, "01 March, 2022 14:05", "12 November, 2023 09:07"},
    {38, "01 March, 2022 02:05 PM", "12 November, 2023 09:07 AM"},
    {39, "01st March 2022", "12th November 2023"},
    {40, "01st March 2022 14:05", "12th November 2023 09:07"},
    {41, "01st March 2022 02:05 PM", "12th November 2023 09:07 AM"},
    {42, "Mar 01, 2022", "Nov 12, 2023"},
    {43, "Mar 01, 2022 14:05", "Nov 12, 2023 09:07"},
    {44, "Mar 01, 2022 02:05 PM", "Nov 12, 2023 09:07 AM"},
    {45, "March 01, 2022", "November 12, 2023"},
    {46, "March 01, 2022 14:05", "November 12, 2023 09:07"},
    {47, "March 01, 2022 02:05 PM", "November 12, 2023 09:07 AM"},
    {48, "Tue, 01st Mar 2022", "Sun, 12th Nov 2023"},
    {49, "Tue, 01st Mar 2022 14:05", "Sun, 12th Nov 2023 09:07"},
    {50, "Tue, 01st Mar 2022 02:05 PM", "Sun, 12th Nov 2023 09:07 AM"},
    {51, "Tue, 01st March 2022", "Sun, 12th November 2023"},
    {52, "Tue, 01st March 2022 14:05", "Sun, 12th November 2023 09:07"},
    {53, "Tue, 01st March 2022 02:05 PM", "Sun, 12th November 2023 09:07 AM"},
    {54, "Tuesday, 01st Mar 2022", "Sunday, 12th Nov 2023"},
    {55, "Tuesday, 01st Mar 2022 14:05", "Sunday, 12th Nov 2023 09:07"},
    {56, "Tuesday, 01st Mar 2022 02:05 PM", "Sunday, 12th Nov 2023 09:07 AM"},
    {57, "Tuesday, 01st March 2022", "Sunday, 12th November 2023"},
    {58, "Tuesday, 01st March 2022 14:05", "Sunday, 12th November 2023 09:07"},
    {59, "Tuesday, 01st March 2022 02:05 PM", "Sunday, 12th November 2023 09:07 AM"},
};

TEST(DateStampFormatter, EveryListedPatternAtTwoFixedInstants) {
    ASSERT_EQ(std::size(kPatternRows), DateStampFormatter::patterns().size());
    // UTC shows the Tuesday instant as it is; New York shows the Sunday one five hours earlier,
    // 14:07 UTC as 09:07.
    const auto utc = fixedFormatter(kTuesday, "en_US", "UTC");
    const auto newYork = fixedFormatter(kSunday, "en_US", "America/New_York");
    for (const PatternRow& row : kPatternRows) {
        const std::string_view pattern = DateStampFormatter::patterns()[row.index];
        EXPECT_EQ(utc.format(pattern, kTuesday), row.tuesdayInUtc) << row.index << ": " << pattern;
        // Each failure names the index and the pattern, and EXPECT keeps one wrong row from hiding
        // the rest.
        EXPECT_EQ(newYork.format(pattern, kSunday), row.sundayInNewYork) << row.index << ": " << pattern;
    }
}

// Days ending in 1, 2 and 3 take st, nd and rd, except 11, 12 and 13, which take th like all other
// days.
TEST(DateStampFormatter, OrdinalSuffixForEveryKindOfDay) {
    const struct {
        unsigned day;
        const char* expected;
    } rows[] = {
        {1, "01st March 2022"},  {2, "02nd March 2022"},  {3, "03rd March 2022"},  {4, "04th March 2022"},
        {10, "10th March 2022"}, {11, "11th March 2022"}, {12, "12th March 2022"}, {13, "13th March 2022"},
        {14, "14th March 2022"}, {20, "20th March 2022"}, {21, "21st March 2022"}, {22, "22nd March 2022"},
        {23, "23rd March 2022"}, {24, "24th March 2022"}, {30, "30th March 2022"}, {31, "31st March 2022"},
    };
    const auto formatter = fixedFormatter(kTuesday, "en_US", "UTC");
    for (const auto& row : rows) {
        // Noon in a UTC formatter keeps every instant on its own date; the suffix follows the day
        // of the formatted instant, not the day of the clock.
        const Instant noon = sys_days{std::chrono::year{2022} / 3 / row.day} + 12h;
        EXPECT_EQ(formatter.format("dd'th' MMMM yyyy", noon), row.expected) << row.day;
    }
}

TEST(DateStampFormatter, WeekdayCapitalKeptAndDayTakenInTheUsersZone) {
    const Instant thursday = sys_days{std::chrono::year{2022} / 3 / 3} + 10h;
    // On 3 March the capitalised weekday name is kept, and only the 'th' after the day is
    // replaced.
    EXPECT_EQ(fixedFormatter(thursday, "en_US", "UTC").format("EEEE, dd'th' MMM yyyy", thursday),
              "Thursday, 03rd Mar 2022");
    // 23:30 UTC on 1 March is already 2 March in Tokyo: the suffix follows the day the stamp shows.
    const Instant lateEvening = sys_days{std::chrono::year{2022} / 3 / 1} + 23h + 30min;
    EXPECT_EQ(fixedFormatter(lateEvening, "en_US", "Asia/Tokyo").format("dd'th' MMM yyyy HH:mm", lateEvening),
              "02nd Mar 2022 08:30");
    // The same instant read in UTC stays on 1 March, so the suffix is st there.
    EXPECT_EQ(fixedFormatter(lateEvening, "en_US", "UTC").format("dd'th' MMM yyyy HH:mm", lateEvening),
              "01st Mar 2022 23:30");
}

TEST(DateStampFormatter, ThInsideALocaleMonthOrWeekdayNameIsKept) {
    // Welsh names March "Mawrth" and Tuesday "Dydd Mawrth".
    const auto welsh = fixedFormatter(kTuesday, "cy_GB", "UTC");
    EXPECT_EQ(welsh.format("dd'th' MMMM yyyy", kTuesday), "01st Mawrth 2022");
    EXPECT_EQ(welsh.format("EEEE, dd'th' MMMM yyyy", kTuesday), "Dydd Mawrth, 01st Mawrth 2022");
    EXPECT_EQ(welsh.format("dd MMMM, yyyy", kTuesday), "01 Mawrth, 2022");
}

// applyOrdinalSuffix rewrites the pattern text itself, and for day 22 the suffix is nd. Only 'th'
// quoted as a whole literal right after d or dd changes. A space before it, a place before the day
// or after the month, a longer literal, doubled quotes or an unclosed quote leave the pattern as
// it was, and so does a pattern with no 'th' at all.
TEST(DateStampFormatter, OnlyTheQuotedThRightAfterTheDayBecomesTheSuffix) {
    const struct {
        const char* pattern;
        const char* expected;
    } rows[] = {
        {"dd'th' MMM", "dd'nd' MMM"},
        {"d'th'", "d'nd'"},
        {"EEE, dd'th' MMMM yyyy", "EEE, dd'nd' MMMM yyyy"},
        {"dd 'th' MMM", "dd 'th' MMM"},
        {"'th'dd", "'th'dd"},
        {"MM'th'", "MM'th'"},
        {"dd'the'", "dd'the'"},
        {"dd''th''", "dd''th''"},
        {"dd'th", "dd'th"},
        {"MM/dd/yy hh:mm aaa", "MM/dd/yy hh:mm aaa"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DateStampFormatter::applyOrdinalSuffix(row.pattern, 22), row.expected) << row.pattern;
}

// The default pattern has no 'th' to replace, so only the day digits change; day 3 at 15:00 gives
// 03/03/22 03:00 PM.
TEST(DateStampFormatter, DefaultPatternNeverChangesWhateverTheDay) {
    const auto formatter = fixedFormatter(kTuesday, "en_US", "UTC");
    for (unsigned day : {1u, 2u, 3u, 11u, 21u}) {
        const Instant instant = sys_days{std::chrono::year{2022} / 3 / day} + 15h;
        const std::string text = formatter.format(DateStampFormatter::kDefaultPattern, instant);
        // Single-digit days are padded with a leading zero.
        EXPECT_EQ(text, "03/" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "/22 03:00 PM");
    }
}

// dateStampText takes its instant from the clock, here the fixed Tuesday at 14:05 UTC.
TEST(DateStampFormatter, TextUsesTheStoredPatternOrTheDefault) {
    test::TempHome home;
    const auto formatter = fixedFormatter(kTuesday, "en_US", "UTC");
    // With no stored pattern the default one is used.
    EXPECT_EQ(formatter.dateStampText(home.store()), "03/01/22 02:05 PM");
    ASSERT_TRUE(home.store().setString("getDateFormat", "EEE, dd'th' MMM yyyy"));
    // A stored pattern replaces the default, and its 'th' still becomes the suffix, st for day 1.
    EXPECT_EQ(formatter.dateStampText(home.store()), "Tue, 01st Mar 2022");
}

} // namespace
} // namespace qm
