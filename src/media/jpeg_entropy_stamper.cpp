#include "media/jpeg_entropy_stamper.h"

#include "media/exif_thumbnail.h"
#include "media/jpeg_block_region.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm {

namespace {

// zigzag[k]: the natural-order index of the k-th coefficient in the order the entropy coder sends them.
constexpr std::array<int, 64> zigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int maxBlocksInMcu = 10;
// Bytes of the source read between giving back its pages: the file is never held whole.
constexpr std::ptrdiff_t releaseStep = 1 << 20;
constexpr int startOfImage = 0xD8, startOfScan = 0xDA, temporary = 0x01;

// A Huffman table for reading (a lookahead table for codes up to 9 bits, canonical limits above) and for
// writing (code and length of each symbol; length 0 for a symbol the table lacks).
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

// A position in stuffed entropy-coded data: the byte at `at` (never a stuffed 0x00) with `bit` of its bits
// taken.
struct SourceAt {
    const std::uint8_t* at = nullptr;
    int bit = 0;
};

// Reads the bits of one restart interval's data from `begin`: stuffed bytes (every 0xFF followed by a
// stuffed 0x00) up to the first marker or `end`. Past them it reads zeros, as libjpeg does, and says so
// through `overran`.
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
    SourceAt where() const {
        const std::uint64_t bit = std::min(position(), dataBytes() * 8);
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

int extend(int value, int size) {
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// Bits not yet stuffed, most significant first.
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

// Reads a block's DC difference into `predictor`; false on a bad code or a value outside 16 bits.
[[gnu::always_inline]] inline bool readDc(BitReader& in, const HuffmanTable& dc, int& predictor) {
    const int dcBits = in.decode(dc);
    if (dcBits < 0)
        return false;
    if (dcBits)
        predictor += extend(in.take(dcBits), dcBits);
    return predictor >= SHRT_MIN && predictor <= SHRT_MAX;
}

// Reads one block into `block` (natural order, which must be zeroed). False on a bad code, a run past the
// block's end or a DC value outside 16 bits, which this class leaves to libjpeg.
[[gnu::always_inline]] inline bool decodeBlock(BitReader& in, const HuffmanTable& dc, const HuffmanTable& ac,
                                               int& predictor, JCOEF* block) {
    if (!readDc(in, dc, predictor))
        return false;
    block[0] = JCOEF(predictor);
    for (int k = 1; k < 64;) {
        // Most codes come with their value bits in one look at the skip table.
        in.need(HuffmanTable::skipBits + 15);
        const HuffmanTable::Skip step = ac.skip(in.peek(HuffmanTable::skipBits));
        int run = 0, bits = 0, value = 0;
        if (step.length) {
            const int taken = step.length + step.size;
            value = int(in.peek(taken) & ((1u << step.size) - 1));
            in.consume(taken);
            if (step.advance == 0)
                break;
            if (step.advance == 17) {
                k += 16;
                continue;
            }
            run = step.advance - 1;
            bits = step.size;
        } else {
            const int symbol = in.decode(ac);
            if (symbol < 0)
                return false;
            run = symbol >> 4;
            bits = symbol & 15;
            if (bits == 0) {
                if (run != 15)
                    break;
                k += 16;
                continue;
            }
            value = in.take(bits);
        }
        k += run;
        if (k > 63)
            return false;
        block[zigzag[std::size_t(k)]] = JCOEF(extend(value, bits));
        ++k;
    }
    return true;
}

// Moves over one block, following only the DC predictor; false where decodeBlock would be. AC codes are
// consumed with their value bits, several at a time while they cannot reach the block's end.
[[gnu::always_inline]] inline bool skipBlock(BitReader& in, const HuffmanTable& dc, const HuffmanTable& ac,
                                             int& predictor) {
    if (!readDc(in, dc, predictor))
        return false;
    for (int k = 1; k < 64;) {
        in.need(HuffmanTable::skipBits + 15);
        if (const HuffmanTable::Run many = ac.run(in.peek(HuffmanTable::runBits));
            many.bits && k + many.advance <= 63) {
            in.consume(many.bits);
            k += many.advance;
            if (many.ends)
                break;
            continue;
        }
        // A code within the table's bits and its value, at most 11 + 15 bits.
        const HuffmanTable::Skip step = ac.skip(in.peek(HuffmanTable::skipBits));
        int run = 0;
        if (step.length) {
            in.consume(step.length + step.size);
            if (step.advance == 0)
                break;
            if (step.advance == 17) {
                k += 16;
                continue;
            }
            run = step.advance - 1;
        } else {
            const int symbol = in.decode(ac);
            if (symbol < 0)
                return false;
            run = symbol >> 4;
            const int bits = symbol & 15;
            if (bits == 0) {
                if (run != 15)
                    break;
                k += 16;
                continue;
            }
            in.take(bits);
        }
        k += run;
        if (k > 63)
            return false;
        ++k;
    }
    return true;
}

// One block of an MCU, in the order the scan sends them.
struct McuBlock {
    int scanComponent = 0, frameComponent = 0, dx = 0, dy = 0;
};

// The picture at an eighth of its size, from each block's DC coefficient: one sample per block, as
// libjpeg's 1/8 scaling decodes it (the dequantised DC over eight, rounded, level-shifted and clamped).
class EighthPicture {
public:
    // `blocksWide`/`blocksHigh`: each component's blocks in an MCU; `quantDc`: each component's DC
    // quantiser (frame order).
    EighthPicture(const jpeg_decompress_struct& info, int mcusPerRow, int mcuRows,
                  std::span<const int> blocksWide, std::span<const int> blocksHigh,
                  std::span<const int> quantDc)
        : info_(&info), mcusPerRow_(mcusPerRow) {
        for (std::size_t ci = 0; ci < quantDc.size(); ++ci) {
            planes_[ci].stride = mcusPerRow * blocksWide[ci];
            planes_[ci].wide = blocksWide[ci];
            planes_[ci].high = blocksHigh[ci];
            planes_[ci].quantDc = quantDc[ci];
            planes_[ci].samples.assign(
                std::size_t(planes_[ci].stride) * std::size_t(mcuRows * blocksHigh[ci]), 128);
        }
        components_ = quantDc.size();
    }

    void put(const McuBlock& block, std::int64_t mcu, int dc) {
        Plane& plane = planes_[std::size_t(block.frameComponent)];
        const std::int64_t row = mcu / mcusPerRow_, column = mcu % mcusPerRow_;
        const std::int64_t x = column * plane.wide + block.dx, y = row * plane.high + block.dy;
        const int value = ((dc * plane.quantDc + 4) >> 3) + 128;
        plane.samples[std::size_t(y * plane.stride + x)] = std::uint8_t(std::clamp(value, 0, 255));
    }
    // Some of the data could not be read: no picture.
    void fail() { failed_ = true; }

    // RGB32, ⌈width / 8⌉ × ⌈height / 8⌉ pixels, chroma from the nearest sample; null when it failed.
    QImage image() const {
        if (failed_)
            return {};
        const int width = int((info_->image_width + 7) / 8), height = int((info_->image_height + 7) / 8);
        QImage out(width, height, QImage::Format_RGB32);
        if (out.isNull())
            return out;
        const int maxH = info_->max_h_samp_factor, maxV = info_->max_v_samp_factor;
        // The sample of each component every pixel column shows.
        std::array<std::vector<std::size_t>, JpegBlockRegion::maxComponents> columns;
        for (std::size_t ci = 0; ci < components_; ++ci)
            for (int x = 0; x < width; ++x)
                columns[ci].push_back(std::size_t(x * info_->comp_info[ci].h_samp_factor / maxH));
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            std::array<const std::uint8_t*, JpegBlockRegion::maxComponents> samples{};
            for (std::size_t ci = 0; ci < components_; ++ci)
                samples[ci] =
                    planes_[ci].samples.data() + std::size_t(y * info_->comp_info[ci].v_samp_factor / maxV) *
                                                     std::size_t(planes_[ci].stride);
            for (int x = 0; x < width; ++x) {
                float c[JpegBlockRegion::maxComponents] = {};
                for (std::size_t ci = 0; ci < components_; ++ci)
                    c[ci] = samples[ci][columns[ci][std::size_t(x)]];
                row[x] = JpegBlockRegion::displayed(info_->jpeg_color_space, c);
            }
        }
        return out;
    }

private:
    struct Plane {
        std::vector<std::uint8_t> samples;
        int stride = 0, wide = 1, high = 1, quantDc = 1;
    };

    const jpeg_decompress_struct* info_;
    int mcusPerRow_;
    std::size_t components_ = 0;
    std::array<Plane, JpegBlockRegion::maxComponents> planes_;
    bool failed_ = false;
};

// Moves over `count` MCUs, following only the bits and the DC predictors. The reader is worked on as a
// local copy so that its state stays in registers through this, the loop most of a photo goes through.
[[gnu::noinline]] bool skipMcus(BitReader& in, std::span<const McuBlock> layout,
                                const std::array<HuffmanTable, 4>& dc, const std::array<HuffmanTable, 4>& ac,
                                std::array<int, 4>& predictors, std::int64_t first, std::int64_t count,
                                EighthPicture* eighth) {
    BitReader reader = in;
    bool ok = true;
    for (std::int64_t mcu = first; ok && mcu < first + count; ++mcu)
        for (const McuBlock& block : layout) {
            const auto ci = std::size_t(block.scanComponent);
            if (!skipBlock(reader, dc[ci], ac[ci], predictors[ci])) {
                ok = false;
                break;
            }
            if (eighth)
                eighth->put(block, mcu, predictors[ci]);
        }
    in = reader;
    return ok;
}

// The file, mapped read-only.
class MappedFile {
public:
    static Result<MappedFile> open(const std::filesystem::path& path) {
        MappedFile file;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(error),
                        path.string());
        }
        file.fd_ = fd;
        file.size_ = std::size_t(info.st_size);
        file.identity_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        void* memory = file.size_ ? ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
        if (memory == MAP_FAILED)
            return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(errno),
                        path.string());
        ::madvise(memory, file.size_, MADV_SEQUENTIAL);
        file.data_ = file.released_ = static_cast<const std::uint8_t*>(memory);
        return file;
    }
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)), released_(other.released_), identity_(other.identity_) {}
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (data_)
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Open for copies the kernel makes without the bytes passing through this process.
    int descriptor() const { return fd_; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }
    // Device, inode, size and modification time: the same file with the same contents.
    using Identity = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
    const Identity& identity() const { return identity_; }

    // Gives back the pages before `upTo` once it is a release step past the last point given back (or at
    // the end, or back before it when the file is read again); they stay in the page cache and fault in
    // again when read. A file read front to back then holds only a few of its pages at a time.
    void release(const std::uint8_t* upTo) const {
        if (upTo >= released_ && upTo - released_ < releaseStep && upTo != end())
            return;
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const std::uintptr_t edge = std::uintptr_t(upTo) / page * page;
        if (edge > std::uintptr_t(data_))
            ::madvise(const_cast<std::uint8_t*>(data_), edge - std::uintptr_t(data_), MADV_DONTNEED);
        released_ = upTo;
    }

