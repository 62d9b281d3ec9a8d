#include "media/jpeg_progressive_stamper.h"

#include "media/bit_string.h"
#include "media/jpeg_bit_reader.h"
#include "media/jpeg_block_coding.h"
#include "media/jpeg_block_region.h"
#include "media/jpeg_huffman_table.h"
#include "media/jpeg_scan_data.h"
#include "media/mapped_file.h"
#include "media/stuffed_writer.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace qm {

namespace {

// As for the sequential path: how far fitting the stamped blocks to the tables may take them from their exact
// coding, as the PSNR of their samples.
constexpr double minimumFittedPsnr = 40;
// More scans than any encoder writes (libjpeg's scripts have ten or so): such a file is left to the
// coefficient path, which reads it however it is made.
constexpr std::size_t maxScans = 64;
// Table segments an encoder writes: some before each scan.
constexpr std::size_t maxTableSegments = 4 * maxScans;

constexpr int defineHuffmanTables = 0xC4, startOfScan = 0xDA, defineRestartInterval = 0xDD;
constexpr int endOfBand = 0x00, sixteenZeros = 0xF0;

int bitLength(int magnitude) {
    return magnitude == 0 ? 0 : 32 - __builtin_clz(unsigned(magnitude));
}

// The codes of one Huffman table, for writing; length 0 for a symbol it lacks.
struct Codes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> size{};

    explicit Codes(const HuffmanTable& table) {
        for (int symbol = 0; symbol < 256; ++symbol) {
            code[std::size_t(symbol)] = table.writeCode(symbol);
            size[std::size_t(symbol)] = std::uint8_t(table.writeSize(symbol));
        }
    }
    Codes() = default;
    bool has(int symbol) const { return size[std::size_t(symbol)] != 0; }
    void put(BitString& out, int symbol) const {
        out.put(code[std::size_t(symbol)], size[std::size_t(symbol)]);
    }
};

// Lengths adding up to `count`, each an end-of-band run `ac` has a code for; empty when there are none.
std::vector<int> runParts(int count, const Codes& ac) {
    int smallest = 0;
    for (int n = 0; n <= 14 && !smallest; ++n)
        if (ac.has(n << 4))
            smallest = 1 << n;
    std::vector<int> parts;
    while (count > 0) {
        int part = 0;
        for (int n = 14; n >= 0 && !part; --n) {
            if (!ac.has(n << 4) || (1 << n) > count)
                continue;
            int length = std::min(count, (2 << n) - 1);
            // Leave a rest the table can code.
            if (count > length && count - length < smallest)
                length = count - smallest;
            if (length >= (1 << n))
                part = length;
        }
        if (!part)
            return {};
        parts.push_back(part);
        count -= part;
    }
    return parts;
}

// `count` bits (up to 64) of `value`.
void putBits(BitString& out, std::uint64_t value, int count) {
    if (count > 32) {
        out.put(std::uint32_t(value >> 32), count - 32);
        count = 32;
    }
    if (count)
        out.put(std::uint32_t(value), count);
}

void putRunCode(BitString& out, const Codes& ac, int length) {
    const int n = bitLength(length) - 1;
    ac.put(out, n << 4);
    if (n)
        out.put(std::uint32_t(length - (1 << n)), n);
}

enum class Kind { dcFirst, dcRefine, acFirst, acRefine };

// A stretch of a scan's units (blocks in a scan of one component, MCUs in one of several) that is coded
// anew: the stamp's, and in a first DC scan the unchanged unit after them, whose DC difference changes.
struct Cut {
    std::int64_t first = 0, end = 0;
    bool seam = false;          // the last unit is the unchanged one after the stamp
    std::vector<JCOEF*> blocks; // the blocks of each unit, in scan order
    std::array<int, 4> predictors{};
    int runBefore = 0;              // blocks before `first` of an end-of-band run that reaches it
    int runAfter = 0;               // blocks from `end` on of the source's run that reaches into the stretch
    SourceAt runCode, afterRunCode; // where that run's code starts and ends, when runBefore > 0
    SourceAt from, to;              // the source's data of the stretch
    BitString lead, body;           // the run code before the stretch, and the stretch coded anew
};

struct Scan {
    Kind kind = Kind::dcFirst;
    int ss = 0, se = 0, ah = 0, al = 0;
    int count = 1;                  // components in the scan
    std::array<int, 4> component{}; // frame index of each
    std::array<int, 4> dcTable{};   // definition of each component's table, in a first DC scan
    int acTable = -1;               // definition of the table of an AC scan
    std::array<Codes, 4> dc;
    Codes ac;
    std::vector<McuBlock> layout; // the blocks of a unit
    std::int64_t units = 0;
    const std::uint8_t* segmentsBegin = nullptr; // the marker ending the previous scan's data
    const std::uint8_t* dataBegin = nullptr;
    DataEnd data;
    SourceAt dataEnd; // just past the last unit's bits
    std::vector<Cut> cuts;
};

// What the reading of a scan knows between units.
struct ScanState {
    BitReader in;
    std::array<int, 4> predictors{};
    int eobrun = 0; // blocks left in the end-of-band run, the next one included
    std::int64_t runStart = 0;
    std::uint64_t runCodeAt = 0, afterRunCodeAt = 0;
};

// A stretch of MCU columns of one MCU row under the stamp, with the coefficients of its blocks, component by
// component, block row by block row.
struct Span {
    int band = 0, first = 0, end = 0;
    std::array<std::unique_ptr<JBLOCK[]>, JpegBlockRegion::maxComponents> blocks;
    std::array<int, JpegBlockRegion::maxComponents> rowLength{};
};

// The bits set in `bits`, without the library call a build for every x86-64 makes of std::popcount.
int bitCount(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int((bits * 0x0101010101010101u) >> 56);
}

// Bits `first` to `last` (zigzag positions); none when last < first.
std::uint64_t bandFrom(int first, int last) {
    if (last < first)
        return 0;
    return (~std::uint64_t(0) >> (63 - last)) & (~std::uint64_t(0) << first);
}

void skipBits(BitReader& in, int count) {
    for (; count > 0; count -= 24) {
        const int step = std::min(count, 24);
        in.need(step);
        in.consume(step);
    }
}

