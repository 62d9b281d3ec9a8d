#include "media/jpeg_entropy_stamper.h"

#include "media/exif_thumbnail.h"
#include "media/jpeg_block_coding.h"
#include "media/jpeg_block_region.h"
#include "media/jpeg_scan_data.h"
#include "media/mapped_file.h"
#include "media/span_blender.h"
#include "media/stuffed_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qm {

namespace {

// How far the stamped blocks may be from their exact coding when fitted to tables that lack codes they need,
// as the PSNR of their samples (all components): a stamp fitted further than this is left to the
// coefficient path, which codes it exactly.
constexpr double minimumFittedPsnr = 40;

constexpr int defineHuffmanTables = 0xC4;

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
            // The scan header's table selectors are as the file says: libjpeg checks them only once it
            // starts decoding.
            if (comp.dc_tbl_no < 0 || comp.dc_tbl_no >= NUM_HUFF_TBLS || comp.ac_tbl_no < 0 ||
                comp.ac_tbl_no >= NUM_HUFF_TBLS)
                return false;
            const JHUFF_TBL* dc = filled(false, comp.dc_tbl_no);
            const JHUFF_TBL* ac = filled(true, comp.ac_tbl_no);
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
        if (auto head = readJpegHead(file_))
            head_ = std::move(*head);
        else
            return false;
        scanBegin_ = head_.scanBegin;
        return rewriteTables();
    }

    // Keeps the DC coefficients while reading, for eighth(); the intervals the stamp does not reach are then
    // read too (and still copied as they are).
    void keepEighth() {
        std::array<const UINT16*, JpegBlockRegion::maxComponents> quant{};
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
            quant[ci] = components_[ci].quant;
        eighth_.emplace(info_, mcusPerRow_, mcuRows_, std::span(blocksWide_).first(components_.size()),
                        std::span(blocksHigh_).first(components_.size()),
                        std::span<const UINT16* const>(quant).first(components_.size()));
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
    // the stamp's blocks cannot be coded with the tables, or only further than minimumFittedPsnr from exact.
    bool plan(const std::vector<PlacedOverlay>& overlays) {
        overlays_ = &overlays;
        makeSpans();
        // With more than one span, the second core blends each while the next is read. It is done with
        // before this returns, however it returns: the overlays and spans it reads may go then.
        if (spans_.size() > 1 && std::thread::hardware_concurrency() > 1)
            blender_.emplace([this](std::size_t span) { blend(spans_[span]); });
        const struct JoinBlender {
            std::optional<SpanBlender>& blender;
            ~JoinBlender() { blender.reset(); }
        } join{blender_};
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
                if (!readsWhole(at, first, end, interval.data))
                    ++damagedIntervals_;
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
               pending_ == rewrites_.size() &&
               fittingError_ <= double(fittedSamples_) * 255 * 255 / std::pow(10.0, minimumFittedPsnr / 10);
    }

    // Writes the start of image, `segments` and the source's other segments up to the scan to `stream`. Once
    // they are written, the data above the stamp is written while its rows are found.
    void writeHead(std::span<const JpegSegment> segments, std::FILE* stream) {
        head_.write(out_.emplace(stream), segments, tableSegments_);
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
    // Intervals the stamp does not reach whose data cannot be read whole: copied as they are, damage and all.
    int damagedIntervals() const { return damagedIntervals_; }
    // Just past the source's end-of-image marker, from the file's start; once planned.
    std::uint64_t imageEnd() const { return std::uint64_t(intervals_.back().data.after - file_.begin()); }

private:
    // Table `slot` of a class (AC or DC) as the scan uses it: the file's own, with the symbols it lacks added
    // where its codes leave room (see HuffmanTable::withRoomFilled). Null when the file defines none.
    const JHUFF_TBL* filled(bool ac, int slot) {
        const JHUFF_TBL* own = (ac ? info_.ac_huff_tbl_ptrs : info_.dc_huff_tbl_ptrs)[slot];
        if (!own)
            return nullptr;
        std::optional<JHUFF_TBL>& table = (ac ? acFilled_ : dcFilled_)[std::size_t(slot)];
        if (!table)
            table = HuffmanTable::withRoomFilled(*own, HuffmanTable::baselineSymbols(!ac));
        return &*table;
    }

    // The header's DHT segments that define a table the scan uses with symbols added, written anew with
    // those tables in place of the file's: every code the file has keeps its bits. False when a segment
    // cannot be followed (libjpeg has read it, so it can).
    bool rewriteTables() {
        for (std::size_t k = 0; k < head_.segments.size(); ++k) {
            const auto& [from, to] = head_.segments[k];
            const std::uint8_t* at = from;
            while (at < to && *at == 0xFF)
                ++at;
            if (at >= to || *at != defineHuffmanTables)
                continue;
            std::vector<std::uint8_t> segment = {0xFF, defineHuffmanTables, 0, 0};
            bool changed = false;
            for (at += 3; at < to;) {
                if (to - at < 17)
                    return false;
                const int slot = *at & 15;
                const bool ac = (*at >> 4) != 0;
                std::size_t symbols = 0;
                for (int length = 1; length <= 16; ++length)
                    symbols += at[length];
                if (symbols > 256 || std::size_t(to - at) < 17 + symbols || slot >= NUM_HUFF_TBLS)
                    return false;
                const std::optional<JHUFF_TBL>& table = (ac ? acFilled_ : dcFilled_)[std::size_t(slot)];
                const JHUFF_TBL* own = (ac ? info_.ac_huff_tbl_ptrs : info_.dc_huff_tbl_ptrs)[slot];
                if (table && own && std::memcmp(table->bits, own->bits, sizeof own->bits) != 0) {
                    changed = true;
                    appendHuffmanTable(segment, *at, *table);
                } else {
                    segment.insert(segment.end(), at, at + 17 + symbols);
                }
                at += 17 + symbols;
            }
            if (!changed)
                continue;
            const std::size_t length = segment.size() - 2;
            if (length > 0xFFFF)
                return false;
            segment[2] = std::uint8_t(length >> 8);
            segment[3] = std::uint8_t(length);
            tableSegments_.emplace(k, std::move(segment));
        }
        return true;
    }

    void makeSpans() {
        for (const auto& [band, first, end] :
             JpegBlockRegion::stretches(*overlays_, mcuWidth_, mcuHeight_, mcusPerRow_, mcuRows_)) {
            Span& span = spans_.emplace_back();
            span.band = band;
            span.first = first;
            span.end = end;
            span.mcuFirst = std::int64_t(band) * mcusPerRow_ + first;
            span.mcuEnd = std::int64_t(band) * mcusPerRow_ + end;
            for (std::size_t ci = 0; ci < components_.size(); ++ci)
                span.rowLength[ci] = (end - first) * blocksWide_[ci];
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
                eighth_->put(layout_[b], mcu, blocks[b]);
        }
        in = reader;
        return true;
    }

    // Reads an interval the stamp does not reach, which is then copied as it is: whether its data holds its
    // MCUs whole and ends with them (`data` is where it ends). The DC coefficients go to the eighth-size
    // picture when it is kept.
    bool readsWhole(const std::uint8_t* begin, std::int64_t first, std::int64_t end, const DataEnd& data) {
        BitReader in(begin, file_.end());
        std::array<int, 4> predictors{};
        for (std::int64_t mcu = first; mcu < end;) {
            const std::int64_t step = std::min<std::int64_t>(end - mcu, 1024);
            if (!skipMcus(in, layout_, dc_, ac_, predictors, mcu, step, eighth_ ? &*eighth_ : nullptr) ||
                in.overran()) {
                if (eighth_)
                    eighth_->fail();
                return false;
            }
            mcu += step;
            file_.release(in.at());
        }
        // At most 7 bits of padding after the last MCU.
        return data.unstuffedBytes * 8 - in.position() < 8;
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
        std::array<JBLOCK*, JpegBlockRegion::maxComponents> blocks{};
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
            blocks[ci] = span.blocks[ci].get();
        JpegBlockRegion(info_, components_, span.band, span.first, span.end)
            .blend(*overlays_, std::span(blocks).first(components_.size()), span.rowLength);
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
                    const JCOEF* block = rewrite.blocks[rewrite.encodedMcus * layout_.size() + b];
                    // A stamped block takes the codes the tables have (an optimised table holds only the
                    // symbols its picture used); the unchanged one after a run is coded as it was or not
                    // at all.
                    std::array<JCOEF, DCTSIZE2> fitted;
                    if (mcu >= 0) {
                        std::copy_n(block, DCTSIZE2, fitted.begin());
                        const UINT16* quant = components_[std::size_t(layout_[b].frameComponent)].quant;
                        if (!fitToTables(fitted.data(), quant, dc_[ci], ac_[ci], rewrite.predictors[ci]))
                            return false;
                        // The transform is orthonormal: the squared error of the block's samples is that
                        // of its dequantised coefficients.
                        for (std::size_t k = 0; k < DCTSIZE2; ++k) {
                            const double error = double(fitted[k] - block[k]) * quant[k];
                            fittingError_ += error * error;
                        }
                        fittedSamples_ += DCTSIZE2;
                        block = fitted.data();
                    }
                    if (!encodeBlock(rewrite.bits, dc_[ci], ac_[ci], rewrite.predictors[ci], block))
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
    JpegHead head_;
    std::array<std::optional<JHUFF_TBL>, NUM_HUFF_TBLS> dcFilled_, acFilled_;
    std::map<std::size_t, std::vector<std::uint8_t>> tableSegments_; // DHT segments written anew, by index
    double fittingError_ = 0;        // squared sample error of the stamped blocks fitted to the tables
    std::int64_t fittedSamples_ = 0; // samples of the stamped blocks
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
    int damagedIntervals_ = 0;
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
    auto file = MappedFile::open(path_, (*reader)->descriptor());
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
                                       const std::filesystem::path& outPath, Carried* carried) {
    const jpeg_decompress_struct& info = source.info();
    if (!canStamp(info))
        return false;
    auto file = MappedFile::open(source.path(), source.descriptor());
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
    const auto writeError = [&] {
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    outPath.string());
    };
    // With a read ahead and no eighth-size picture to wait for, the head goes first and the data above the
    // stamp is written while the read ahead finds the stamp's rows. A file declined after that is cut back.
    const long start = std::ftell(out);
    std::vector<JpegSegment> written;
    if (ahead && !keepEighth && start >= 0) {
        written = segments([] { return QImage(); });
        if (!segmentsFit(written))
            return false;
        stamp.writeHead(written, out);
    }
    const bool planned = stamp.plan(*overlays);
    // What was read of a file shortened or written over meanwhile is not the photo: neither path stamps it.
    if (auto changed = file->changed(source.path()))
        return std::unexpected(*changed);
    if (!planned) {
        if (stamp.headWritten() && (std::fflush(out) != 0 || ::ftruncate(::fileno(out), start) != 0 ||
                                    std::fseek(out, start, SEEK_SET) != 0))
            return writeError();
        return false;
    }
    if (!stamp.headWritten()) {
        written = segments([&stamp, &ahead] { return ahead ? ahead->eighth() : stamp.eighth(); });
        if (!segmentsFit(written))
            return false;
    }
    if (!stamp.write(written, out))
        return writeError();
    if (auto changed = file->changed(source.path()))
        return std::unexpected(*changed);
    if (carried)
        *carried = {stamp.imageEnd(), stamp.damagedIntervals()};
    return true;
}

} // namespace qm
