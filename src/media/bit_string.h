#pragma once

#include <cstdint>
#include <vector>

namespace qm {

/// Bits not yet stuffed, most significant first.
class BitString {
public:
    // `bits` ≤ 32.
    void put(std::uint32_t value, int bits) {
        pending_ = (pending_ << bits) | (value & ((std::uint64_t(1) << bits) - 1));
        bits_ += bits;
        if (bits_ >= 32) {
            bits_ -= 32;
            const auto word = std::uint32_t(pending_ >> bits_);
            const std::uint8_t bytes[] = {std::uint8_t(word >> 24), std::uint8_t(word >> 16),
                                          std::uint8_t(word >> 8), std::uint8_t(word)};
            bytes_.insert(bytes_.end(), bytes, bytes + 4);
            pending_ &= (std::uint64_t(1) << bits_) - 1;
        }
    }
    // The whole bytes, and the bits after them right-aligned (fewer than 8).
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> whole = bytes_;
        for (int left = bits_; left >= 8; left -= 8)
            whole.push_back(std::uint8_t(pending_ >> (left - 8)));
        return whole;
    }
    std::uint32_t tail() const { return std::uint32_t(pending_ & ((1u << (bits_ % 8)) - 1)); }
    int tailBits() const { return bits_ % 8; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t pending_ = 0;
    int bits_ = 0; // in pending_, fewer than 32
};

} // namespace qm
