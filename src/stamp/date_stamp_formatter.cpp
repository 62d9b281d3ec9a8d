/*
 * Produces the date stamp text by rewriting the pattern's ordinal literal for the day being
 * printed, then formatting with ICU. On every call, format builds the zone and locale from the
 * stored ids and works out the day of the month in that zone with an ICU calendar. It passes that
 * day to applyOrdinalSuffix and only then creates the SimpleDateFormat, so the suffix and the
 * printed day come from the same zone and locale. dateStampText supplies the stored pattern and
 * the injected clock's instant.
 */
#include "stamp/date_stamp_formatter.h"

#include "core/settings_store.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qm {

namespace {

std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    if (id.empty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

icu::Locale makeLocale(const std::string& id) {
    return id.empty() ? icu::Locale::getDefault() : icu::Locale(id.c_str());
}

// The day of the month the formatter prints, from a calendar of the same locale and zone.
int dayOfMonth(UDate instant, const icu::TimeZone& zone, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    // On any ICU failure the day is 0, which ordinalSuffix maps to "th".
    if (U_FAILURE(status))
        return 0;
    calendar->setTime(instant, status);
    const int day = calendar->get(UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : day;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern, const icu::Locale& locale,
                                                  const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // The formatter gets the same zone the day was computed in. Without this it would print in
    // ICU's default zone, and near midnight the suffix could belong to a different day.
    format->setTimeZone(zone);
    return format;
}

} // namespace

const std::array<std::string_view, 60>& DateStampFormatter::patterns() {
    static constexpr std::array<std::string_view, 60> list = {
        "dd/MM/yy",
        "dd/MM/yy HH:mm",
        "dd/MM/yy hh:mm:ss",
        "dd/MM/yy hh:mm aaa",
        "dd/MM/yyyy",
        "dd/MM/yyyy HH:mm",
        "dd/MM/yyyy hh:mm:ss",
        "dd/MM/yyyy hh:mm aaa",
        "MM/dd/yy",
        "MM/dd/yy HH:mm",
        "MM/dd/yy hh:mm aaa",
        "MM/dd/yyyy",
        "MM/dd/yyyy HH:mm",
        "MM/dd/yyyy hh:mm aaa",
        "yyyy/MM/dd HH:mm",
        "yyyy/MM/dd hh:mm aaa",
        "yyyyMMdd",
        "dd.MM.yy",
        "dd.MM.yy HH:mm",
        "dd.MM.yy hh:mm aaa",
        "dd.MM.yyyy",
        "dd.MM.yyyy HH:mm",
        "dd.MM.yyyy hh:mm:ss",
        "dd.MM.yyyy hh:mm aaa",
        "MM.dd.yy",
        "MM.dd.yy HH:mm",
        "MM.dd.yy hh:mm aaa",
        "MM.dd.yyyy",
        "MM.dd.yyyy HH:mm",
        "MM.dd.yyyy hh:mm aaa",
        "dd MMM, yyyy",
        "dd MMM, yyyy HH:mm",
        "dd MMM, yyyy hh:mm aaa",
        "dd'th' MMM yyyy",
        "dd'th' MMM yyyy HH:mm",
        "dd'th' MMM yyyy hh:mm aaa",
        "dd MMMM, yyyy",
        "dd MMMM, yyyy HH:mm",
        "dd MMMM, yyyy hh:mm aaa",
        "dd'th' MMMM yyyy",
        "dd'th' MMMM yyyy HH:mm",
        "dd'th' MMMM yyyy hh:mm aaa",
        "MMM dd, yyyy",
        "MMM dd, yyyy HH:mm",
        "MMM dd, yyyy hh:mm aaa",
        "MMMM dd, yyyy",
        "MMMM dd, yyyy HH:mm",
        "MMMM dd, yyyy hh:mm aaa",
        "EEE, dd'th' MMM yyyy",
        "EEE, dd'th' MMM yyyy HH:mm",
        "EEE, dd'th' MMM yyyy hh:mm aaa",
        "EEE, dd'th' MMMM yyyy",
        "EEE, dd'th' MMMM yyyy HH:mm",
        "EEE, dd'th' MMMM yyyy hh:mm aaa",
        "EEEE, dd'th' MMM yyyy",
        "EEEE, dd'th' MMM yyyy HH:mm",
        "EEEE, dd'th' MMM yyyy hh:mm aaa",
        "EEEE, dd'th' MMMM yyyy",
        "EEEE, dd'th' MMMM yyyy HH:mm",
        "EEEE, dd'th' MMMM yyyy hh:mm aaa",
    };
    return list;
}

DateStampFormatter::DateStampFormatter() : DateStampFormatter(std::chrono::system_clock::now, {}, {}) {}

DateStampFormatter::DateStampFormatter(Clock clock, std::string localeId, std::string timeZoneId)
    : clock_(std::move(clock)), localeId_(std::move(localeId)), timeZoneId_(std::move(timeZoneId)) {}

std::string DateStampFormatter::dateStampText(const SettingsStore& store) const {
    const std::string pattern = store.getString("getDateFormat").value_or(std::string(kDefaultPattern));
    return format(pattern, clock_());
}

std::string DateStampFormatter::format(std::string_view pattern,
                                       std::chrono::system_clock::time_point instant) const {
    const auto zone = makeZone(timeZoneId_);
    const icu::Locale locale = makeLocale(localeId_);
    // UDate is milliseconds since the epoch held in a double, so any sub-millisecond part of the
    // time point is dropped.
    const UDate date = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count());
    const std::string ordinalPattern = applyOrdinalSuffix(pattern, dayOfMonth(date, *zone, locale));
    const auto formatter = makeFormat(ordinalPattern, locale, *zone);
    // makeFormat returns null when ICU reports a failure building the formatter; the stamp is then
    // the empty string.
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(date, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string_view DateStampFormatter::ordinalSuffix(int day) {
    // 11, 12 and 13 fall to the default case, so they read 11th, 12th and 13th. A day of 0 from a
    // failed calendar also gets "th".
    switch (day) {
    case 1:
    case 21:
    case 31:
        return "st";
    case 2:
    case 22:
        return "nd";
    case 3:
    case 23:
        return "rd";
    default:
        return "th";
    }
}

std::string DateStampFormatter::applyOrdinalSuffix(std::string_view pattern, int day) {
    std::string out;
    out.reserve(pattern.size());
    char previousField = 0; // the letter of the token just before, 0 after a literal
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            // A doubled quote outside a literal is ICU's escaped single quote. It is copied as it
            // is and, being literal text, breaks the link to any preceding day field.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += "''";
                i += 2;
                previousField = 0;
                continue;
            }
            // A quoted literal runs to the next lone quote; a doubled quote inside it is one quote.
            std::string content;
            std::size_t j = i + 1;
            while (j < pattern.size()) {
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        content += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                content += pattern[j++];
            }
            // When no closing quote is found, j equals the pattern size, so end stops at the
            // pattern's end. The condition below then fails and the unterminated literal is copied
            // unchanged.
            const std::size_t end = std::min(j + 1, pattern.size());
            // Example: "dd'th' MMM yyyy" on the 22nd becomes "dd'nd' MMM yyyy". "dd 'th'" is left
            // alone because the space reset previousField, and "MM'th'" because the field letter
            // is not d.
            if (previousField == 'd' && content == "th" && j < pattern.size())
                out += "'" + std::string(ordinalSuffix(day)) + "'";
            else
                out.append(pattern.substr(i, end - i));
            i = end;
            previousField = 0;
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::size_t j = i;
            // A run of one repeated letter is one field, so "dd" and "d" both set previousField to
            // 'd', while "ddMM" is two fields ending in 'M'.
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            out.append(pattern.substr(i, j - i));
            previousField = c;
            i = j;
            continue;
        }
        // Any other character, such as a space, comma or slash, is literal and clears
        // previousField.
        out += c;
        previousField = 0;
        ++i;
    }
    return out;
}

} // namespace qm