private:
    int fd_ = -1;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    mutable const std::uint8_t* released_ = nullptr;
    Identity identity_{};
};

// Where a stretch of entropy-coded data ends: the first marker at or after `from`.
struct DataEnd {
    const std::uint8_t* end = nullptr;   // first byte of the marker (its fill bytes included)
    const std::uint8_t* after = nullptr; // just past the marker code
    int marker = -1;                     // −1 when the file ends first
    std::uint64_t unstuffedBytes = 0;    // data bytes before `end`, stuffing not counted
};

DataEnd findDataEnd(const MappedFile& file, const std::uint8_t* from) {
    const std::uint8_t* limit = file.end();
    std::uint64_t stuffed = 0;
    for (const std::uint8_t* at = from;;) {
        file.release(at);
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(at, 0xFF, std::size_t(limit - at)));
        if (!ff || ff + 1 >= limit)
            return {};
        if (ff[1] == 0x00) {
            ++stuffed;
            at = ff + 2;
            continue;
        }
        const std::uint8_t* code = ff + 1;
        while (code < limit && *code == 0xFF)
            ++code;
        if (code >= limit)
            return {};
        return {ff, code + 1, *code, std::uint64_t(ff - from) - stuffed};
    }
}

// A stretch of MCU columns of one MCU row under the stamp, with the coefficients of its blocks, component
// by component (frame order), block row by block row.
struct Span {
    int band = 0, first = 0, end = 0;
    std::int64_t mcuFirst = 0, mcuEnd = 0; // as MCU numbers in scan order
    std::array<std::unique_ptr<JBLOCK[]>, JpegBlockRegion::maxComponents> blocks;
    std::array<int, JpegBlockRegion::maxComponents> rowLength{}; // blocks in a block row
};

