#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

class SettingsStore;

/// The date stamp's text: the current date and time in the pattern the user chose, in the user's locale
/// and time zone, with the ordinal day suffix in the ordinal patterns.
///
/// Patterns use the Unicode date field letters (text between single quotes is literal) and are formatted
/// by ICU's SimpleDateFormat. The ordinal patterns carry the quoted literal 'th' right after the day field;
/// that literal (and only that one) becomes the day's suffix: "st" on the 1st, 21st and 31st, "nd" on the
/// 2nd and 22nd, "rd" on the 3rd and 23rd, "th" on every other day (including the 11th, 12th and 13th).
/// A "th" elsewhere, such as inside a month or weekday name of the locale, is never touched.
class DateStampFormatter {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// The default pattern, used when "getDateFormat" is absent.
    static constexpr std::string_view kDefaultPattern = "MM/dd/yy hh:mm aaa";
    /// The 60 patterns the date format list offers, in index order (index 10 is the default).
    static const std::array<std::string_view, 60>& patterns();

    /// The system clock, the user's locale (ICU's default: LC_ALL, LC_MESSAGES or LANG) and time zone (TZ,
    /// else the system's zone).
    DateStampFormatter();
    /// A formatter on `clock` in the locale `localeId` ("en_US", "cy_GB") and the zone `timeZoneId`
    /// ("Europe/London"); an empty id means the user's. An unknown zone id formats in GMT.
    DateStampFormatter(Clock clock, std::string localeId, std::string timeZoneId);

    /// The clock's current instant in the pattern under "getDateFormat" (the default pattern when absent),
    /// ordinal suffix applied. UTF-8.
    std::string dateStampText(const SettingsStore& store) const;
    /// `pattern` at `instant`, ordinal suffix applied; letters without a meaning print nothing (ICU's
    /// rule). Empty only when ICU lacks the locale's data. UTF-8.
    std::string format(std::string_view pattern, std::chrono::system_clock::time_point instant) const;

    /// The ordinal suffix of a day of the month (1 to 31).
    static std::string_view ordinalSuffix(int day);
    /// `pattern` with every quoted literal 'th' that directly follows a day-of-month field ("d", "dd")
    /// replaced by the quoted suffix of `day`.
    static std::string applyOrdinalSuffix(std::string_view pattern, int day);

private:
    Clock clock_;
    std::string localeId_;
    std::string timeZoneId_;
};

} // namespace qm