void correct(JCOEF& coefficient, int bit) {
    if ((coefficient & bit) == 0)
        coefficient = JCOEF(coefficient >= 0 ? coefficient + bit : coefficient - bit);
}

class ProgressiveStamp {
public:
    ProgressiveStamp(const jpeg_decompress_struct& info, const MappedFile& file) : info_(info), file_(file) {}

    // The file's layout and every scan's header; false for anything this class does not carry.
    bool prepare() {
        components_ = JpegBlockRegion::components(info_);
        if (components_.empty() || components_.size() > JpegBlockRegion::maxComponents)
            return false;
        mcuWidth_ = 8 * info_.max_h_samp_factor;
        mcuHeight_ = 8 * info_.max_v_samp_factor;
        mcusPerRow_ = (int(info_.image_width) + mcuWidth_ - 1) / mcuWidth_;
        mcuRows_ = (int(info_.image_height) + mcuHeight_ - 1) / mcuHeight_;
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            const jpeg_component_info& comp = info_.comp_info[ci];
            wide_[ci] =
                int((std::int64_t(info_.image_width) * comp.h_samp_factor + mcuWidth_ - 1) / mcuWidth_);
            high_[ci] =
                int((std::int64_t(info_.image_height) * comp.v_samp_factor + mcuHeight_ - 1) / mcuHeight_);
            coefficientBits_[ci].fill(-1);
        }
        auto head = readJpegHead(file_);
        if (!head)
            return false;
        head_ = std::move(*head);
        for (const auto& [from, to] : head_.segments) {
            const std::uint8_t* at = from;
            while (at < to && *at == 0xFF)
                ++at;
            if (at + 3 <= to && *at == defineHuffmanTables && !readTables(from, at + 3, to))
                return false;
        }
        const auto& [sosBegin, sosEnd] = head_.segments.back();
        if (!addScan(sosBegin, sosEnd, nullptr, head_.scanBegin))
            return false;
        for (;;) {
            Scan& scan = scans_.back();
            scan.data = findDataEnd(file_, scan.dataBegin);
            if (scan.data.marker == JPEG_EOI)
                return true;
            if (scan.data.marker < 0 || scans_.size() >= maxScans || !readSegments(scan.data.end))
                return false;
        }
    }

    // Adds to each table the symbols the scans that use it may need for the stamp, where its codes leave
    // room, and makes the segments that define grown tables anew; false when one would outgrow its marker.
    bool growTables() {
        // Of each definition: whether a first DC scan uses it, and the longest zero run and largest size the
        // AC scans that use it can have (sizes 1 only in refinement scans).
        std::vector<char> dc(definitions_.size());
        std::vector<int> longestRun(definitions_.size(), -1), largestSize(definitions_.size(), 0);
        for (const Scan& scan : scans_) {
            if (scan.kind == Kind::dcFirst)
                for (int i = 0; i < scan.count; ++i)
                    dc[std::size_t(scan.dcTable[std::size_t(i)])] = 1;
            if (scan.ss > 0) {
                const auto d = std::size_t(scan.acTable);
                longestRun[d] = std::max(longestRun[d], std::min(15, scan.se - scan.ss));
                largestSize[d] = std::max(largestSize[d], scan.ah ? 1 : std::max(1, 10 - scan.al));
            }
        }
        bool grown = false;
        for (std::size_t d = 0; d < definitions_.size(); ++d) {
            std::vector<std::uint8_t> wanted;
            if (dc[d]) {
                wanted = HuffmanTable::baselineSymbols(true);
            } else if (longestRun[d] >= 0) {
                // The stamp's edges want large values after short runs most.
                wanted = {endOfBand};
                if (longestRun[d] == 15)
                    wanted.push_back(sixteenZeros);
                for (int run = 0; run <= longestRun[d]; ++run)
                    for (int size = 1; size <= largestSize[d]; ++size)
                        wanted.push_back(std::uint8_t(run << 4 | size));
                for (int n = 1; n <= 14; ++n)
                    wanted.push_back(std::uint8_t(n << 4));
            }
            JHUFF_TBL& table = definitions_[d];
            const JHUFF_TBL filled = HuffmanTable::withRoomFilled(table, wanted);
            grown |= std::memcmp(filled.bits, table.bits, sizeof table.bits) != 0;
            table = filled;
        }
        if (!grown)
            return true;
        for (const TableSegment& segment : tableSegments_) {
            std::vector<std::uint8_t> bytes = {0xFF, defineHuffmanTables, 0, 0};
            for (const auto& [kind, d] : segment.tables) {
                appendHuffmanTable(bytes, kind, definitions_[std::size_t(d)]);
            }
            const std::size_t length = bytes.size() - 2;
            if (length > 0xFFFF)
                return false;
            bytes[2] = std::uint8_t(length >> 8);
            bytes[3] = std::uint8_t(length);
            rewritten_.emplace(segment.begin, std::move(bytes));
        }
        for (std::size_t k = 0; k < head_.segments.size(); ++k)
            if (const auto table = rewritten_.find(head_.segments[k].first); table != rewritten_.end())
                headTables_.emplace(k, table->second);
        return true;
    }

    // Reads every scan, gathering the blocks under `overlays`, blends them and codes their parts of each
    // scan; false when the data is not what it should be or the tables cannot code the stamp within the
    // bound.
    bool plan(const std::vector<PlacedOverlay>& overlays) {
        overlays_ = &overlays;
        if (!makeSpans() || !growTables())
            return false;
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
            nonzero_[ci].assign(std::size_t(wide_[ci]) * std::size_t(high_[ci]), 0);
        for (Scan& scan : scans_) {
            makeCuts(scan);
            if (!read(scan))
                return false;
        }
        for (auto& mask : nonzero_)
            std::vector<std::uint64_t>().swap(mask);
        for (Span& span : spans_)
            blend(span);
        if (!fitDc() || !fitAc())
            return false;
        if (fittingError_ > double(fittedSamples_) * 255 * 255 / std::pow(10.0, minimumFittedPsnr / 10))
            return false;
        for (Scan& scan : scans_)
            for (Cut& cut : scan.cuts)
                if (!encode(scan, cut))
                    return false;
        return true;
    }

    bool write(std::span<const JpegSegment> segments, std::FILE* stream) {
        StuffedWriter out(stream);
        head_.write(out, segments, headTables_);
        for (const Scan& scan : scans_) {
            if (scan.segmentsBegin)
                writeSegments(out, scan.segmentsBegin, scan.dataBegin);
            SourceAt at{scan.dataBegin, 0};
            for (const Cut& cut : scan.cuts) {
                if (cut.runBefore) {
                    copySource(file_, at, cut.runCode, out);
                    out.bits(cut.lead);
                    at = cut.afterRunCode;
                }
                copySource(file_, at, cut.from, out);
                out.bits(cut.body);
                at = cut.to;
            }
            copySource(file_, at, scan.dataEnd, out);
            out.padToByte();
        }
        static constexpr std::uint8_t eoi[] = {0xFF, JPEG_EOI};
        out.raw(eoi, sizeof eoi);
        return out.flush();
    }

    // The segments between two scans as they are, but tables grown.
    void writeSegments(StuffedWriter& out, const std::uint8_t* begin, const std::uint8_t* end) const {
        for (const std::uint8_t* at = begin; at < end;) {
            const std::uint8_t* code = at;
            while (*code == 0xFF)
                ++code;
            const std::uint8_t* next = code + 1 + (std::size_t(code[1]) << 8 | code[2]);
            if (const auto table = rewritten_.find(at); table != rewritten_.end())
                out.raw(table->second.data(), table->second.size());
            else
                out.raw(at, std::size_t(next - at));
            at = next;
        }
    }

    std::uint64_t imageEnd() const { return std::uint64_t(scans_.back().data.after - file_.begin()); }