// A run of MCUs coded again: the changed ones and the unchanged one after them in the same interval, where
// there is one.
struct Rewrite {
    SourceAt start, end;              // of the source's data it replaces
    std::array<int, 4> predictors{};  // DC predictors while coding, in scan component order
    std::vector<std::int64_t> mcus;   // the MCUs of the run, −1 for the unchanged one after it
    std::vector<const JCOEF*> blocks; // every block of the run, in scan order
    std::size_t encodedMcus = 0;      // MCUs coded so far
    bool read = false;                // every MCU of the run has been read
    BitString bits;
};

struct Interval {
    const std::uint8_t* begin = nullptr;
    DataEnd data;
    bool touched = false;
    SourceAt end;                 // where the last MCU's data ends
    std::size_t firstRewrite = 0; // the interval's rewrites, when touched
    std::size_t endRewrite = 0;
};

// Writes stuffed entropy-coded data and raw bytes to a stdio stream through a buffer.
class StuffedWriter {
public:
    explicit StuffedWriter(std::FILE* out)
        : out_(out), buffer_(std::make_unique<std::uint8_t[]>(chunk + 16)) {}

    // At a byte boundary.
    void raw(const std::uint8_t* bytes, std::size_t count) {
        flush();
        if (std::fwrite(bytes, 1, count, out_) != count)
            failed_ = true;
        wrote(count);
    }
    // The source's bytes from `from` on, at a byte boundary: copied by the kernel from file to file where it
    // can (they are not read into this process, nor its mapping's pages touched), written from the mapping
    // otherwise.
    void copy(const MappedFile& file, const std::uint8_t* from, std::size_t count) {
        flush();
        if (std::fflush(out_) != 0)
            failed_ = true;
        auto offset = loff_t(from - file.begin());
        while (count && copies_ && !failed_) {
            const ssize_t copied =
                ::copy_file_range(file.descriptor(), &offset, ::fileno(out_), nullptr, count, 0);
            if (copied <= 0) {
                // Not between these files (another file system, a pipe, an old kernel): written instead.
                copies_ = false;
                break;
            }
            from += copied;
            count -= std::size_t(copied);
            wrote(std::size_t(copied));
        }
        if (count)
            raw(from, count);
    }
    // `count` ≤ 32.
    [[gnu::always_inline]] void bits(std::uint32_t value, int count) {
        pending_ = (pending_ << count) | (value & ((std::uint64_t(1) << count) - 1));
        bits_ += count;
        if (bits_ >= 32) {
            bits_ -= 32;
            putWord(std::uint32_t(pending_ >> bits_));
            pending_ &= (std::uint64_t(1) << bits_) - 1;
        }
    }
    void bits(const BitString& string) {
        const std::vector<std::uint8_t> bytes = string.bytes();
        std::size_t at = 0;
        for (; at + 4 <= bytes.size(); at += 4)
            bits(std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                     std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3],
                 32);
        for (; at < bytes.size(); ++at)
            bits(bytes[at], 8);
        if (string.tailBits())
            bits(string.tail(), string.tailBits());
    }
    // Bits past the last whole byte.
    int pendingBits() const { return bits_ % 8; }
    // Fills the last byte with 1 bits, as encoders end a stretch of data before a marker.
    void padToByte() {
        if (const int partial = bits_ % 8)
            bits((1u << (8 - partial)) - 1, 8 - partial);
    }
    bool flush() {
        for (; bits_ >= 8; bits_ -= 8)
            putByte(std::uint8_t(pending_ >> (bits_ - 8)));
        pending_ &= (std::uint64_t(1) << bits_) - 1;
        if (used_ && std::fwrite(buffer_.get(), 1, used_, out_) != used_)
            failed_ = true;
        wrote(std::exchange(used_, 0));
        return !failed_;
    }

private:
    void putByte(std::uint8_t byte) {
        buffer_[used_++] = byte;
        if (byte == 0xFF)
            buffer_[used_++] = 0;
    }
    // Four bytes, most significant first, each 0xFF followed by its stuffed zero.
    [[gnu::always_inline]] void putWord(std::uint32_t word) {
        if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
            const std::uint32_t big = __builtin_bswap32(word);
            std::memcpy(&buffer_[used_], &big, sizeof big);
            used_ += 4;
        } else {
            for (int shift = 24; shift >= 0; shift -= 8)
                putByte(std::uint8_t(word >> shift));
        }
        if (used_ >= chunk)
            flush();
    }
    // The file is synced once written: every few megabytes the kernel is asked to start writing what is
    // there, so that the sync waits only for the last part.
    void wrote(std::size_t count) {
        if ((unsynced_ += count) < writebackStep)
            return;
        unsynced_ = 0;
        if (std::fflush(out_) != 0)
            failed_ = true;
        else
            ::sync_file_range(::fileno(out_), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    static constexpr std::size_t chunk = 1 << 16, writebackStep = std::size_t(4) << 20;
    std::FILE* out_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t pending_ = 0;
    int bits_ = 0; // in pending_, fewer than 32 between calls
    std::size_t unsynced_ = 0;
    bool copies_ = true; // the kernel copies between the files
    bool failed_ = false;
};

// Carries the source's data from `from` to `to` into `out` bit for bit: the stuffed bytes as they are when
// the output is at a byte boundary too, otherwise unstuffed, shifted and stuffed again. The pages read are
// given back as it goes.
void copySource(const MappedFile& file, SourceAt from, SourceAt to, StuffedWriter& out) {
    const std::uint8_t* at = from.at;
    if (at == to.at) {
        if (to.bit > from.bit)
            out.bits(std::uint32_t(*at >> (8 - to.bit)), to.bit - from.bit);
        return;
    }
    if (from.bit) {
        out.bits(*at, 8 - from.bit);
        at += *at == 0xFF ? 2 : 1;
    }
    if (out.pendingBits() == 0) {
        while (at < to.at) {
            const std::ptrdiff_t step = std::min(releaseStep, to.at - at);
            out.copy(file, at, std::size_t(step));
            file.release(at += step);
        }
    } else {
        for (const std::uint8_t* released = at; at < to.at;) {
            if (at - released > releaseStep)
                file.release(released = at);
            if (to.at - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at, sizeof word);
                word = __builtin_bswap64(word);
                const std::uint64_t inverted = ~word;
                if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                    out.bits(std::uint32_t(word >> 32), 32);
                    out.bits(std::uint32_t(word), 32);
                    at += 8;
                    continue;
                }
            }
            out.bits(*at, 8);
            at += *at == 0xFF ? 2 : 1;
        }
    }
    if (to.bit)
        out.bits(std::uint32_t(*to.at >> (8 - to.bit)), to.bit);
}

