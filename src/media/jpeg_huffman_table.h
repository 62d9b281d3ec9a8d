#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace qm {

/// A Huffman table for reading (a lookahead table for codes up to 9 bits, canonical limits above) and for
/// writing (code and length of each symbol; length 0 for a symbol the table lacks).
class HuffmanTable {
public:
    static constexpr int lookBits = 9;
    // Bits a skip step looks at: most AC codes and their value bits fit together.
    static constexpr int skipBits = 11;

    // False for a table libjpeg would refuse (too many symbols, codes that overflow their length, a DC
    // symbol over 15) or one that names a symbol twice (its code for writing would be ambiguous).
    bool build(const JHUFF_TBL& table, bool dc) {
        std::array<std::uint8_t, 257> sizes{};
        int count = 0;
        for (int length = 1; length <= 16; ++length) {
            if (count + table.bits[length] > 256)
                return false;
            for (int i = 0; i < table.bits[length]; ++i)
                sizes[std::size_t(count++)] = std::uint8_t(length);
        }
        std::array<std::uint32_t, 256> codes{};
        std::uint32_t code = 0;
        int size = sizes[0];
        for (int p = 0; sizes[std::size_t(p)];) {
            while (sizes[std::size_t(p)] == size)
                codes[std::size_t(p++)] = code++;
            if (code >= (1u << size))
                return false;
            code <<= 1;
            ++size;
        }
        int p = 0;
        for (int length = 1; length <= 16; ++length) {
            if (table.bits[length] == 0) {
                maxCode_[std::size_t(length)] = -1;
                continue;
            }
            valueOffset_[std::size_t(length)] = p - int(codes[std::size_t(p)]);
            p += table.bits[length];
            maxCode_[std::size_t(length)] = int(codes[std::size_t(p - 1)]);
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t symbol = table.huffval[i];
            if ((dc && symbol > 15) || writeSize_[symbol] != 0)
                return false;
            values_[std::size_t(i)] = symbol;
            writeCode_[symbol] = std::uint16_t(codes[std::size_t(i)]);
            writeSize_[symbol] = sizes[std::size_t(i)];
            if (sizes[std::size_t(i)] <= lookBits) {
                const int shift = lookBits - sizes[std::size_t(i)];
                for (std::uint32_t fill = 0; fill < (1u << shift); ++fill)
                    look_[(codes[std::size_t(i)] << shift) | fill] = {sizes[std::size_t(i)], symbol};
            }
            if (!dc)
                addSkip(codes[std::size_t(i)], sizes[std::size_t(i)], symbol);
        }
        if (!dc)
            buildRuns();
        return true;
    }

    /// `table` with those of `wanted` it lacks added in the code space its codes leave free, as codes longer
    /// than or as long as its longest: in canonical order they come after every code it has, so each of
    /// those keeps its bits. All of them at the shortest length where they fit; where not all fit, those
    /// that do at 16 bits, in the order of `wanted`. The all-ones code is never given. A table without
    /// room, or lacking nothing, comes back as it is.
    static JHUFF_TBL withRoomFilled(const JHUFF_TBL& table, std::span<const std::uint8_t> wanted) {
        int count = 0, longest = 0;
        std::uint32_t next = 0; // the first code after the table's codes, at the longest length
        for (int length = 1; length <= 16; ++length) {
            count += table.bits[length];
            next = (next << 1) + table.bits[length];
            if (table.bits[length])
                longest = length;
        }
        if (count > 256)
            return table;
        next >>= 16 - std::max(longest, 1);
        std::array<bool, 256> present{};
        for (int i = 0; i < count; ++i)
            present[table.huffval[i]] = true;
        std::array<std::uint8_t, 256> missing{};
        int lacking = 0;
        for (const std::uint8_t symbol : wanted)
            if (!present[symbol]) {
                present[symbol] = true;
                missing[std::size_t(lacking++)] = symbol;
            }
        lacking = std::min(lacking, 256 - count);
        if (lacking == 0)
            return table;
        int length = std::max(longest, 1);
        std::int64_t room = 0;
        for (;; ++length) {
            const std::int64_t first = std::int64_t(next) << (length - std::max(longest, 1));
            room = std::max<std::int64_t>(0, (std::int64_t(1) << length) - 1 - first);
            if (room >= lacking || length == 16)
                break;
        }
        const int added = int(std::min<std::int64_t>({room, lacking, 255 - table.bits[length]}));
        if (added == 0)
            return table;
        JHUFF_TBL filled = table;
        filled.bits[length] = UINT8(filled.bits[length] + added);
        for (int i = 0; i < added; ++i)
            filled.huffval[count + i] = missing[std::size_t(i)];
        return filled;
    }