private:
    // The segments between two scans, up to the next start of scan: tables are taken in, restart intervals
    // must be none, comments and application data are carried; anything else is left to libjpeg.
    bool readSegments(const std::uint8_t* begin) {
        for (const std::uint8_t* at = begin; at + 4 <= file_.end();) {
            if (*at != 0xFF)
                return false;
            const std::uint8_t* start = at;
            while (at < file_.end() && *at == 0xFF)
                ++at;
            if (at + 3 > file_.end())
                return false;
            const int marker = *at;
            const std::size_t length = std::size_t(at[1]) << 8 | at[2];
            if (length < 2 || at + 1 + length > file_.end())
                return false;
            const std::uint8_t* payload = at + 3;
            const std::uint8_t* end = at + 1 + length;
            if (marker == startOfScan)
                return addScan(start, end, begin, end);
            if (marker == defineHuffmanTables) {
                if (!readTables(start, payload, end))
                    return false;
            } else if (marker == defineRestartInterval) {
                if (length != 4 || payload[0] || payload[1])
                    return false;
            } else if (!((marker >= JPEG_APP0 && marker <= JPEG_APP0 + 15) || marker == JPEG_COM)) {
                return false;
            }
            at = end;
        }
        return false;
    }

    // The tables a DHT segment starting at `segment` defines, its payload from `at` to `end`.
    bool readTables(const std::uint8_t* segment, const std::uint8_t* at, const std::uint8_t* end) {
        // More table segments than scans could use: what is kept of them must not grow with the file.
        if (tableSegments_.size() >= maxTableSegments)
            return false;
        TableSegment& defined = tableSegments_.emplace_back();
        defined.begin = segment;
        while (at < end) {
            if (end - at < 17)
                return false;
            const int slot = *at & 15, type = *at >> 4;
            std::size_t symbols = 0;
            for (int length = 1; length <= 16; ++length)
                symbols += at[length];
            if (slot >= NUM_HUFF_TBLS || type > 1 || symbols > 256 || std::size_t(end - at) < 17 + symbols ||
                definitions_.size() >= maxTableSegments * 2 * NUM_HUFF_TBLS)
                return false;
            JHUFF_TBL& table = definitions_.emplace_back();
            std::copy_n(at + 1, 16, table.bits + 1);
            std::copy_n(at + 17, symbols, table.huffval);
            const int d = int(definitions_.size() - 1);
            (type ? acTables_ : dcTables_)[std::size_t(slot)] = d;
            defined.tables.emplace_back(*at, d);
            at += 17 + symbols;
        }
        return true;
    }

    // A scan header (the SOS segment from `begin` to `end`); false for one out of the progression's order.
    bool addScan(const std::uint8_t* begin, const std::uint8_t* end, const std::uint8_t* segmentsBegin,
                 const std::uint8_t* dataBegin) {
        const std::uint8_t* at = begin;
        while (*at == 0xFF)
            ++at;
        at += 3;
        const int count = *at++;
        if (count < 1 || count > 4 || end - at != 2 * count + 3)
            return false;
        Scan& scan = scans_.emplace_back();
        scan.count = count;
        scan.segmentsBegin = segmentsBegin;
        scan.dataBegin = dataBegin;
        int previous = -1;
        std::array<int, 4> dcSlot{}, acSlot{};
        for (int i = 0; i < count; ++i, at += 2) {
            int index = -1;
            for (std::size_t ci = 0; ci < components_.size(); ++ci)
                if (info_.comp_info[ci].component_id == at[0])
                    index = int(ci);
            if (index <= previous)
                return false;
            previous = index;
            scan.component[std::size_t(i)] = index;
            dcSlot[std::size_t(i)] = at[1] >> 4;
            acSlot[std::size_t(i)] = at[1] & 15;
        }
        scan.ss = at[0];
        scan.se = at[1];
        scan.ah = at[2] >> 4;
        scan.al = at[2] & 15;
        if (scan.ss > scan.se || scan.se > 63 || (scan.ss == 0) != (scan.se == 0) ||
            (scan.ss && count != 1) || scan.al > 13 || (scan.ah && scan.al != scan.ah - 1))
            return false;
        scan.kind = scan.ss == 0 ? (scan.ah ? Kind::dcRefine : Kind::dcFirst)
                                 : (scan.ah ? Kind::acRefine : Kind::acFirst);
        // Each coefficient is sent first, then refined a bit at a time; the DC before any AC.
        for (int i = 0; i < count; ++i) {
            auto& bits = coefficientBits_[std::size_t(scan.component[std::size_t(i)])];
            if (scan.ss > 0 && bits[0] < 0)
                return false;
            for (int k = scan.ss; k <= scan.se; ++k) {
                if (scan.ah == 0 ? bits[std::size_t(k)] >= 0 : bits[std::size_t(k)] != scan.ah)
                    return false;
                bits[std::size_t(k)] = scan.al;
            }
        }
        if (scan.kind == Kind::dcFirst)
            for (int i = 0; i < count; ++i) {
                if (dcSlot[std::size_t(i)] >= NUM_HUFF_TBLS)
                    return false;
                scan.dcTable[std::size_t(i)] = dcTables_[std::size_t(dcSlot[std::size_t(i)])];
                if (scan.dcTable[std::size_t(i)] < 0)
                    return false;
            }
        if (scan.ss > 0) {
            if (acSlot[0] >= NUM_HUFF_TBLS || acTables_[std::size_t(acSlot[0])] < 0)
                return false;
            scan.acTable = acTables_[std::size_t(acSlot[0])];
        }
        if (count == 1) {
            const int ci = scan.component[0];
            scan.layout = {{0, ci, 0, 0}};
            scan.units = std::int64_t(wide_[std::size_t(ci)]) * high_[std::size_t(ci)];
        } else {
            for (int i = 0; i < count; ++i) {
                const jpeg_component_info& comp = info_.comp_info[scan.component[std::size_t(i)]];
                for (int dy = 0; dy < comp.v_samp_factor; ++dy)
                    for (int dx = 0; dx < comp.h_samp_factor; ++dx)
                        scan.layout.push_back({i, scan.component[std::size_t(i)], dx, dy});
            }
            if (scan.layout.size() > maxBlocksInMcu)
                return false;
            scan.units = std::int64_t(mcusPerRow_) * mcuRows_;
        }
        return true;
    }

    // The stretches under the stamp, their blocks allocated; false when they would take more memory than the
    // coefficient path may (a stamp over most of a huge picture), which then decides.
    bool makeSpans() {
        std::uint64_t bytes = 0;
        for (const auto& [band, first, end] :
             JpegBlockRegion::stretches(*overlays_, mcuWidth_, mcuHeight_, mcusPerRow_, mcuRows_)) {
            Span& span = spans_.emplace_back();
            span.band = band;
            span.first = first;
            span.end = end;
            for (std::size_t ci = 0; ci < components_.size(); ++ci) {
                span.rowLength[ci] = (end - first) * info_.comp_info[ci].h_samp_factor;
                // Each block, and where each scan's stretch finds it.
                bytes += std::uint64_t(span.rowLength[ci]) *
                         std::uint64_t(info_.comp_info[ci].v_samp_factor) *
                         (sizeof(JBLOCK) + sizeof(JCOEF*) * scans_.size());
            }
        }
        if (bytes > JpegCoefficientStamper::maxCoefficientBytes)
            return false;
        for (Span& span : spans_)
            for (std::size_t ci = 0; ci < components_.size(); ++ci)
                span.blocks[ci] = std::make_unique<JBLOCK[]>(std::size_t(span.rowLength[ci]) *
                                                             std::size_t(info_.comp_info[ci].v_samp_factor));
        return true;
    }

    JCOEF* blockOf(Span& span, int ci, int row, int column) {
        return span.blocks[std::size_t(ci)][std::size_t(row * span.rowLength[std::size_t(ci)] + column)];
    }

    // The stretches of `scan` under the stamp, in scan order.
    void makeCuts(Scan& scan) {
        const auto add = [&scan](std::int64_t first, std::int64_t end, auto&& blocksOf) {
            if (scan.cuts.empty() || scan.cuts.back().end != first)
                scan.cuts.emplace_back().first = first;
            Cut& cut = scan.cuts.back();
            for (std::int64_t unit = first; unit < end; ++unit)
                blocksOf(unit, cut.blocks);
            cut.end = end;
        };
        if (scan.count == 1) {
            const int ci = scan.component[0];
            const jpeg_component_info& comp = info_.comp_info[ci];
            const int wide = wide_[std::size_t(ci)], high = high_[std::size_t(ci)];
            for (std::size_t s = 0; s < spans_.size();) {
                std::size_t e = s;
                while (e < spans_.size() && spans_[e].band == spans_[s].band)
                    ++e;
                for (int row = 0; row < comp.v_samp_factor; ++row) {
                    const int by = spans_[s].band * comp.v_samp_factor + row;
                    if (by >= high)
                        continue;
                    for (std::size_t k = s; k < e; ++k) {
                        Span& span = spans_[k];
                        const int x0 = span.first * comp.h_samp_factor;
                        const int x1 = std::min(span.end * comp.h_samp_factor, wide);
                        if (x0 >= x1)
                            continue;
                        const std::int64_t base = std::int64_t(by) * wide;
                        add(base + x0, base + x1, [&](std::int64_t unit, std::vector<JCOEF*>& blocks) {
                            blocks.push_back(blockOf(span, ci, row, int(unit - base - x0)));
                        });
                    }
                }
                s = e;
            }
        } else {
            for (Span& span : spans_) {
                const std::int64_t base = std::int64_t(span.band) * mcusPerRow_;
                add(base + span.first, base + span.end, [&](std::int64_t unit, std::vector<JCOEF*>& blocks) {
                    const int column = int(unit - base - span.first);
                    for (const McuBlock& block : scan.layout) {
                        const int h = info_.comp_info[block.frameComponent].h_samp_factor;
                        blocks.push_back(
                            blockOf(span, block.frameComponent, block.dy, column * h + block.dx));
                    }
                });
            }
        }
        if (scan.kind != Kind::dcFirst)
            return;
        // The unit after each stretch keeps its DC; its difference is coded again against the stretch's last.
        for (std::size_t k = 0; k < scan.cuts.size(); ++k) {
            Cut& cut = scan.cuts[k];
            const std::int64_t next = k + 1 < scan.cuts.size() ? scan.cuts[k + 1].first : scan.units;
            if (cut.end >= next)
                continue;
            for (std::size_t b = 0; b < scan.layout.size(); ++b)
                cut.blocks.push_back(seamBlocks_.emplace_back().data());
            ++cut.end;
            cut.seam = true;
        }
    }

    // Reads the blocks of units [from, to): into `blocks` (scan order) when given.
    template <Kind K, bool Keep>
    bool readUnits(const Scan& scan, const std::array<HuffmanTable, 4>& dc, const HuffmanTable& ac,
                   ScanState& state, std::int64_t from, std::int64_t to, JCOEF* const* blocks) {
        BitReader in = state.in;
        const std::size_t perUnit = scan.layout.size();
        std::uint64_t* nonzero = nonzero_[std::size_t(scan.component[0])].data();
        const std::uint64_t band = bandFrom(scan.ss, scan.se);
        for (std::int64_t unit = from; unit < to; ++unit) {
            if constexpr (!Keep && (K == Kind::acFirst || K == Kind::acRefine)) {
                // Blocks within an end-of-band run hold nothing but, in a refinement scan, a correction bit
                // for each coefficient nonzero already: taken all at once.
                if (state.eobrun > 0) {
                    const std::int64_t end = std::min(to, unit + state.eobrun);
                    if constexpr (K == Kind::acRefine) {
                        int bits = 0;
                        for (std::int64_t u = unit; u < end; ++u)
                            bits += bitCount(nonzero[u] & band);
                        skipBits(in, bits);
                    }
                    state.eobrun -= int(end - unit);
                    unit = end - 1;
                    file_.release(in.at());
                    continue;
                }
            }
            if constexpr (K == Kind::dcFirst || K == Kind::dcRefine) {
                for (std::size_t b = 0; b < perUnit; ++b) {
                    const auto sc = std::size_t(scan.layout[b].scanComponent);
                    if constexpr (K == Kind::dcFirst) {
                        if (!readDc(in, dc[sc], state.predictors[sc]))
                            return false;
                        if constexpr (Keep)
                            blocks[b][0] = JCOEF(state.predictors[sc] * (1 << scan.al));
                    } else {
                        const int bit = in.take(1);
                        if constexpr (Keep)
                            if (bit)
                                blocks[b][0] = JCOEF(blocks[b][0] | (1 << scan.al));
                    }
                }
            } else {
                JCOEF* block = Keep ? blocks[0] : nullptr;
                std::uint64_t& mask = nonzero[unit];
                const bool read = K == Kind::acFirst
                                      ? readAcFirst<Keep>(scan, ac, in, state, unit, mask, block)
                                      : readAcRefine<Keep>(scan, ac, in, state, unit, mask, block);
                if (!read)
                    return false;
            }
            if constexpr (Keep)
                blocks += perUnit;
            if ((unit & 1023) == 0)
                file_.release(in.at());
        }
        state.in = in;
        return !in.overran();
    }

    template <bool Keep>
    static bool readAcFirst(const Scan& scan, const HuffmanTable& ac, BitReader& in, ScanState& state,
                            std::int64_t unit, std::uint64_t& mask, JCOEF* block) {
        if (state.eobrun > 0) {
            --state.eobrun;
            return true;
        }
        for (int k = scan.ss; k <= scan.se; ++k) {
            const std::uint64_t at = in.position();
            const int symbol = in.decode(ac);
            if (symbol < 0)
                return false;
            const int run = symbol >> 4, size = symbol & 15;
            if (size) {
                k += run;
                if (k > scan.se)
                    return false;
                const int value = extend(in.take(size), size);
                mask |= std::uint64_t(1) << k;
                if constexpr (Keep)
                    block[zigzag[std::size_t(k)]] = JCOEF(value * (1 << scan.al));
            } else if (run == 15) {
                k += 15;
            } else {
                state.eobrun = (1 << run) + (run ? in.take(run) : 0) - 1;
                state.runStart = unit;
                state.runCodeAt = at;
                state.afterRunCodeAt = in.position();
                break;
            }
        }
        return true;
    }

    template <bool Keep>
    static bool readAcRefine(const Scan& scan, const HuffmanTable& ac, BitReader& in, ScanState& state,
                             std::int64_t unit, std::uint64_t& mask, JCOEF* block) {
        const int bit = 1 << scan.al;
        int k = scan.ss;
        if (state.eobrun == 0) {
            for (; k <= scan.se; ++k) {
                const std::uint64_t at = in.position();
                const int symbol = in.decode(ac);
                if (symbol < 0)
                    return false;
                int run = symbol >> 4;
                const int size = symbol & 15;
                int value = 0;
                if (size) {
                    if (size != 1)
                        return false;
                    value = in.take(1) ? bit : -bit;
                } else if (run != 15) {
                    state.eobrun = (1 << run) + (run ? in.take(run) : 0);
                    state.runStart = unit;
                    state.runCodeAt = at;
                    state.afterRunCodeAt = in.position();
                    break;
                }
                // Over the coefficients nonzero already, each with its correction bit, and `run` zeros.
                if constexpr (Keep) {
                    for (; k <= scan.se; ++k) {
                        if (mask >> k & 1) {
                            if (in.take(1))
                                correct(block[zigzag[std::size_t(k)]], bit);
                        } else if (--run < 0) {
                            break;
                        }
                    }
                } else {
                    // The zero it stops at is the (run + 1)-th from k: the bits before it are taken at once.
                    std::uint64_t zeros = ~mask & bandFrom(k, scan.se);
                    for (; run > 0 && zeros; --run)
                        zeros &= zeros - 1;
                    const int stop = zeros ? std::countr_zero(zeros) : scan.se + 1;
                    skipBits(in, bitCount(mask & bandFrom(k, stop - 1)));
                    k = stop;
                }
                if (value) {
                    if (k > scan.se)
                        return false;
                    mask |= std::uint64_t(1) << k;
                    if constexpr (Keep)
                        block[zigzag[std::size_t(k)]] = JCOEF(value);
                }
            }
        }
        if (state.eobrun > 0) {
            // The rest of the band: only the correction bits of the coefficients nonzero already.
            if constexpr (Keep) {
                for (; k <= scan.se; ++k)
                    if ((mask >> k & 1) && in.take(1))
                        correct(block[zigzag[std::size_t(k)]], bit);
            } else {
                skipBits(in, bitCount(mask & bandFrom(k, scan.se)));
            }
            --state.eobrun;
        }
        return true;
    }

    template <Kind K> bool readScan(Scan& scan) {
        std::array<HuffmanTable, 4> dc;
        HuffmanTable ac;
        if constexpr (K == Kind::dcFirst) {
            for (int i = 0; i < scan.count; ++i) {
                if (!dc[std::size_t(i)].build(definitions_[std::size_t(scan.dcTable[std::size_t(i)])], true))
                    return false;
                scan.dc[std::size_t(i)] = Codes(dc[std::size_t(i)]);
            }
        } else if constexpr (K == Kind::acFirst || K == Kind::acRefine) {
            if (!ac.build(definitions_[std::size_t(scan.acTable)], false))
                return false;
            scan.ac = Codes(ac);
        }
        ScanState state{BitReader(scan.dataBegin, file_.end())};
        std::int64_t unit = 0;
        for (Cut& cut : scan.cuts) {
            if (!readUnits<K, false>(scan, dc, ac, state, unit, cut.first, nullptr))
                return false;
            cut.predictors = state.predictors;
            cut.from = state.in.where();
            if (state.eobrun > 0 && &cut != scan.cuts.data() && state.runStart < (&cut - 1)->end) {
                // A run that reached through the stretch before: the code written after that stretch
                // covers the blocks up to this one and no more.
                (&cut - 1)->runAfter = int(cut.first - (&cut - 1)->end);
            } else if (state.eobrun > 0) {
                cut.runBefore = int(cut.first - state.runStart);
                cut.runCode = state.in.where(state.runCodeAt);
                cut.afterRunCode = state.in.where(state.afterRunCodeAt);
            }
            if (!readUnits<K, true>(scan, dc, ac, state, cut.first, cut.end, cut.blocks.data()))
                return false;
            cut.to = state.in.where();
            cut.runAfter = state.eobrun;
            unit = cut.end;
        }
        if (!readUnits<K, false>(scan, dc, ac, state, unit, scan.units, nullptr) || state.eobrun > 0)
            return false;
        scan.dataEnd = state.in.where();
        // At most 7 bits of padding after the last unit.
        return scan.data.unstuffedBytes * 8 - state.in.position() < 8;
    }

    bool read(Scan& scan) {
        switch (scan.kind) {
        case Kind::dcFirst:
            return readScan<Kind::dcFirst>(scan);
        case Kind::dcRefine:
            return readScan<Kind::dcRefine>(scan);
        case Kind::acFirst:
            return readScan<Kind::acFirst>(scan);
        case Kind::acRefine:
            return readScan<Kind::acRefine>(scan);
        }
        return false;
    }

    void blend(Span& span) {
        std::array<JBLOCK*, JpegBlockRegion::maxComponents> blocks{};
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
            blocks[ci] = span.blocks[ci].get();
        JpegBlockRegion(info_, components_, span.band, span.first, span.end)
            .blend(*overlays_, std::span(blocks).first(components_.size()), span.rowLength);
    }

    void addError(int difference, int quant) {
        const double error = double(difference) * quant;
        fittingError_ += error * error;
    }

    // Gives every stamped DC a difference the first DC scan's table has a code for, in scan order; false when
    // the unchanged unit after a stretch then has none.
    bool fitDc() {
        for (Scan& scan : scans_) {
            if (scan.kind != Kind::dcFirst)
                continue;
            const int low = (1 << scan.al) - 1;
            for (Cut& cut : scan.cuts) {
                std::array<int, 4> predictors = cut.predictors;
                JCOEF* const* blocks = cut.blocks.data();
                for (std::int64_t unit = cut.first; unit < cut.end; ++unit, blocks += scan.layout.size()) {
                    const bool seam = cut.seam && unit + 1 == cut.end;
                    for (std::size_t b = 0; b < scan.layout.size(); ++b) {
                        const auto sc = std::size_t(scan.layout[b].scanComponent);
                        const Codes& dc = scan.dc[sc];
                        JCOEF& coefficient = blocks[b][0];
                        const int value = coefficient >> scan.al;
                        const int difference = value - predictors[sc];
                        const int size = bitLength(std::abs(difference));
                        int fitted = difference;
                        if (size > 11 || !dc.has(size)) {
                            if (seam)
                                return false;
                            fitted = nearestCodable(difference, 11, [&dc](int s) { return dc.has(s); });
                            if (dc.has(0) &&
                                (fitted == 0 || std::abs(difference) <= std::abs(fitted - difference)))
                                fitted = 0;
                            else if (fitted == 0)
                                return false;
                            const int updated =
                                (predictors[sc] + fitted) * (1 << scan.al) + (coefficient & low);
                            if (updated < SHRT_MIN || updated > SHRT_MAX)
                                return false;
                            addError(updated - coefficient,
                                     components_[std::size_t(scan.layout[b].frameComponent)].quant[0]);
                            coefficient = JCOEF(updated);
                        }
                        predictors[sc] += fitted;
                    }
                }
            }
        }
        return true;
    }

    // Gives every stamped block AC coefficients each AC scan's table has codes for, changing as little as it
    // can: a coefficient without a code for its run and size takes the largest smaller size with one, or
    // is dropped; one that would need sixteen zeros without a code for them is dropped too.
    bool fitAc() {
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            std::vector<const Scan*> scans;
            for (const Scan& scan : scans_)
                if (scan.ss > 0 && scan.component[0] == int(ci))
                    scans.push_back(&scan);
            const jpeg_component_info& comp = info_.comp_info[ci];
            const UINT16* quant = components_[ci].quant;
            for (Span& span : spans_)
                for (int row = 0; row < comp.v_samp_factor; ++row) {
                    if (span.band * comp.v_samp_factor + row >= high_[ci])
                        continue;
                    for (int column = 0; column < span.rowLength[ci]; ++column) {
                        if (span.first * comp.h_samp_factor + column >= wide_[ci])
                            break;
                        JCOEF* block = blockOf(span, int(ci), row, column);
                        std::array<JCOEF, DCTSIZE2> exact;
                        std::copy_n(block, DCTSIZE2, exact.begin());
                        // Each round changes the block only where a scan cannot code it; a change for a
                        // later scan may take a code an earlier one lacks, so again until none changes it.
                        for (int round = 0;; ++round) {
                            bool changed = false;
                            for (const Scan* scan : scans)
                                changed |=
                                    scan->ah ? fitAcRefine(*scan, block) : fitAcFirst(*scan, quant, block);
                            if (!changed)
                                break;
                            if (round == 16)
                                return false;
                        }
                        for (std::size_t k = 1; k < DCTSIZE2; ++k)
                            addError(block[k] - exact[k], quant[k]);
                        fittedSamples_ += DCTSIZE2;
                    }
                }
        }
        return true;
    }

    // As fitToTables does for a sequential block, within the scan's band and on the values its point
    // transform leaves: the nearest value after the same run, or a smallest value put in one of the zeros
    // before it so that the runs have codes, whichever changes the samples less; the bits below the
    // transform's are kept. Zeros past sixteen without a code for them end the band there.
    static bool fitAcFirst(const Scan& scan, const UINT16* quant, JCOEF* block) {
        const Codes& ac = scan.ac;
        const int low = (1 << scan.al) - 1, largest = std::max(1, 10 - scan.al);
        const auto has = [&ac](int run, int size) { return ac.has(run << 4 | size); };
        const auto squared = [&](int difference, int position) {
            const double error = double(difference) * (1 << scan.al) * quant[zigzag[std::size_t(position)]];
            return error * error;
        };
        // The coefficient at `position` with `magnitude` in the transformed domain, its sign `negative`.
        const auto set = [&](int position, int magnitude, bool negative) {
            JCOEF& coefficient = block[zigzag[std::size_t(position)]];
            const int kept = magnitude << scan.al | (std::abs(int(coefficient)) & low);
            coefficient = JCOEF(negative ? -kept : kept);
        };
        bool changed = false;
        int k = scan.ss; // the first position not coded yet
        for (int next = scan.ss; next <= scan.se; ++next) {
            const int coefficient = block[zigzag[std::size_t(next)]];
            const int magnitude = std::abs(coefficient) >> scan.al;
            if (magnitude == 0)
                continue;
            while (next - k > 15 && ac.has(sixteenZeros))
                k += 16;
            if (next - k > 15) {
                for (int rest = next; rest <= scan.se; ++rest)
                    block[zigzag[std::size_t(rest)]] = 0;
                return true;
            }
            const int size = bitLength(magnitude);
            if (size <= largest && has(next - k, size)) {
                k = next + 1;
                continue;
            }
            changed = true;
            const int run = next - k;
            int best = nearestCodable(magnitude, largest, [&](int s) { return has(run, s); });
            double bestError = squared(magnitude - best, next);
            int split = -1, inserted = 0;
            for (int at = k; at < next; ++at) {
                int smallest = 0;
                for (int s = 1; s <= largest && !smallest; ++s)
                    if (has(at - k, s))
                        smallest = 1 << (s - 1);
                if (!smallest || squared(smallest, at) >= bestError)
                    continue;
                const int fitted =
                    nearestCodable(magnitude, largest, [&](int s) { return has(next - at - 1, s); });
                const double error = squared(smallest, at) + squared(magnitude - fitted, next);
                if (error < bestError) {
                    bestError = error;
                    best = fitted;
                    split = at;
                    inserted = smallest;
                }
            }
            set(next, best, coefficient < 0);
            if (split >= 0) {
                set(split, inserted, coefficient < 0);
                k = split + 1;
            }
            if (best != 0)
                k = next + 1;
        }
        return changed;
    }

    static bool fitAcRefine(const Scan& scan, JCOEF* block) {
        const Codes& ac = scan.ac;
        int last = -1; // the last coefficient that becomes nonzero in this scan
        for (int k = scan.ss; k <= scan.se; ++k)
            if ((std::abs(int(block[zigzag[std::size_t(k)]])) >> scan.al) == 1)
                last = k;
        int run = 0;
        for (int k = scan.ss; k <= last; ++k) {
            JCOEF& coefficient = block[zigzag[std::size_t(k)]];
            const int magnitude = std::abs(int(coefficient)) >> scan.al;
            if (magnitude == 0) {
                ++run;
                continue;
            }
            if (magnitude > 1)
                continue;
            if ((run > 15 && !ac.has(sixteenZeros)) || !ac.has((run & 15) << 4 | 1)) {
                coefficient = 0;
                return true;
            }
            run = 0;
        }
        return false;
    }

    // Codes a stretch of `scan` anew from its blocks' coefficients, as libjpeg's progressive encoder does,
    // with the run codes at its edges; false when the table lacks a code that cannot be done without.
    bool encode(const Scan& scan, Cut& cut) {
        BitString& out = cut.body;
        JCOEF* const* blocks = cut.blocks.data();
        if (scan.kind == Kind::dcFirst || scan.kind == Kind::dcRefine) {
            std::array<int, 4> predictors = cut.predictors;
            for (std::int64_t unit = cut.first; unit < cut.end; ++unit, blocks += scan.layout.size())
                for (std::size_t b = 0; b < scan.layout.size(); ++b) {
                    const int value = blocks[b][0] >> scan.al;
                    if (scan.kind == Kind::dcRefine) {
                        out.put(std::uint32_t(value & 1), 1);
                        continue;
                    }
                    const auto sc = std::size_t(scan.layout[b].scanComponent);
                    const int difference = value - predictors[sc];
                    predictors[sc] = value;
                    const int size = bitLength(std::abs(difference));
                    if (!scan.dc[sc].has(size))
                        return false;
                    scan.dc[sc].put(out, size);
                    if (size)
                        out.put(std::uint32_t(difference < 0 ? difference - 1 : difference), size);
                }
            return true;
        }
        const Codes& ac = scan.ac;
        const bool refine = scan.kind == Kind::acRefine;
        // The end-of-band run being gathered, with the correction bits of each of its blocks.
        int run = 0;
        std::vector<std::pair<std::uint64_t, int>> runBits;
        const auto flush = [&] {
            if (!run)
                return true;
            const std::vector<int> parts = runParts(run, ac);
            if (parts.empty())
                return false;
            std::size_t block = 0;
            for (const int part : parts) {
                putRunCode(out, ac, part);
                for (int i = 0; i < part && refine; ++i, ++block)
                    putBits(out, runBits[block].first, runBits[block].second);
            }
            run = 0;
            runBits.clear();
            return true;
        };
        // A run of the source's cut at the stretch's edge. In a refinement scan the correction bits after the
        // source's code go with it as they are: one code for them all.
        const auto putSourceRun = [&](BitString& to, int length) {
            const std::vector<int> parts = runParts(length, ac);
            if (parts.empty() || (refine && parts.size() > 1))
                return false;
            for (const int part : parts)
                putRunCode(to, ac, part);
            return true;
        };
        if (cut.runBefore && !putSourceRun(cut.lead, cut.runBefore))
            return false;
        for (std::int64_t unit = cut.first; unit < cut.end; ++unit) {
            const JCOEF* block = *blocks++;
            std::uint64_t correction = 0; // bits for coefficients nonzero already, since the last code
            int corrections = 0;
            int zeros = 0;
            if (!refine) {
                for (int k = scan.ss; k <= scan.se; ++k) {
                    const int coefficient = block[zigzag[std::size_t(k)]];
                    const int magnitude = std::abs(coefficient) >> scan.al;
                    if (magnitude == 0) {
                        ++zeros;
                        continue;
                    }
                    if (!flush())
                        return false;
                    for (; zeros > 15; zeros -= 16) {
                        if (!ac.has(sixteenZeros))
                            return false;
                        ac.put(out, sixteenZeros);
                    }
                    const int size = bitLength(magnitude);
                    const int symbol = zeros << 4 | size;
                    if (size > 14 || !ac.has(symbol))
                        return false;
                    ac.put(out, symbol);
                    out.put(std::uint32_t(coefficient < 0 ? ~magnitude : magnitude), size);
                    zeros = 0;
                }
                if (zeros > 0 && ++run == 0x7FFF && !flush())
                    return false;
                continue;
            }
            int last = -1;
            for (int k = scan.ss; k <= scan.se; ++k)
                if ((std::abs(int(block[zigzag[std::size_t(k)]])) >> scan.al) == 1)
                    last = k;
            for (int k = scan.ss; k <= scan.se; ++k) {
                const int coefficient = block[zigzag[std::size_t(k)]];
                const int magnitude = std::abs(coefficient) >> scan.al;
                if (magnitude == 0) {
                    ++zeros;
                    continue;
                }
                for (; zeros > 15 && k <= last; zeros -= 16) {
                    if (!flush() || !ac.has(sixteenZeros))
                        return false;
                    ac.put(out, sixteenZeros);
                    putBits(out, correction, corrections);
                    correction = 0;
                    corrections = 0;
                }
                if (magnitude > 1) {
                    correction = correction << 1 | std::uint64_t(magnitude & 1);
                    ++corrections;
                    continue;
                }
                if (!flush() || !ac.has(zeros << 4 | 1))
                    return false;
                ac.put(out, zeros << 4 | 1);
                out.put(coefficient < 0 ? 0u : 1u, 1);
                putBits(out, correction, corrections);
                correction = 0;
                corrections = 0;
                zeros = 0;
            }
            if (zeros > 0 || corrections > 0) {
                ++run;
                runBits.emplace_back(correction, corrections);
                if (run == 0x7FFF && !flush())
                    return false;
            }
        }
        return flush() && (!cut.runAfter || putSourceRun(out, cut.runAfter));
    }

    const jpeg_decompress_struct& info_;
    const MappedFile& file_;
    std::vector<JpegBlockRegion::Component> components_;
    std::array<int, JpegBlockRegion::maxComponents> wide_{}, high_{}; // blocks of each component
    std::array<std::array<int, DCTSIZE2>, JpegBlockRegion::maxComponents> coefficientBits_{};
    int mcuWidth_ = 8, mcuHeight_ = 8, mcusPerRow_ = 0, mcuRows_ = 0;
    // Every table the file defines, in file order; the DHT segments that define them; the definition each
    // slot holds at the point read so far.
    std::deque<JHUFF_TBL> definitions_;
    struct TableSegment {
        const std::uint8_t* begin = nullptr;
        std::vector<std::pair<std::uint8_t, int>> tables; // class and slot, definition
    };
    std::vector<TableSegment> tableSegments_;
    std::array<int, NUM_HUFF_TBLS> dcTables_{-1, -1, -1, -1}, acTables_{-1, -1, -1, -1};
    std::map<const std::uint8_t*, std::vector<std::uint8_t>> rewritten_; // grown DHT segments, by start
    std::map<std::size_t, std::vector<std::uint8_t>> headTables_;        // those of the head, by index
    JpegHead head_;
    std::vector<Scan> scans_;
    std::vector<Span> spans_;
    std::deque<std::array<JCOEF, DCTSIZE2>> seamBlocks_;
    // Of every block, a bit for each coefficient (in zigzag order) nonzero so far: what a refinement scan
    // sends correction bits for.
    std::array<std::vector<std::uint64_t>, JpegBlockRegion::maxComponents> nonzero_;
    const std::vector<PlacedOverlay>* overlays_ = nullptr;
    double fittingError_ = 0;
    std::int64_t fittedSamples_ = 0;
};

} // namespace

