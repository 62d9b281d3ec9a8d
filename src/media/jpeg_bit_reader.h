#pragma once

#include "media/jpeg_huffman_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qm {

/// A position in stuffed entropy-coded data: the byte at `at` (never a stuffed 0x00) with `bit` of its bits
/// taken.
struct SourceAt {
    const std::uint8_t* at = nullptr;
    int bit = 0;
};

/// Reads the bits of one restart interval's data from `begin`: stuffed bytes (every 0xFF followed by a
/// stuffed 0x00) up to the first marker or `end`. Past them it reads zeros, as libjpeg does, and says so
/// through `overran`.
class BitReader {
public:
    BitReader(const std::uint8_t* begin, const std::uint8_t* end) : begin_(begin), next_(begin), end_(end) {}

    [[gnu::always_inline]] void need(int bits) {
        if (bits_ < bits)
            fill();
    }
    [[gnu::always_inline]] std::uint32_t peek(int bits) const {
        return std::uint32_t(buffer_ >> (64 - bits));
    }
    [[gnu::always_inline]] void consume(int bits) {
        buffer_ <<= bits;
        bits_ -= bits;
    }
    [[gnu::always_inline]] int take(int bits) {
        need(bits);
        const int value = int(peek(bits));
        consume(bits);
        return value;
    }
    // The next byte to load: where the data goes on, or the marker that ends it.
    const std::uint8_t* at() const { return next_; }
    // Bits consumed since the interval's start, stuffing not counted.
    std::uint64_t position() const { return loaded_ * 8 - std::uint64_t(bits_); }
    // Data bytes loaded, stuffing and the zeros past the data not counted.
    std::uint64_t dataBytes() const { return loaded_ - zeros_; }
    bool overran() const { return position() > dataBytes() * 8; }

    // Where the next bit to consume lies in the stuffed data. Loaded bytes are walked back from `at`: a
    // 0x00 after 0xFF is always stuffing, since a data byte 0xFF is always followed by its stuffed zero.
    SourceAt where() const { return where(position()); }
    // Where the bit at `position` (one consumed already, counted as position() counts) lies.
    SourceAt where(std::uint64_t position) const {
        const std::uint64_t bit = std::min(position, dataBytes() * 8);
        const std::uint8_t* at = next_;
        for (std::uint64_t back = dataBytes() - bit / 8; back; --back)
            at -= at - 2 >= begin_ && at[-1] == 0x00 && at[-2] == 0xFF ? 2 : 1;
        return {at, int(bit % 8)};
    }

    [[gnu::always_inline]] int decode(const HuffmanTable& table) {
        need(16);
        const HuffmanTable::Entry entry = table.look(peek(HuffmanTable::lookBits));
        if (entry.length) {
            consume(entry.length);
            return entry.symbol;
        }
        for (int length = HuffmanTable::lookBits + 1; length <= 16; ++length)
            if (const int symbol = table.symbolOf(int(peek(length)), length); symbol >= 0) {
                consume(length);
                return symbol;
            }
        return -1;
    }

private:
    [[gnu::always_inline]] void fill() {
        // Eight bytes at a time while none of them is 0xFF (stuffing or a marker).
        if (end_ - next_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, next_, sizeof word);
            word = __builtin_bswap64(word);
            const std::uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                const int bytes = (64 - bits_) / 8;
                buffer_ |= (word >> (64 - 8 * bytes)) << (64 - bits_ - 8 * bytes);
                next_ += bytes;
                bits_ += 8 * bytes;
                loaded_ += std::uint64_t(bytes);
                return;
            }
        }
        while (bits_ <= 56) {
            std::uint64_t byte = 0;
            if (next_ < end_ && (*next_ != 0xFF || (next_ + 1 < end_ && next_[1] == 0x00))) {
                byte = *next_;
                next_ += byte == 0xFF ? 2 : 1;
            } else {
                // A marker (or the file's end): the data is over.
                end_ = next_;
                ++zeros_;
            }
            buffer_ |= byte << (56 - bits_);
            bits_ += 8;
            ++loaded_;
        }
    }

    const std::uint8_t* begin_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    int bits_ = 0;
    std::uint64_t loaded_ = 0, zeros_ = 0;
};

/// The signed value of `size` value bits, as the entropy coder sends it.
inline int extend(int value, int size) {
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

} // namespace qm