// A photo's scan read ahead in a thread of its own while the program starts: where each MCU row begins (its
// place in the data and the DC predictors there) and the eighth-size picture, so that a stamp of the photo
// starts reading at its own rows instead of at the top. Only for a scan without restart markers, whose rows
// can be found no other way.
class ReadAhead {
public:
    struct Row {
        std::uint64_t offset = 0; // of the byte holding the row's first bit, from the file's start
        int bit = 0;              // bits of that byte before it
        std::array<int, 4> predictors{};
    };

    explicit ReadAhead(std::filesystem::path path);
    // Stops the reading and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Whether the file read is `identity`, once it is open; false when it could not be read ahead.
    bool reads(const MappedFile::Identity& identity);
    // Whether the eighth-size picture is kept: the photo's EXIF holds a thumbnail to make again. Known once
    // reads() has answered.
    bool keepsEighth();
    // Ends the reading at the next row: what it found so far is kept.
    void stop() { stop_ = true; }
    // Where MCU row `row` starts, once the reading has got there; none when it stopped before it. Until then,
    // `meanwhile` is told where each row found on the way starts.
    std::optional<Row> row(int row, const std::function<void(std::uint64_t offset)>& meanwhile = {});
    // The eighth-size picture once the whole scan is read; null when the reading stopped early.
    QImage eighth();

private:
    void run();
    void finish(bool complete);

    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<MappedFile::Identity> identity_;
    std::vector<Row> rows_;
    bool finished_ = false, complete_ = false, keepsEighth_ = false;
    std::atomic<bool> stop_ = false;
    std::unique_ptr<JpegReader> reader_; // the header the eighth picture refers to
    std::optional<EighthPicture> eighth_;
    std::thread thread_;
};

// Blends the spans of a stamp in a thread of its own, in the order they are handed over, while the reading
// goes on to the next; once the reading is done, the reading thread blends what is left with it.
class SpanBlender {
public:
    explicit SpanBlender(std::function<void(std::size_t)> blend)
        : blend_(std::move(blend)), thread_([this] { run(); }) {}
    // Waits for the span being blended.
    ~SpanBlender() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    SpanBlender(const SpanBlender&) = delete;
    SpanBlender& operator=(const SpanBlender&) = delete;

    // Spans before `count` may be blended.
    void hand(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            handed_ = count;
            done_.resize(count);
        }
        changed_.notify_all();
    }
    // The spans blended so far, counted from the first.
    std::size_t blended() {
        std::lock_guard lock(mutex_);
        return blended_;
    }
    // Blends the spans no thread has taken yet in the calling thread too, and returns once every span
    // handed over is blended.
    std::size_t finish() {
        std::unique_lock lock(mutex_);
        while (next_ < handed_)
            blendNext(lock);
        changed_.wait(lock, [this] { return blended_ == handed_; });
        return blended_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || next_ < handed_; });
            if (stop_)
                return;
            blendNext(lock);
        }
    }
    // Takes the next span, blends it unlocked and counts it.
    void blendNext(std::unique_lock<std::mutex>& lock) {
        const std::size_t span = next_++;
        lock.unlock();
        blend_(span);
        lock.lock();
        done_[span] = true;
        while (blended_ < done_.size() && done_[blended_])
            ++blended_;
        changed_.notify_all();
    }

    std::function<void(std::size_t)> blend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    std::size_t handed_ = 0, next_ = 0, blended_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

class EntropyStamp {
public:
    // With `ahead`, the rows above the stamp are not read again; it reads on to the end only when
    // `aheadToTheEnd` (for its eighth-size picture).
    EntropyStamp(const jpeg_decompress_struct& info, const MappedFile& file,
                 std::shared_ptr<ReadAhead> ahead = nullptr, bool aheadToTheEnd = false)
        : info_(info), file_(file), ahead_(std::move(ahead)), aheadToTheEnd_(aheadToTheEnd) {}

    // Reads the header segments and the scan's layout; false for anything this class does not carry.
    bool prepare() {
        components_ = JpegBlockRegion::components(info_);
        if (components_.empty())
            return false;
        for (int i = 0; i < info_.comps_in_scan; ++i) {
            const jpeg_component_info& comp = *info_.cur_comp_info[i];
            const JHUFF_TBL* dc = info_.dc_huff_tbl_ptrs[comp.dc_tbl_no];
            const JHUFF_TBL* ac = info_.ac_huff_tbl_ptrs[comp.ac_tbl_no];
            if (!dc || !ac || !dc_[std::size_t(i)].build(*dc, true) || !ac_[std::size_t(i)].build(*ac, false))
                return false;
            const int h = info_.comps_in_scan == 1 ? 1 : comp.h_samp_factor;
            const int v = info_.comps_in_scan == 1 ? 1 : comp.v_samp_factor;
            for (int dy = 0; dy < v; ++dy)
                for (int dx = 0; dx < h; ++dx)
                    layout_.push_back({i, comp.component_index, dx, dy});
        }
        if (layout_.size() > maxBlocksInMcu)
            return false;
        for (const McuBlock& block : layout_) {
            const auto ci = std::size_t(block.frameComponent);
            blocksWide_[ci] = std::max(blocksWide_[ci], block.dx + 1);
            blocksHigh_[ci] = std::max(blocksHigh_[ci], block.dy + 1);
        }
        mcuWidth_ = 8 * info_.max_h_samp_factor;
        mcuHeight_ = 8 * info_.max_v_samp_factor;
        mcusPerRow_ = (int(info_.image_width) + mcuWidth_ - 1) / mcuWidth_;
        mcuRows_ = (int(info_.image_height) + mcuHeight_ - 1) / mcuHeight_;
        return readHeader();
    }

