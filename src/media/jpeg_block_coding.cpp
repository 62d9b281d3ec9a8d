#include "media/jpeg_block_coding.h"

#include <algorithm>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

namespace {

int bitLength(int magnitude) {
    return magnitude == 0 ? 0 : 32 - __builtin_clz(unsigned(magnitude));
}

// Bit k set when the k-th of `coefficients` is not zero.
std::uint64_t nonzeroMask(const std::array<JCOEF, 64>& coefficients) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t k = 0; k < 64; k += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&coefficients[k]));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&coefficients[k + 8]));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
        mask |= std::uint64_t(~unsigned(_mm_movemask_epi8(zeros)) & 0xFFFFu) << k;
    }
#else
    for (std::size_t k = 0; k < 64; ++k)
        mask |= std::uint64_t(coefficients[k] != 0) << k;
#endif
    return mask;
}

} // namespace

bool fitToTables(JCOEF* block, const UINT16* quant, const HuffmanTable& dc, const HuffmanTable& ac,
                 int predictor) {
    const int difference = block[0] - predictor;
    const int dcSize = bitLength(std::abs(difference));
    if (dcSize > 11 || dc.writeSize(dcSize) == 0) {
        int fitted = nearestCodable(difference, 11, [&dc](int size) { return dc.writeSize(size) != 0; });
        const bool zero = dc.writeSize(0) != 0;
        if (fitted == 0 && !zero)
            return false;
        if (zero && (fitted == 0 || std::abs(difference) <= std::abs(fitted - difference)))
            fitted = 0;
        block[0] = JCOEF(predictor + fitted);
    }
    const auto has = [&ac](int run, int size) { return ac.writeSize(run << 4 | size) != 0; };
    const auto squared = [quant](int difference, int position) {
        const double error = double(difference) * quant[zigzag[std::size_t(position)]];
        return error * error;
    };
    int k = 1; // the first position not coded yet
    for (int next = 1; next < 64; ++next) {
        JCOEF& coefficient = block[zigzag[std::size_t(next)]];
        if (coefficient == 0)
            continue;
        while (next - k > 15 && ac.writeSize(0xF0) != 0)
            k += 16;
        if (next - k > 15) {
            // No code for sixteen zeros: the block ends before them.
            for (int rest = next; rest < 64; ++rest)
                block[zigzag[std::size_t(rest)]] = 0;
            break;
        }
        const int value = coefficient, size = bitLength(std::abs(value));
        if (size <= 10 && has(next - k, size)) {
            k = next + 1;
            continue;
        }
        // The nearest value after the same run (zero when it has no code: its zeros join the next run), or
        // a smallest value put in a zero before it, splitting the run into two that have codes.
        const int run = next - k;
        int best = nearestCodable(value, 10, [&](int s) { return has(run, s); });
        double bestError = squared(value - best, next);
        int split = -1, inserted = 0;
        for (int at = k; at < next; ++at) {
            int smallest = 0;
            for (int s = 1; s <= 10 && !smallest; ++s)
                if (has(at - k, s))
                    smallest = 1 << (s - 1);
            if (!smallest || squared(smallest, at) >= bestError)
                continue;
            const int after = next - at - 1;
            const int fitted = nearestCodable(value, 10, [&](int s) { return has(after, s); });
            const double error = squared(smallest, at) + squared(value - fitted, next);
            if (error < bestError) {
                bestError = error;
                best = fitted;
                split = at;
                inserted = value < 0 ? -smallest : smallest;
            }
        }
        coefficient = JCOEF(best);
        if (split >= 0) {
            block[zigzag[std::size_t(split)]] = JCOEF(inserted);
            k = split + 1;
        }
        if (best != 0)
            k = next + 1;
    }
    return k == 64 || ac.writeSize(0x00) != 0;
}

// Codes one block as libjpeg's baseline encoder does. False when the tables lack a code it needs or a
// coefficient is out of baseline range.
bool encodeBlock(BitString& out, const HuffmanTable& dc, const HuffmanTable& ac, int& predictor,
                 const JCOEF* block) {
    // A symbol's code and the `bits` value bits after it: at most 16 + 11 bits, put together.
    const auto put = [&out](const HuffmanTable& table, int symbol, int v, int bits) {
        const int size = table.writeSize(symbol);
        if (size == 0)
            return false;
        const std::uint32_t value = std::uint32_t(v < 0 ? v - 1 : v) & ((1u << bits) - 1);
        out.put(std::uint32_t(table.writeCode(symbol)) << bits | value, size + bits);
        return true;
    };
    const int difference = block[0] - predictor;
    predictor = block[0];
    const int dcBits = bitLength(std::abs(difference));
    if (dcBits > 11 || !put(dc, dcBits, difference, dcBits))
        return false;
    std::array<JCOEF, 64> ordered;
    for (std::size_t k = 0; k < 64; ++k)
        ordered[k] = block[zigzag[k]];
    // The loop visits only the coefficients that are not zero, in zigzag order.
    std::uint64_t nonzero = nonzeroMask(ordered) & ~std::uint64_t(1);
    int k = 1;
    while (nonzero) {
        const int next = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = next - k;
        for (; run > 15; run -= 16)
            if (!put(ac, 0xF0, 0, 0))
                return false;
        const int v = ordered[std::size_t(next)];
        const int bits = bitLength(std::abs(v));
        if (bits > 10 || !put(ac, (run << 4) | bits, v, bits))
            return false;
        k = next + 1;
    }
    return k == 64 || put(ac, 0x00, 0, 0);
}

// Moves over `count` MCUs, following only the bits and the DC predictors. The reader is worked on as a
// local copy so that its state stays in registers through this, the loop most of a photo goes through.
bool skipMcus(BitReader& in, std::span<const McuBlock> layout, const std::array<HuffmanTable, 4>& dc,
              const std::array<HuffmanTable, 4>& ac, std::array<int, 4>& predictors, std::int64_t first,
              std::int64_t count, EighthPicture* eighth) {
    BitReader reader = in;
    bool ok = true;
    if (!eighth) {
        for (std::int64_t mcu = first; ok && mcu < first + count; ++mcu)
            for (const McuBlock& block : layout) {
                const auto ci = std::size_t(block.scanComponent);
                if (!skipBlock(reader, dc[ci], ac[ci], predictors[ci])) {
                    ok = false;
                    break;
                }
            }
        in = reader;
        return ok;
    }
    std::array<bool, maxBlocksInMcu> whole{};
    for (std::size_t b = 0; b < layout.size(); ++b)
        whole[b] = eighth->needsBlock(layout[b].frameComponent);
    std::array<JCOEF, DCTSIZE2> coefficients;
    for (std::int64_t mcu = first; ok && mcu < first + count; ++mcu)
        for (std::size_t b = 0; b < layout.size(); ++b) {
            const McuBlock& block = layout[b];
            const auto ci = std::size_t(block.scanComponent);
            if (whole[b]) {
                coefficients.fill(0);
                ok = decodeBlock(reader, dc[ci], ac[ci], predictors[ci], coefficients.data());
                if (ok)
                    eighth->put(block, mcu, coefficients.data());
            } else {
                ok = skipBlock(reader, dc[ci], ac[ci], predictors[ci]);
                if (ok)
                    eighth->put(block, mcu, predictors[ci]);
            }
            if (!ok)
                break;
        }
    in = reader;
    return ok;
}

} // namespace qm
