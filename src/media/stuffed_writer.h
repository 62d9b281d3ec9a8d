#pragma once

#include "media/bit_string.h"
#include "media/jpeg_bit_reader.h"
#include "media/mapped_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qm {

/// Writes stuffed entropy-coded data and raw bytes to a stdio stream through a buffer.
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

/// Carries the source's data from `from` to `to` into `out` bit for bit: the stuffed bytes as they are when
/// the output is at a byte boundary too, otherwise unstuffed, shifted and stuffed again. The pages read are
/// given back as it goes.
void copySource(const MappedFile& file, SourceAt from, SourceAt to, StuffedWriter& out);

} // namespace qm