    // Keeps the DC coefficients while reading, for eighth(); the intervals the stamp does not reach are then
    // read too (and still copied as they are).
    void keepEighth() {
        std::array<int, JpegBlockRegion::maxComponents> quantDc{};
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
            quantDc[ci] = components_[ci].quant[0];
        eighth_.emplace(info_, mcusPerRow_, mcuRows_, std::span(blocksWide_).first(components_.size()),
                        std::span(blocksHigh_).first(components_.size()),
                        std::span<const int>(quantDc).first(components_.size()));
    }

    // The picture at an eighth of its size, once planned; null when not kept or not readable.
    QImage eighth() const { return eighth_ ? eighth_->image() : QImage(); }
    std::optional<EighthPicture> takeEighth() { return std::exchange(eighth_, std::nullopt); }

    // Reads a scan without restart markers to its end, telling `found` where each MCU row starts; false when
    // the data is not what it should be, or `stop` is set.
    bool readRows(const std::function<void(const ReadAhead::Row&)>& found, const std::atomic<bool>& stop) {
        if (info_.restart_interval)
            return false;
        BitReader in(scanBegin_, file_.end());
        std::array<int, 4> predictors{};
        for (int row = 0; row < mcuRows_; ++row) {
            if (stop)
                return false;
            const SourceAt at = in.where();
            found({std::uint64_t(at.at - file_.begin()), at.bit, predictors});
            if (!skipMcus(in, layout_, dc_, ac_, predictors, std::int64_t(row) * mcusPerRow_, mcusPerRow_,
                          eighth_ ? &*eighth_ : nullptr) ||
                in.overran())
                return false;
            file_.release(in.at());
        }
        return true;
    }

    // Finds the intervals and reads those under `overlays`; false when the data is not what it should be or
    // the stamp needs a code the tables lack.
    bool plan(const std::vector<PlacedOverlay>& overlays) {
        overlays_ = &overlays;
        makeSpans();
        // With more than one span, the second core blends each while the next is read.
        if (spans_.size() > 1 && std::thread::hardware_concurrency() > 1)
            blender_.emplace([this](std::size_t span) { blend(spans_[span]); });
        const std::int64_t total = std::int64_t(mcusPerRow_) * mcuRows_;
        const std::int64_t length = info_.restart_interval ? std::int64_t(info_.restart_interval) : total;
        const std::int64_t count = (total + length - 1) / length;
        const std::uint8_t* at = scanBegin_;
        std::size_t span = 0;
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t first = k * length, end = std::min(total, first + length);
            while (span < spans_.size() && spans_[span].mcuEnd <= first)
                ++span;
            Interval interval;
            interval.begin = at;
            interval.touched = span < spans_.size() && spans_[span].mcuFirst < end;
            if (interval.touched) {
                if (!readInterval(interval, first, end))
                    return false;
            } else {
                interval.data = findDataEnd(file_, at);
                if (eighth_)
                    readDcs(at, first, end);
            }
            const int expected = k + 1 < count ? int(JPEG_RST0 + (k & 7)) : int(JPEG_EOI);
            if (interval.data.marker != expected)
                return false;
            intervals_.push_back(interval);
            at = interval.data.after;
            file_.release(at);
        }
        file_.release(file_.end());
        return settle(blender_ ? blender_->finish() : settled_) && encodePending() &&
               pending_ == rewrites_.size();
    }

    // Writes the start of image, `segments` and the source's other segments up to the scan to `stream`. Once
    // they are written, the data above the stamp is written while its rows are found.
    void writeHead(std::span<const JpegSegment> segments, std::FILE* stream) {
        StuffedWriter& out = out_.emplace(stream);
        static constexpr std::uint8_t soi[] = {0xFF, startOfImage};
        out.raw(soi, sizeof soi);
        for (const JpegSegment& segment : segments) {
            const std::size_t length = segment.payload.size() + 2;
            const std::uint8_t head[] = {0xFF, std::uint8_t(segment.marker), std::uint8_t(length >> 8),
                                         std::uint8_t(length)};
            out.raw(head, sizeof head);
            out.raw(segment.payload.data(), segment.payload.size());
        }
        for (const auto& [from, to] : headerSegments_)
            out.raw(from, std::size_t(to - from));
        copied_ = scanBegin_;
    }

    // Writes the stamped file, the head too unless written already; false when writing failed.
    bool write(std::span<const JpegSegment> segments, std::FILE* stream) {
        if (!out_)
            writeHead(segments, stream);
        StuffedWriter& out = *out_;
        for (std::size_t k = 0; k < intervals_.size(); ++k) {
            const Interval& interval = intervals_[k];
            const bool last = k + 1 == intervals_.size();
            if (!interval.touched) {
                out.copy(file_, interval.begin,
                         std::size_t((last ? interval.data.end : interval.data.after) - interval.begin));
                file_.release(interval.data.after);
                continue;
            }
            // Bytes written while the stamp's rows were found lie before its first rewrite.
            SourceAt at{std::max(interval.begin, copied_), 0};
            for (std::size_t r = interval.firstRewrite; r < interval.endRewrite; ++r) {
                const Rewrite& rewrite = rewrites_[r];
                copySource(file_, at, rewrite.start, out);
                out.bits(rewrite.bits);
                at = rewrite.end;
            }
            copySource(file_, at, interval.end, out);
            out.padToByte();
            if (!last) {
                const std::uint8_t marker[] = {0xFF, std::uint8_t(interval.data.marker)};
                out.raw(marker, sizeof marker);
            }
        }
        static constexpr std::uint8_t eoi[] = {0xFF, JPEG_EOI};
        out.raw(eoi, sizeof eoi);
        return out.flush();
    }

    // Whether the head has been written.
    bool headWritten() const { return out_.has_value(); }
    // Just past the source's end-of-image marker, from the file's start; once planned.
    std::uint64_t imageEnd() const { return std::uint64_t(intervals_.back().data.after - file_.begin()); }

