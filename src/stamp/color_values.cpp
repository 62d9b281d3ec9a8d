/*
 * Converts colours between hexadecimal text and Color components, and keeps the recent-colour list
 * in the settings store. Parsing trims the text, scans its digits with scanHex, then lets the
 * trimmed length decide how the bits split into channels. Formatting goes the other way for red,
 * green and blue only. pushRecentColor reads the whole list, rebuilds it with the new colour in
 * front and writes it back in one call.
 */
#include "stamp/color_values.h"

#include "core/settings_store.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace qm {

namespace {

bool isAlphanumeric(QChar c) {
    // Marks count as part of the text, so a trailing combining mark is kept while '#', spaces and
    // punctuation are trimmed.
    return c.isLetterOrNumber() || c.isMark();
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number from the start of `text` the way the platform's scanner does: an optional
// "0x", then digits up to the first other character; an overflowing number saturates.
std::uint32_t scanHex(const QString& text) {
    qsizetype i = 0;
    // The prefix is skipped only when a hex digit follows it, so "0x" alone or "0xZ" scans the
    // leading 0, stops at the x and gives 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') && hexDigit(text[2]) >= 0)
        i = 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Clamping at each step keeps the 64-bit accumulator from wrapping. Once past 0xFFFFFFFF
        // the value stays there, so a nine-digit string reads as 0xFFFFFFFF.
        value = std::min<std::uint64_t>(value * 16 + digit, std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

Color ColorValues::colorFromHex(std::string_view text) {
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype begin = 0;
    qsizetype end = all.size();
    while (begin < end && !isAlphanumeric(all[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(all[end - 1]))
        --end;
    const QString trimmed = all.mid(begin, end - begin);
    const std::uint32_t v = scanHex(trimmed);

    std::uint32_t alpha = 255, red = 0, green = 0, blue = 0;
    switch (trimmed.size()) {
    case 8:
        alpha = v >> 24;
        red = (v >> 16) & 0xFF;
        green = (v >> 8) & 0xFF;
        blue = v & 0xFF;
        break;
    case 6:
        red = (v >> 16) & 0xFF;
        green = (v >> 8) & 0xFF;
        blue = v & 0xFF;
        break;
    case 3:
        // Example: "F0A" scans to 3850. 3850 / 256 = 15 gives red 255, (3850 % 256) / 16 = 0 gives
        // green 0, and 3850 % 16 = 10 gives blue 170. Multiplying by 17 turns digit n into byte
        // nn.
        red = (v / 256) * 17;
        green = ((v % 256) / 16) * 17;
        blue = (v % 16) * 17;
        break;
    default:
        break;
    }
    return Color{red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
}

std::string ColorValues::hexString(const Color& color) {
    // Truncation, not rounding: 0.5 gives 127.5, which becomes 127 and prints as "7F".
    auto byte = [](double component) { return static_cast<int>(std::clamp(component, 0.0, 1.0) * 255.0); };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(color.red), byte(color.green),
                  byte(color.blue));
    return buffer;
}

void ColorValues::pushRecentColor(SettingsStore& store, const Color& color) {
    std::vector<Color> colors = store.loadRecentColors();
    // Example: with seven stored colours the result is the new colour, old entries 0 to 3, then
    // old entries 5 and 6. Old entry 4 is the one dropped.
    const std::size_t moved = std::min<std::size_t>(colors.size(), 4);
    std::vector<Color> updated;
    updated.reserve(std::max<std::size_t>(colors.size(), moved + 1));
    updated.push_back(color);
    updated.insert(updated.end(), colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(moved));
    if (colors.size() > 5)
        updated.insert(updated.end(), colors.begin() + 5, colors.end());
    store.storeRecentColors(updated);
}

} // namespace qm