bool JpegProgressiveStamper::canStamp(const jpeg_decompress_struct& info) {
    return JpegCoefficientStamper::canStamp(info) && info.progressive_mode && !info.arith_code &&
           info.restart_interval == 0 && info.num_components <= JpegBlockRegion::maxComponents;
}

Result<bool> JpegProgressiveStamper::stamp(JpegReader& source, const JpegCoefficientStamper::Placement& place,
                                           const JpegEntropyStamper::Segments& segments, std::FILE* out,
                                           const std::filesystem::path& outPath,
                                           JpegEntropyStamper::Carried* carried) {
    const jpeg_decompress_struct& info = source.info();
    if (!canStamp(info))
        return false;
    auto file = MappedFile::open(source.path(), source.descriptor());
    if (!file)
        return std::unexpected(file.error());
    ProgressiveStamp stamp(info, *file);
    if (!stamp.prepare())
        return false;
    const auto overlays = place();
    if (!overlays)
        return std::unexpected(overlays.error());
    const bool planned = stamp.plan(*overlays);
    // What was read of a file shortened or written over meanwhile is not the photo: neither path stamps it.
    if (auto changed = file->changed(source.path()))
        return std::unexpected(*changed);
    if (!planned)
        return false;
    const std::vector<JpegSegment> written = segments([] { return QImage(); });
    if (!segmentsFit(written))
        return false;
    if (!stamp.write(written, out))
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    outPath.string());
    if (auto changed = file->changed(source.path()))
        return std::unexpected(*changed);
    if (carried)
        *carried = {stamp.imageEnd(), 0};
    return true;
}

} // namespace qm