private:
    // The segments from the start-of-image marker to the start of scan, APPn and COM left out (the caller
    // gives those); the scan must start where libjpeg found it.
    bool readHeader() {
        const std::uint8_t* at = file_.begin() + 2;
        while (at + 4 <= file_.end()) {
            if (*at != 0xFF)
                return false;
            const std::uint8_t* start = at;
            while (at < file_.end() && *at == 0xFF)
                ++at;
            if (at + 3 > file_.end())
                return false;
            const int marker = *at;
            if (marker == startOfImage || marker == temporary ||
                (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7))
                return false;
            const std::size_t length = std::size_t(at[1]) << 8 | at[2];
            if (length < 2 || at + 1 + length > file_.end())
                return false;
            const std::uint8_t* end = at + 1 + length;
            const bool metadata = (marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) || marker == JPEG_COM;
            if (!metadata)
                headerSegments_.emplace_back(start, end);
            at = end;
            if (marker == startOfScan) {
                scanBegin_ = at;
                return true;
            }
        }
        return false;
    }

    void makeSpans() {
        int firstBand = INT_MAX, endBand = 0;
        for (const PlacedOverlay& overlay : *overlays_) {
            firstBand = std::min(firstBand, overlay.rect.top() / mcuHeight_);
            endBand = std::max(endBand, std::min(mcuRows_, overlay.rect.bottom() / mcuHeight_ + 1));
        }
        for (int band = firstBand; band < endBand; ++band)
            for (const auto& [first, end] :
                 JpegBlockRegion::touchedColumns(*overlays_, band, mcuWidth_, mcuHeight_)) {
                Span& span = spans_.emplace_back();
                span.band = band;
                span.first = first;
                span.end = std::min(end, mcusPerRow_);
                span.mcuFirst = std::int64_t(band) * mcusPerRow_ + first;
                span.mcuEnd = std::int64_t(band) * mcusPerRow_ + span.end;
                for (std::size_t ci = 0; ci < components_.size(); ++ci)
                    span.rowLength[ci] = (span.end - first) * blocksWide_[ci];
            }
    }

    // The span holding MCU `mcu`, or null.
    Span* spanAt(std::int64_t mcu, std::size_t& cursor) {
        while (cursor < spans_.size() && spans_[cursor].mcuEnd <= mcu)
            ++cursor;
        return cursor < spans_.size() && spans_[cursor].mcuFirst <= mcu ? &spans_[cursor] : nullptr;
    }

    // Reads one MCU into `blocks`; the reader is worked on as a local copy, its state in registers.
    bool readMcu(BitReader& in, std::array<int, 4>& predictors, std::int64_t mcu, JCOEF* const* blocks) {
        BitReader reader = in;
        for (std::size_t b = 0; b < layout_.size(); ++b) {
            const std::size_t ci = std::size_t(layout_[b].scanComponent);
            if (!decodeBlock(reader, dc_[ci], ac_[ci], predictors[ci], blocks[b]))
                return false;
            if (eighth_)
                eighth_->put(layout_[b], mcu, predictors[ci]);
        }
        in = reader;
        return true;
    }

    // Reads the DC coefficients of an interval the stamp does not reach, for the eighth-size picture.
    void readDcs(const std::uint8_t* begin, std::int64_t first, std::int64_t end) {
        BitReader in(begin, file_.end());
        std::array<int, 4> predictors{};
        for (std::int64_t mcu = first; mcu < end;) {
            const std::int64_t step = std::min<std::int64_t>(end - mcu, 1024);
            if (!skipMcus(in, layout_, dc_, ac_, predictors, mcu, step, &*eighth_) || in.overran()) {
                eighth_->fail();
                return;
            }
            mcu += step;
            file_.release(in.at());
        }
    }

    bool readInterval(Interval& interval, std::int64_t first, std::int64_t end) {
        BitReader in(interval.begin, file_.end());
        std::array<int, 4> predictors{};
        std::int64_t mcu = first;
        // The rows above the stamp, already read ahead: start at the stamp's first row.
        if (ahead_ && !info_.restart_interval && !spans_.empty())
            if (const auto row = ahead_->row(spans_.front().band, [this](std::uint64_t offset) {
                    copyUpTo(file_.begin() + offset);
                })) {
                in = BitReader(file_.begin() + row->offset, file_.end());
                if (row->bit) {
                    in.need(row->bit);
                    in.consume(row->bit);
                }
                predictors = row->predictors;
                mcu = std::int64_t(spans_.front().band) * mcusPerRow_;
                if (!aheadToTheEnd_)
                    ahead_->stop();
            }
        std::size_t cursor = 0;
        interval.firstRewrite = rewrites_.size();
        std::array<JCOEF*, maxBlocksInMcu> blocks{};
        while (mcu < end) {
            Span* span = spanAt(mcu, cursor);
            if (!span) {
                // Up to the next stretch under the stamp, read only to follow the bits and predictors.
                const std::int64_t next =
                    cursor < spans_.size() ? std::min(end, spans_[cursor].mcuFirst) : end;
                while (mcu < next) {
                    const std::int64_t step = std::min<std::int64_t>(next - mcu, 1024);
                    if (!skipMcus(in, layout_, dc_, ac_, predictors, mcu, step,
                                  eighth_ ? &*eighth_ : nullptr))
                        return false;
                    mcu += step;
                    file_.release(in.at());
                }
                continue;
            }
            Rewrite& rewrite = rewrites_.emplace_back();
            rewrite.start = in.where();
            rewrite.predictors = predictors;
            for (; mcu < end && (span = spanAt(mcu, cursor)); ++mcu) {
                if (!span->blocks[0])
                    // Held from the span's first MCU read to its blending.
                    for (std::size_t ci = 0; ci < components_.size(); ++ci)
                        span->blocks[ci] = std::make_unique<JBLOCK[]>(std::size_t(span->rowLength[ci]) *
                                                                      std::size_t(blocksHigh_[ci]));
                const int column = int(mcu - span->mcuFirst);
                for (std::size_t b = 0; b < layout_.size(); ++b) {
                    const McuBlock& block = layout_[b];
                    const std::size_t ci = std::size_t(block.frameComponent);
                    const int h = blocksWide_[ci];
                    blocks[b] =
                        span->blocks[ci][std::size_t(block.dy * span->rowLength[ci] + column * h + block.dx)];
                }
                if (!readMcu(in, predictors, mcu, blocks.data()))
                    return false;
                rewrite.mcus.push_back(mcu);
                rewrite.blocks.insert(rewrite.blocks.end(), blocks.begin(),
                                      blocks.begin() + std::ptrdiff_t(layout_.size()));
                if (mcu + 1 == span->mcuEnd && !finish(*span))
                    return false;
            }
            if (mcu < end) {
                // The next MCU keeps its coefficients; coding it again sets its DC differences against the
                // run's new values.
                for (std::size_t b = 0; b < layout_.size(); ++b)
                    blocks[b] = seamBlocks_.emplace_back().data();
                if (!readMcu(in, predictors, mcu, blocks.data()))
                    return false;
                rewrite.mcus.push_back(-1);
                rewrite.blocks.insert(rewrite.blocks.end(), blocks.begin(),
                                      blocks.begin() + std::ptrdiff_t(layout_.size()));
                ++mcu;
            }
            rewrite.end = in.where();
            rewrite.read = true;
        }
        interval.endRewrite = rewrites_.size();
        interval.end = in.where();
        // The data must end with the last MCU, at most 7 bits of padding after it.
        interval.data = findDataEnd(file_, in.at());
        return !in.overran() && (in.dataBytes() + interval.data.unstuffedBytes) * 8 - in.position() < 8;
    }

    // Writes the source's bytes up to `to`, unchanged, when the head has been written: the data above the
    // stamp's first row.
    void copyUpTo(const std::uint8_t* to) {
        if (!out_)
            return;
        while (copied_ < to) {
            const std::ptrdiff_t step = std::min(releaseStep, to - copied_);
            out_->copy(file_, copied_, std::size_t(step));
            file_.release(copied_ += step);
        }
    }

    void blend(Span& span) {
        std::array<std::array<JBLOCKROW, MAX_SAMP_FACTOR>, JpegBlockRegion::maxComponents> rows{};
        std::array<JBLOCKROW*, JpegBlockRegion::maxComponents> rowLists{};
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            for (int by = 0; by < blocksHigh_[ci]; ++by)
                rows[ci][std::size_t(by)] =
                    span.blocks[ci].get() + std::size_t(by) * std::size_t(span.rowLength[ci]);
            rowLists[ci] = rows[ci].data();
        }
        JpegBlockRegion region(info_, components_, span.band, span.first, span.end);
        region.blend(*overlays_, rowLists.data());
    }

    // Blends a span whose MCUs have all been read, or hands it to the blending thread, and settles the
    // spans blended so far.
    bool finish(Span& span) {
        const auto read = std::size_t(&span - spans_.data()) + 1;
        if (!blender_) {
            blend(span);
            return settle(read);
        }
        blender_->hand(read);
        return settle(blender_->blended());
    }

    // Codes every MCU that waited for the spans before `blended` and lets their coefficients go: only the
    // spans still being read or blended are held.
    bool settle(std::size_t blended) {
        for (; settled_ < blended; ++settled_) {
            blendedBefore_ = spans_[settled_].mcuEnd;
            if (!encodePending())
                return false;
            for (auto& blocks : spans_[settled_].blocks)
                blocks.reset();
        }
        return true;
    }

    // Codes, run by run and in order, the MCUs whose coefficients are final: those of blended spans and the
    // unchanged ones after runs. False when the tables lack a code.
    bool encodePending() {
        for (; pending_ < rewrites_.size(); ++pending_) {
            Rewrite& rewrite = rewrites_[pending_];
            for (; rewrite.encodedMcus < rewrite.mcus.size(); ++rewrite.encodedMcus) {
                const std::int64_t mcu = rewrite.mcus[rewrite.encodedMcus];
                if (mcu >= blendedBefore_)
                    return true;
                for (std::size_t b = 0; b < layout_.size(); ++b) {
                    const std::size_t ci = std::size_t(layout_[b].scanComponent);
                    if (!encodeBlock(rewrite.bits, dc_[ci], ac_[ci], rewrite.predictors[ci],
                                     rewrite.blocks[rewrite.encodedMcus * layout_.size() + b]))
                        return false;
                }
            }
            if (!rewrite.read)
                return true;
        }
        return true;
    }

    const jpeg_decompress_struct& info_;
    const MappedFile& file_;
    std::vector<JpegBlockRegion::Component> components_;
    std::array<HuffmanTable, 4> dc_, ac_;
    std::vector<McuBlock> layout_;
    std::array<int, JpegBlockRegion::maxComponents> blocksWide_{},
        blocksHigh_{}; // of each component in an MCU
    int mcuWidth_ = 8, mcuHeight_ = 8, mcusPerRow_ = 0, mcuRows_ = 0;
    std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> headerSegments_;
    const std::uint8_t* scanBegin_ = nullptr;
    const std::vector<PlacedOverlay>* overlays_ = nullptr;
    std::optional<EighthPicture> eighth_;
    std::shared_ptr<ReadAhead> ahead_;
    bool aheadToTheEnd_ = false;
    std::vector<Span> spans_;
    std::deque<std::array<JCOEF, 64>> seamBlocks_;
    std::vector<Rewrite> rewrites_;
    std::size_t pending_ = 0;        // the first rewrite not wholly coded
    std::int64_t blendedBefore_ = 0; // every span before this MCU is blended
    std::size_t settled_ = 0;        // spans blended and coded
    std::vector<Interval> intervals_;
    std::optional<StuffedWriter> out_;
    const std::uint8_t* copied_ = nullptr; // the scan's data before this is written
    // Last, so that it stops before the spans it blends go.
    std::optional<SpanBlender> blender_;
};

