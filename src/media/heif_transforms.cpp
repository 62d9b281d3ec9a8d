/*
 * Finds the primary image of a HEIF file and folds its rotation and mirror properties into one
 * EXIF orientation. read walks the file's top-level boxes by their headers alone until it meets
 * `meta`, reads that box's payload whole and hands it to fromMeta. fromMeta finds the primary item
 * in `pitm`, gathers the properties that `ipma` associates with it from `ipco` in their listed
 * order, and passes them to fromProperties, which multiplies one 2 × 2 matrix per transform and
 * matches the product to an orientation. Each length that does not fit the data it claims ends as
 * a Corrupt error.
 */
#include "media/heif_transforms.h"

#include "media/iso_boxes.h"
#include "media/photo_file.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Bound on the `meta` payload, which is read whole into memory, so a huge declared size is refused
// rather than allocated.
constexpr std::uint64_t maxMetaBytes = 64ull << 20;

// Big-endian, as every ISO box field is; the caller ensures four bytes are there.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A 2 × 2 integer matrix acting on (x, y) with y downwards: where a stored direction shows.
using Matrix = std::array<int, 4>;

// Row-major product a·b, so applying b first and then a is multiply(a, b).
Matrix multiply(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

constexpr Matrix identity{1, 0, 0, 1};
// Maps (x, y) to (−y, x): with y downwards, right (1, 0) goes to down (0, 1), a quarter turn
// clockwise.
constexpr Matrix clockwise{0, -1, 1, 0};
constexpr Matrix mirrorLeftRight{-1, 0, 0, 1};
constexpr Matrix mirrorTopBottom{1, 0, 0, -1};

// Entry i stands for EXIF orientation i + 1, e.g. clockwise is 6 and three clockwise turns are 8.
// Products of these turns and mirrors stay among the eight entries, so the fallback of 1 is
// reached only by a matrix outside them.
int exifOrientation(const Matrix& m) {
    const Matrix cw2 = multiply(clockwise, clockwise);
    const std::array<Matrix, 8> byOrientation = {identity,
                                                 mirrorLeftRight,
                                                 cw2,
                                                 mirrorTopBottom,
                                                 multiply(mirrorLeftRight, clockwise),
                                                 clockwise,
                                                 multiply(mirrorTopBottom, clockwise),
                                                 multiply(cw2, clockwise)};
    for (std::size_t i = 0; i < byOrientation.size(); ++i)
        if (byOrientation[i] == m)
            return int(i) + 1;
    return 1;
}

// Corrupt with no path; read adds the path when it passes the error on.
Error damaged(const std::string& what) {
    return {ErrorCode::Corrupt, "the HEIF structure is damaged: " + what, {}};
}

} // namespace

Result<HeifTransforms> HeifTransforms::fromMeta(std::span<const std::uint8_t> meta) {
    if (meta.size() < 4)
        return std::unexpected(damaged("meta box too short"));
    // The first four bytes are the full box's version and flags; the child boxes start after them.
    const auto boxes = isoChildren(meta.subspan(4));
    if (!boxes)
        return std::unexpected(damaged("meta box"));
    const IsoBox* pitm = findBox(*boxes, "pitm");
    const IsoBox* iprp = findBox(*boxes, "iprp");
    if (!pitm || pitm->payload.size() < 6)
        return std::unexpected(damaged("no primary item"));
    // Version 0 of `pitm` holds a 16-bit item ID after its version and flags, later versions a
    // 32-bit one; a later version shorter than eight bytes gives ID 0.
    const std::uint32_t primary = pitm->payload[0] == 0
                                      ? std::uint32_t(pitm->payload[4] << 8 | pitm->payload[5])
                                      : (pitm->payload.size() >= 8 ? be32(pitm->payload.data() + 4) : 0);
    HeifTransforms transforms;
    // Without item properties the primary image has no transforms: orientation 1, not cropped.
    if (!iprp)
        return transforms;
    const auto properties = isoChildren(iprp->payload);
    if (!properties)
        return std::unexpected(damaged("item properties"));
    const IsoBox* ipco = findBox(*properties, "ipco");
    if (!ipco)
        return transforms;
    const auto container = isoChildren(ipco->payload);
    if (!container)
        return std::unexpected(damaged("property container"));

    std::vector<IsoBox> ofPrimary;
    // Every `ipma` box is read in order, so properties split over several of them are all
    // collected.
    for (const IsoBox& ipma : *properties) {
        if (ipma.type != "ipma")
            continue;
        const auto& p = ipma.payload;
        if (p.size() < 8)
            return std::unexpected(damaged("property associations"));
        const int version = p[0];
        // Flag bit 0 widens each property index from 7 to 15 bits.
        const bool wideIndex = (p[3] & 1) != 0;
        const std::uint32_t entries = be32(p.data() + 4);
        std::size_t at = 8;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::size_t idSize = version < 1 ? 2 : 4;
            // `at` never passes p.size(), so these differences do not wrap; each check stops the
            // parse before an ID, count or index would be read past the payload.
            if (p.size() - at < idSize + 1)
                return std::unexpected(damaged("property associations"));
            const std::uint32_t item =
                idSize == 2 ? std::uint32_t(p[at] << 8 | p[at + 1]) : be32(p.data() + at);
            at += idSize;
            const int count = p[at++];
            const std::size_t entrySize = wideIndex ? 2 : 1;
            if (p.size() - at < std::size_t(count) * entrySize)
                return std::unexpected(damaged("property associations"));
            for (int a = 0; a < count; ++a, at += entrySize) {
                // The top bit marks a property essential and is dropped; indices count from 1 into
                // `ipco`, so byte 0x83 picks its third box. Index 0 and indices past the
                // container's end are skipped.
                const std::size_t index =
                    wideIndex ? std::size_t((p[at] & 0x7F) << 8 | p[at + 1]) : std::size_t(p[at] & 0x7F);
                if (item == primary && index != 0 && index <= container->size())
                    ofPrimary.push_back((*container)[index - 1]);
            }
        }
    }
    return fromProperties(ofPrimary);
}

