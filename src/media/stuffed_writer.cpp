#include "media/stuffed_writer.h"

#include <algorithm>

namespace qm {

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

} // namespace qm