ReadAhead::ReadAhead(std::filesystem::path path) : path_(std::move(path)), thread_([this] { run(); }) {}

ReadAhead::~ReadAhead() {
    stop_ = true;
    thread_.join();
}

// Whether the EXIF of `info` (read with its markers) holds a thumbnail, which a stamp makes again.
bool hasExifThumbnail(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0)
            return ExifThumbnail::thumbnailSize({marker->data, marker->data_length}).has_value();
    return false;
}

void ReadAhead::run() {
    auto reader = JpegReader::open(path_, true);
    if (!reader || !JpegEntropyStamper::canStamp((*reader)->info()) || (*reader)->info().restart_interval)
        return finish(false);
    auto file = MappedFile::open(path_);
    if (!file)
        return finish(false);
    const bool thumbnail = hasExifThumbnail((*reader)->info());
    {
        std::lock_guard lock(mutex_);
        identity_ = file->identity();
        keepsEighth_ = thumbnail;
    }
    changed_.notify_all();
    EntropyStamp stamp((*reader)->info(), *file);
    if (!stamp.prepare())
        return finish(false);
    if (thumbnail)
        stamp.keepEighth();
    const bool complete = stamp.readRows(
        [this](const Row& row) {
            {
                std::lock_guard lock(mutex_);
                rows_.push_back(row);
            }
            changed_.notify_all();
        },
        stop_);
    {
        std::lock_guard lock(mutex_);
        eighth_ = stamp.takeEighth();
        reader_ = std::move(*reader);
    }
    finish(complete);
}