HeifTransforms HeifTransforms::fromProperties(const std::vector<IsoBox>& properties) {
    HeifTransforms transforms;
    // Pre-multiplying makes each later transform act on the result: `irot` 1, one anticlockwise
    // turn, adds three clockwise turns and gives 8; that followed by `imir` 1 gives
    // mirrorLeftRight × clockwise³, orientation 7.
    Matrix shown = identity;
    for (const IsoBox& property : properties) {
        // Each transform applies to the picture the ones before it produced.
        if (property.type == "irot" && !property.payload.empty()) {
            // Anticlockwise quarter turns.
            for (int turn = 0; turn < (4 - (property.payload[0] & 3)) % 4; ++turn)
                shown = multiply(clockwise, shown);
        } else if (property.type == "imir" && !property.payload.empty()) {
            // Axis 0 exchanges top and bottom, axis 1 left and right, as libheif and phones read it.
            shown = multiply((property.payload[0] & 1) ? mirrorLeftRight : mirrorTopBottom, shown);
        } else if (property.type == "clap") {
            // A crop does not change the orientation; it is only reported.
            transforms.cropped = true;
        }
    }
    transforms.orientation = exifOrientation(shown);
    return transforms;
}

Result<HeifTransforms> HeifTransforms::read(const fs::path& path) {
    const auto file = PhotoFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    const std::uint64_t fileSize = file->size();
    std::uint64_t offset = 0;
    for (;;) {
        // Only up to 16 header bytes of each box before `meta` are read, so picture data stored
        // ahead of it is skipped, not loaded.
        auto header = file->readAt(offset, 16);
        if (!header)
            return std::unexpected(Error{header.error().code, header.error().message, path.string()});
        // Fewer than eight bytes left means the walk reached the end of the file without a `meta`
        // box.
        if (header->size() < 8)
            return fail(ErrorCode::Corrupt, "the HEIF file has no meta box", path.string());
        std::uint64_t size = be32(header->data());
        std::uint64_t headerSize = 8;
        // Size 1 means a 64-bit size follows the type, making the header 16 bytes.
        if (size == 1) {
            if (header->size() < 16)
                return fail(ErrorCode::Corrupt, "the HEIF file is truncated", path.string());
            size = std::uint64_t(be32(header->data() + 8)) << 32 | be32(header->data() + 12);
            headerSize = 16;
        }
        // Size 0 means the box runs to the end of the file; any other size smaller than its own
        // header is damaged.
        if (size != 0 && size < headerSize)
            return fail(ErrorCode::Corrupt, "the HEIF structure is damaged: box size", path.string());
        if (std::memcmp(header->data() + 4, "meta", 4) == 0) {
            // A `meta` of size 0 is refused like one over the cap, so its length is always known
            // before the read.
            if (size == 0 || size - headerSize > maxMetaBytes)
                return fail(ErrorCode::Corrupt, "the HEIF meta box is too large", path.string());
            auto meta = file->readAt(offset + headerSize, std::size_t(size - headerSize));
            if (!meta)
                return std::unexpected(Error{meta.error().code, meta.error().message, path.string()});
            // A short read means the file ends inside `meta`.
            if (meta->size() != size - headerSize)
                return fail(ErrorCode::Corrupt, "the HEIF file is truncated", path.string());
            auto transforms = fromMeta(*meta);
            if (!transforms)
                return std::unexpected(
                    Error{transforms.error().code, transforms.error().message, path.string()});
            return transforms;
        }
        // A box before `meta` that runs to the end of the file leaves no room for `meta`.
        if (size == 0)
            return fail(ErrorCode::Corrupt, "the HEIF file has no meta box", path.string());
        // A size past what is left would move the walk beyond the end, or wrap it back to the start.
        if (size > fileSize - offset)
            return fail(ErrorCode::Corrupt,
                        "the HEIF structure is damaged: a box runs past the end of the file", path.string());
        offset += size;
    }
}

} // namespace qm
