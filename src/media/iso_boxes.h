#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// One box of an ISO base media file (HEIF, MP4): its four-character type and its payload, which lies
/// inside the bytes the box was read from.
struct IsoBox {
    std::string_view type;
    /// The whole box, header included.
    std::span<const std::uint8_t> whole;
    /// What follows the header (size, type and any 64-bit size).
    std::span<const std::uint8_t> payload;
};

/// The boxes `data` consists of, or nothing when one does not fit what is left of `data`: a size smaller
/// than its own header, or larger than the bytes after its start (so no size can move the walk outside
/// `data` or back into it). A size of 0 runs to the end.
std::optional<std::vector<IsoBox>> isoChildren(std::span<const std::uint8_t> data);

/// The first box of `type` among `boxes`, or null.
const IsoBox* findBox(const std::vector<IsoBox>& boxes, std::string_view type);

/// Big-endian fields read from a payload with every read checked against its end.
class IsoReader {
public:
    explicit IsoReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool has(std::size_t bytes) const { return bytes <= data_.size() - at_; }
    /// An unsigned field of `bytes` bytes (0–8; 0 reads nothing and gives 0), nothing past the end.
    std::optional<std::uint64_t> read(std::size_t bytes);
    std::optional<std::span<const std::uint8_t>> take(std::size_t bytes);

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

/// Writes boxes: big-endian fields, nested boxes whose sizes are filled in when they are closed.
class IsoWriter {
public:
    void put(std::uint64_t value, std::size_t bytes);
    void put(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void put(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }
    /// Opens a box of `type`; returns what close() takes.
    std::size_t open(std::string_view type);
    /// Opens a full box (version and flags after the type).
    std::size_t openFull(std::string_view type, int version, std::uint32_t flags);
    void close(std::size_t opened);

    std::size_t size() const { return out_.size(); }
    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

} // namespace qm
