/*
 * Reads and writes ISO base media boxes: isoChildren splits a buffer by the boxes' size fields,
 * IsoReader walks a payload with bounds-checked big-endian reads, and IsoWriter appends fields and
 * nested boxes whose size words are patched on close. Boxes must be closed innermost first, since
 * close measures from a box's start to the writer's current end.
 */
#include "media/iso_boxes.h"

namespace qm {

namespace {

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t value = 0;
    // Most significant byte first: 00 00 01 02 gives 258.
    for (std::size_t i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

std::optional<std::vector<IsoBox>> isoChildren(std::span<const std::uint8_t> data) {
    std::vector<IsoBox> boxes;
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t left = data.size() - at;
        if (left < 8)
            return std::nullopt;
        std::uint64_t size = bigEndian(data.data() + at, 4);
        std::size_t header = 8;
        // Size 1 means a 64-bit size follows the type, making the header 16 bytes.
        if (size == 1) {
            if (left < 16)
                return std::nullopt;
            size = bigEndian(data.data() + at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = left;
        }
        // Rejecting a size below the header also keeps a zero-length box from stalling the walk.
        if (size < header || size > left)
            return std::nullopt;
        const auto whole = data.subspan(at, std::size_t(size));
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(whole.data() + 4), 4), whole,
                         whole.subspan(header)});
        at += std::size_t(size);
    }
    return boxes;
}

const IsoBox* findBox(const std::vector<IsoBox>& boxes, std::string_view type) {
    for (const IsoBox& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

std::optional<std::uint64_t> IsoReader::read(std::size_t bytes) {
    // More than eight bytes would not fit the 64-bit result.
    if (bytes > 8 || !has(bytes))
        return std::nullopt;
    const std::uint64_t value = bigEndian(data_.data() + at_, bytes);
    at_ += bytes;
    return value;
}

std::optional<std::span<const std::uint8_t>> IsoReader::take(std::size_t bytes) {
    if (!has(bytes))
        return std::nullopt;
    const auto part = data_.subspan(at_, bytes);
    at_ += bytes;
    return part;
}

void IsoWriter::put(std::uint64_t value, std::size_t bytes) {
    // Bytes past the value's eight are its leading zeros (reserved fields run to 12 bytes).
    for (std::size_t i = bytes; i-- > 0;)
        out_.push_back(i < 8 ? std::uint8_t(value >> (8 * i)) : 0);
}

std::size_t IsoWriter::open(std::string_view type) {
    const std::size_t at = out_.size();
    // A zero size word held here until close() fills it in.
    put(0, 4);
    put(type);
    return at;
}

std::size_t IsoWriter::openFull(std::string_view type, int version, std::uint32_t flags) {
    const std::size_t at = open(type);
    put(std::uint64_t(version), 1);
    put(flags, 3);
    return at;
}

void IsoWriter::close(std::size_t opened) {
    const std::uint64_t size = out_.size() - opened;
    if (size <= 0xFFFFFFFF) {
        for (int i = 0; i < 4; ++i)
            out_[opened + std::size_t(i)] = std::uint8_t(size >> (8 * (3 - i)));
        return;
    }
    // Larger than 32 bits can say: the 64-bit size goes after the type.
    std::vector<std::uint8_t> large(8);
    for (int i = 0; i < 8; ++i)
        large[std::size_t(i)] = std::uint8_t((size + 8) >> (8 * (7 - i)));
    out_.insert(out_.begin() + std::ptrdiff_t(opened + 8), large.begin(), large.end());
    // A 32-bit size of 1 tells readers to take the 64-bit size instead.
    out_[opened] = out_[opened + 1] = out_[opened + 2] = 0;
    out_[opened + 3] = 1;
}

} // namespace qm