void ReadAhead::finish(bool complete) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        complete_ = complete;
    }
    changed_.notify_all();
}

bool ReadAhead::reads(const MappedFile::Identity& identity) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return identity_ || finished_; });
    return identity_ == identity;
}

bool ReadAhead::keepsEighth() {
    std::lock_guard lock(mutex_);
    return keepsEighth_;
}

std::optional<ReadAhead::Row> ReadAhead::row(int row,
                                             const std::function<void(std::uint64_t offset)>& meanwhile) {
    std::unique_lock lock(mutex_);
    for (std::size_t told = 0;;) {
        changed_.wait(
            lock, [&] { return int(rows_.size()) > row || finished_ || (meanwhile && rows_.size() > told); });
        if (int(rows_.size()) > row)
            return rows_[std::size_t(row)];
        if (finished_)
            return std::nullopt;
        told = rows_.size();
        const std::uint64_t offset = rows_.back().offset;
        lock.unlock();
        meanwhile(offset);
        lock.lock();
    }
}

QImage ReadAhead::eighth() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
    return complete_ && eighth_ ? eighth_->image() : QImage();
}

// The photo read ahead for the next stamp, if any.
std::mutex readAheadMutex;
std::shared_ptr<ReadAhead> pendingReadAhead;

// The read ahead of the file `identity` names, taken for a stamp; null when there is none.
std::shared_ptr<ReadAhead> takeReadAhead(const MappedFile::Identity& identity) {
    std::shared_ptr<ReadAhead> ahead;
    {
        std::lock_guard lock(readAheadMutex);
        ahead = std::exchange(pendingReadAhead, nullptr);
    }
    return ahead && ahead->reads(identity) ? ahead : nullptr;
}

} // namespace

void JpegEntropyStamper::readAhead(const std::filesystem::path& path) {
    // Only a regular file: a pipe's bytes would be taken from the stamp itself.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    auto ahead = std::make_shared<ReadAhead>(path);
    std::lock_guard lock(readAheadMutex);
    pendingReadAhead = std::move(ahead);
}

bool JpegEntropyStamper::canStamp(const jpeg_decompress_struct& info) {
    if (!JpegCoefficientStamper::canStamp(info) || info.progressive_mode || info.arith_code ||
        info.comps_in_scan != info.num_components || info.Ss != 0 || info.Se != DCTSIZE2 - 1 ||
        info.Ah != 0 || info.Al != 0)
        return false;
    if (info.num_components == 1)
        return info.max_h_samp_factor == 1 && info.max_v_samp_factor == 1;
    int blocks = 0;
    for (int ci = 0; ci < info.num_components; ++ci)
        blocks += info.comp_info[ci].h_samp_factor * info.comp_info[ci].v_samp_factor;
    return blocks <= maxBlocksInMcu;
}

Result<bool> JpegEntropyStamper::stamp(JpegReader& source, const JpegCoefficientStamper::Placement& place,
                                       const Segments& segments, bool keepEighth, std::FILE* out,
                                       const std::filesystem::path& outPath, std::uint64_t* imageEnd) {
    const jpeg_decompress_struct& info = source.info();
    if (!canStamp(info))
        return false;
    auto file = MappedFile::open(source.path());
    if (!file)
        return std::unexpected(file.error());
    std::shared_ptr<ReadAhead> ahead = takeReadAhead(file->identity());
    // A thumbnail wants the eighth-size picture: from the read ahead only when it keeps one.
    if (ahead && keepEighth && !ahead->keepsEighth())
        ahead = nullptr;
    EntropyStamp stamp(info, *file, ahead, keepEighth);
    if (!stamp.prepare())
        return false;
    if (keepEighth && !ahead)
        stamp.keepEighth();
    const auto overlays = place();
    if (!overlays)
        return std::unexpected(overlays.error());
    const auto tooLarge = [](const std::vector<JpegSegment>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const JpegSegment& segment) { return segment.payload.size() > 65533; });
    };
    // With a read ahead and no eighth-size picture to wait for, the head goes first and the data above the
    // stamp is written while the read ahead finds the stamp's rows. A file declined after that is cut back.
    const long start = std::ftell(out);
    std::vector<JpegSegment> written;
    if (ahead && !keepEighth && start >= 0) {
        written = segments([] { return QImage(); });
        if (tooLarge(written))
            return false;
        stamp.writeHead(written, out);
    }
    if (!stamp.plan(*overlays)) {
        if (stamp.headWritten() && (std::fflush(out) != 0 || ::ftruncate(::fileno(out), start) != 0 ||
                                    std::fseek(out, start, SEEK_SET) != 0))
            return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                        outPath.string());
        return false;
    }
    if (!stamp.headWritten()) {
        written = segments([&stamp, &ahead] { return ahead ? ahead->eighth() : stamp.eighth(); });
        if (tooLarge(written))
            return false;
    }
    if (!stamp.write(written, out))
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    outPath.string());
    if (imageEnd)
        *imageEnd = stamp.imageEnd();
    return true;
}

} // namespace qm
