#pragma once

#include "media/bit_string.h"
#include "media/eighth_picture.h"
#include "media/jpeg_bit_reader.h"
#include "media/jpeg_huffman_table.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <jpeglib.h>

namespace qm {

/// zigzag[k]: the natural-order index of the k-th coefficient in the order the entropy coder sends them.
inline constexpr std::array<int, 64> zigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/// The most blocks an MCU of a scan this path carries holds.
inline constexpr int maxBlocksInMcu = 10;

/// Codes one block as libjpeg's baseline encoder does. False when the tables lack a code it needs or a
/// coefficient is out of baseline range.
bool encodeBlock(BitString& out, const HuffmanTable& dc, const HuffmanTable& ac, int& predictor,
                 const JCOEF* block);

/// The value nearest `value` among those of the sizes (categories) `has` accepts, 1 to `largest`; 0 when it
/// accepts none.
template <typename Has> int nearestCodable(int value, int largest, Has has) {
    const int magnitude = std::abs(value);
    int best = 0, bestError = magnitude;
    for (int size = 1; size <= largest; ++size) {
        if (!has(size))
            continue;
        const int low = 1 << (size - 1), high = (1 << size) - 1;
        const int nearest = std::clamp(magnitude, low, high);
        if (std::abs(nearest - magnitude) < bestError || best == 0) {
            best = nearest;
            bestError = std::abs(nearest - magnitude);
        }
    }
    return value < 0 ? -best : best;
}

/// Makes `block` (natural order, quantised with `quant`, its DC to be coded against `predictor`) one that
/// `dc` and `ac` have codes for, changing nothing a code exists for. A coefficient whose run and size the
/// AC table lacks takes, of what has codes, what changes the block's samples least: the nearest value after
/// the same run (zero when there is none: its zeros then join the next run), or the smallest value put in
/// one of the zeros before it with the nearest value after the shorter run that leaves. Zeros past sixteen
/// without a code for them end the block there; a DC difference without a code takes the nearest one that
/// has. False when the block cannot be coded (no end of block where one is needed, no DC code at all).
bool fitToTables(JCOEF* block, const UINT16* quant, const HuffmanTable& dc, const HuffmanTable& ac,
                 int predictor);

/// Reads a block's DC difference into `predictor`; false on a bad code or a value outside 16 bits.
[[gnu::always_inline]] inline bool readDc(BitReader& in, const HuffmanTable& dc, int& predictor) {
    const int dcBits = in.decode(dc);
    if (dcBits < 0)
        return false;
    if (dcBits)
        predictor += extend(in.take(dcBits), dcBits);
    return predictor >= SHRT_MIN && predictor <= SHRT_MAX;
}

/// One AC code and the value bits after it.
struct AcStep {
    enum Kind { coefficient, sixteenZeros, endOfBlock, bad };
    Kind kind = bad;
    int run = 0, size = 0, value = 0; // for a coefficient: the zeros before it and its value bits
};

/// Reads one AC code and its value bits: most codes come with them in one look at the skip table.
[[gnu::always_inline]] inline AcStep readAc(BitReader& in, const HuffmanTable& ac) {
    in.need(HuffmanTable::skipBits + 15);
    if (const HuffmanTable::Skip step = ac.skip(in.peek(HuffmanTable::skipBits)); step.length) {
        const int taken = step.length + step.size;
        const int value = int(in.peek(taken) & ((1u << step.size) - 1));
        in.consume(taken);
        if (step.advance == 0)
            return {AcStep::endOfBlock};
        if (step.advance == 17)
            return {AcStep::sixteenZeros};
        return {AcStep::coefficient, step.advance - 1, step.size, value};
    }
    const int symbol = in.decode(ac);
    if (symbol < 0)
        return {AcStep::bad};
    const int run = symbol >> 4, size = symbol & 15;
    if (size == 0)
        return {run == 15 ? AcStep::sixteenZeros : AcStep::endOfBlock};
    return {AcStep::coefficient, run, size, in.take(size)};
}

/// Reads one block: into `block` (natural order, which must be zeroed) when `Keep`, else following only the
/// DC predictor and moving over several AC codes at a time while they cannot reach the block's end. False
/// on a bad code, a run past the block's end or a DC value outside 16 bits, which the stamp leaves to
/// libjpeg.
template <bool Keep>
[[gnu::always_inline]] inline bool readBlock(BitReader& in, const HuffmanTable& dc, const HuffmanTable& ac,
                                             int& predictor, JCOEF* block) {
    if (!readDc(in, dc, predictor))
        return false;
    if constexpr (Keep)
        block[0] = JCOEF(predictor);
    for (int k = 1; k < 64;) {
        if constexpr (!Keep) {
            in.need(HuffmanTable::skipBits + 15);
            if (const HuffmanTable::Run many = ac.run(in.peek(HuffmanTable::runBits));
                many.bits && k + many.advance <= 63) {
                in.consume(many.bits);
                k += many.advance;
                if (many.ends)
                    break;
                continue;
            }
        }
        const AcStep step = readAc(in, ac);
        if (step.kind == AcStep::endOfBlock)
            break;
        if (step.kind == AcStep::bad)
            return false;
        if (step.kind == AcStep::sixteenZeros) {
            k += 16;
            continue;
        }
        k += step.run;
        if (k > 63)
            return false;
        if constexpr (Keep)
            block[zigzag[std::size_t(k)]] = JCOEF(extend(step.value, step.size));
        ++k;
    }
    return true;
}

[[gnu::always_inline]] inline bool decodeBlock(BitReader& in, const HuffmanTable& dc, const HuffmanTable& ac,
                                               int& predictor, JCOEF* block) {
    return readBlock<true>(in, dc, ac, predictor, block);
}

[[gnu::always_inline]] inline bool skipBlock(BitReader& in, const HuffmanTable& dc, const HuffmanTable& ac,
                                             int& predictor) {
    return readBlock<false>(in, dc, ac, predictor, nullptr);
}

/// Moves over `count` MCUs, following only the bits and the DC predictors. The reader is worked on as a
/// local copy so that its state stays in registers through this, the loop most of a photo goes through.
bool skipMcus(BitReader& in, std::span<const McuBlock> layout, const std::array<HuffmanTable, 4>& dc,
              const std::array<HuffmanTable, 4>& ac, std::array<int, 4>& predictors, std::int64_t first,
              std::int64_t count, EighthPicture* eighth);

} // namespace qm
