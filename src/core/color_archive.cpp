/*
 * Turns a Color or a list of colours into a tagged byte buffer and back. A single colour is "QMC1"
 * then 32 bytes. A list is "QML1", a 4-byte little-endian count, then 32 bytes per colour. Each
 * component's double bit pattern is stored as a little-endian 64-bit integer, so the layout does
 * not depend on the host's byte order. Decoding checks the tag and the exact length before
 * reading.
 */
#include "core/color_archive.h"

#include <bit>
#include <cstring>

namespace qm {

namespace {

// Four components of 8 bytes each.
constexpr std::size_t kColorBytes = 32;

// Least significant byte first; getU64 reassembles in the same order.
void putU64(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getU64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// Red, green, blue, alpha is the order getColor reads back at offsets 0, 8, 16 and 24.
void putColor(Bytes& out, const Color& color) {
    for (double component : {color.red, color.green, color.blue, color.alpha})
        putU64(out, std::bit_cast<std::uint64_t>(component));
}

Color getColor(const std::uint8_t* in) {
    return {std::bit_cast<double>(getU64(in)), std::bit_cast<double>(getU64(in + 8)),
            std::bit_cast<double>(getU64(in + 16)), std::bit_cast<double>(getU64(in + 24))};
}

// The size test comes first so memcmp never reads past a short buffer.
bool hasTag(const Bytes& data, const char* tag) {
    return data.size() >= 4 && std::memcmp(data.data(), tag, 4) == 0;
}

} // namespace

Bytes archiveColor(const Color& color) {
    Bytes out{'Q', 'M', 'C', '1'};
    putColor(out, color);
    return out;
}

Result<Color> unarchiveColor(const Bytes& data) {
    // Only exactly 36 bytes are accepted; trailing bytes are rejected too.
    if (!hasTag(data, "QMC1") || data.size() != 4 + kColorBytes)
        return fail(ErrorCode::Corrupt, "the data is not an archived colour");
    return getColor(data.data() + 4);
}

Bytes archiveColorList(const std::vector<Color>& colors) {
    Bytes out{'Q', 'M', 'L', '1'};
    const auto count = static_cast<std::uint32_t>(colors.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (const Color& color : colors)
        putColor(out, color);
    return out;
}

Result<std::vector<Color>> unarchiveColorList(const Bytes& data) {
    if (!hasTag(data, "QML1") || data.size() < 8)
        return fail(ErrorCode::Corrupt, "the data is not an archived colour list");
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= static_cast<std::uint32_t>(data[4 + i]) << (8 * i);
    // The count is widened to size_t before the multiply; two colours need 8 + 64 = 72 bytes.
    if (data.size() != 8 + std::size_t{count} * kColorBytes)
        return fail(ErrorCode::Corrupt, "the archived colour list has the wrong length");
    std::vector<Color> colors;
    // The reserve happens only after the length check, so its size is backed by bytes actually
    // present.
    colors.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        colors.push_back(getColor(data.data() + 8 + i * kColorBytes));
    return colors;
}

} // namespace qm