    /// What a baseline coder may need: DC categories 0–11; or end of block, sixteen zeros and every AC run
    /// with sizes 1–10, the smaller sizes first.
    static std::vector<std::uint8_t> baselineSymbols(bool dc) {
        std::vector<std::uint8_t> symbols;
        if (dc) {
            for (int category = 0; category <= 11; ++category)
                symbols.push_back(std::uint8_t(category));
            return symbols;
        }
        symbols = {0x00, 0xF0};
        for (int size = 1; size <= 10; ++size)
            for (int run = 0; run <= 15; ++run)
                symbols.push_back(std::uint8_t(run << 4 | size));
        return symbols;
    }

    // One step through an AC code of at most skipBits bits and its value bits: `length` of the code (0 when
    // it is longer, and the code must be read the long way), `size` of the value after it, and where it
    // leads: 0 ends the block, 1 to 16 is a value after advance − 1 zeros, 17 is a run of sixteen zeros.
    struct Skip {
        std::uint8_t length = 0, size = 0, advance = 0;
    };
    Skip skip(std::uint32_t bits) const { return skip_[bits]; }

    // Several AC codes and their values at once: what the next runBits bits hold in whole codes with their
    // value bits. `bits` taken (0 when not even one fits), `advance` over the block's positions, and `ends`
    // when the last of them is the end of block.
    struct Run {
        int bits, advance;
        bool ends;
    };
    static constexpr int runBits = 12;
    Run run(std::uint32_t bits) const {
        const std::uint16_t entry = runs_[bits];
        return {entry & 31, (entry >> 5) & 127, (entry >> 12) != 0};
    }

    struct Entry {
        std::uint8_t length = 0, symbol = 0;
    };
    Entry look(std::uint32_t bits) const { return look_[bits]; }
    // The symbol of the `length`-bit code `code` (longer than lookBits), or −1 when no code of that length is
    // that large.
    int symbolOf(int code, int length) const {
        return code <= maxCode_[std::size_t(length)]
                   ? values_[std::size_t(code + valueOffset_[std::size_t(length)])]
                   : -1;
    }
    std::uint16_t writeCode(int symbol) const { return writeCode_[std::size_t(symbol)]; }
    int writeSize(int symbol) const { return writeSize_[std::size_t(symbol)]; }

private:
    void addSkip(std::uint32_t code, int length, std::uint8_t symbol) {
        if (length > skipBits)
            return;
        const int run = symbol >> 4, size = symbol & 15;
        const auto advance = std::uint8_t(size ? run + 1 : run == 15 ? 17 : 0);
        for (std::uint32_t rest = 0; rest < (1u << (skipBits - length)); ++rest)
            skip_[(code << (skipBits - length)) | rest] = {std::uint8_t(length), std::uint8_t(size), advance};
    }

    // The symbol whose code starts `bits` (`available` bits, right-aligned) and its length; length 0 when the
    // bits hold no whole code.
    std::pair<int, int> codeIn(std::uint32_t bits, int available) const {
        for (int length = 1; length <= std::min(16, available); ++length) {
            const int code = int(bits >> (available - length));
            if (maxCode_[std::size_t(length)] >= 0 && code <= maxCode_[std::size_t(length)])
                return {length, values_[std::size_t(code + valueOffset_[std::size_t(length)])]};
        }
        return {0, 0};
    }

    void buildRuns() {
        for (std::uint32_t index = 0; index < (1u << runBits); ++index) {
            int taken = 0, advance = 0;
            bool ends = false;
            while (!ends) {
                const int left = runBits - taken;
                const auto [length, symbol] = codeIn(index & ((1u << left) - 1), left);
                const int run = symbol >> 4, size = symbol & 15;
                const int step = size ? run + 1 : run == 15 ? 16 : 0;
                if (length == 0 || length + size > left || advance + step > 63)
                    break;
                taken += length + size;
                advance += step;
                ends = step == 0;
            }
            runs_[index] = std::uint16_t(taken | advance << 5 | int(ends) << 12);
        }
    }

    std::array<std::uint16_t, 1 << runBits> runs_{};
    std::array<Entry, 1 << lookBits> look_{};
    std::array<Skip, 1 << skipBits> skip_{};
    std::array<int, 17> maxCode_{};
    std::array<int, 17> valueOffset_{};
    std::array<std::uint8_t, 256> values_{};
    std::array<std::uint16_t, 256> writeCode_{};
    std::array<std::uint8_t, 256> writeSize_{};
};

} // namespace qm
