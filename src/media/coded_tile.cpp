/*
 * Keeps one HEVC or AV1 coded picture with its configuration box. It reads chroma format and bit
 * depth straight from that box's bytes and checks the data's framing without decoding. To decode,
 * it wraps the tile in a minimal one-item HEIF file built in memory and hands that file to
 * decodeHeifBytes. To encode, HeifWriter builds a whole file, which HeifMeta parses so that the
 * primary item's configuration box and data can be lifted back out.
 */
#include "media/coded_tile.h"

#include "media/heif_meta.h"
#include "media/heif_writer.h"
#include "media/iso_boxes.h"

namespace qm {

namespace {

// Bytes of an `hvcC` box before its chroma format: header (8), version, profile, compatibility (4),
// constraints (6), level, segmentation (2), parallelism.
constexpr std::size_t chromaFormatAt = 8 + 16;
// Bytes of an `av1C` box before the one with its depth and subsampling flags: header (8), marker and
// version, profile and level.
constexpr std::size_t av1FlagsAt = 8 + 2;

// A HEIF file whose primary item is the coded picture `tile` of `size`, with `colour` as its colour
// properties; its data in `idat`, so that no offset depends on the boxes' sizes.
std::vector<std::uint8_t> singlePictureFile(const CodedTile& tile, QSize size,
                                            const std::vector<std::span<const std::uint8_t>>& colour) {
    const bool av1 = tile.codec == HeifCodec::Av1;
    IsoWriter out;
    const std::size_t ftyp = out.open("ftyp");
    out.put(av1 ? "avif" : "heic");
    out.put(0, 4);
    out.put(av1 ? "mif1avif" : "mif1heic");
    out.close(ftyp);
    const std::size_t meta = out.openFull("meta", 0, 0);
    const std::size_t hdlr = out.openFull("hdlr", 0, 0);
    // hdlr: four zero bytes, the "pict" handler, twelve reserved zero bytes, then an empty,
    // NUL-terminated name.
    out.put(0, 4);
    out.put("pict");
    out.put(0, 12);
    out.put(0, 1);
    out.close(hdlr);
    const std::size_t pitm = out.openFull("pitm", 0, 0);
    out.put(1, 2);
    out.close(pitm);
    const std::size_t iinf = out.openFull("iinf", 0, 0);
    out.put(1, 2);
    // infe version 2: item 1, protection index 0, the codec's item type and an empty name.
    const std::size_t infe = out.openFull("infe", 2, 0);
    out.put(1, 2);
    out.put(0, 2);
    out.put(CodedTile::itemType(tile.codec));
    out.put(0, 1);
    out.close(infe);
    out.close(iinf);
    const std::size_t iprp = out.open("iprp");
    const std::size_t ipco = out.open("ipco");
    // The configuration box is property 1 and ispe is property 2, so the colour boxes are numbered
    // from 3 on.
    out.put(tile.configuration);
    const std::size_t ispe = out.openFull("ispe", 0, 0);
    out.put(std::uint64_t(size.width()), 4);
    out.put(std::uint64_t(size.height()), 4);
    out.close(ispe);
    for (const auto& box : colour)
        out.put(box);
    out.close(ipco);
    const std::size_t ipma = out.openFull("ipma", 0, 0);
    // One item (item 1) with 2 + n associations. 0x81 marks property 1, the configuration, as
    // essential; the loop then adds 2 … 2 + n. With two colour boxes that gives a count of 4 and
    // indices 1, 2, 3, 4.
    out.put(1, 4);
    out.put(1, 2);
    out.put(2 + colour.size(), 1);
    out.put(0x81, 1);
    for (std::size_t index = 2; index <= 2 + colour.size(); ++index)
        out.put(index, 1);
    out.close(ipma);
    out.close(iprp);
    const std::size_t idat = out.open("idat");
    out.put(tile.data);
    out.close(idat);
    const std::size_t iloc = out.openFull("iloc", 1, 0);
    // iloc version 1: 0x4400 gives 4-byte offsets and lengths with no base offset. One item
    // follows, then item 1.
    out.put(0x4400, 2);
    out.put(1, 2);
    out.put(1, 2);
    out.put(1, 2); // construction method 1: in idat
    // Data reference 0 and a single extent. Its offset 0 counts from the start of idat's payload,
    // which is why the idat box can come before iloc.
    out.put(0, 2);
    out.put(1, 2);
    out.put(0, 4);
    out.put(tile.data.size(), 4);
    out.close(iloc);
    out.close(meta);
    return std::move(out.bytes());
}

} // namespace

std::string_view CodedTile::itemType(HeifCodec codec) {
    return codec == HeifCodec::Av1 ? "av01" : "hvc1";
}

std::string_view CodedTile::configurationType(HeifCodec codec) {
    return codec == HeifCodec::Av1 ? "av1C" : "hvcC";
}

int CodedTile::chromaFormat() const {
    if (codec == HeifCodec::Hevc)
        return configuration.size() > chromaFormatAt ? (configuration[chromaFormatAt] & 3) : -1;
    if (configuration.size() <= av1FlagsAt)
        return -1;
    const std::uint8_t flags = configuration[av1FlagsAt];
    const bool monochrome = flags & 0x10, halfWidth = flags & 0x08, halfHeight = flags & 0x04;
    // The flags are monochrome (0x10), half width (0x08) and half height (0x04). Half height
    // without half width matches no format listed in the header, so it gives -1.
    return monochrome ? 0 : halfWidth && halfHeight ? 1 : halfWidth ? 2 : halfHeight ? -1 : 3;
}

int CodedTile::bitDepth() const {
    if (codec == HeifCodec::Hevc)
        return configuration.size() > chromaFormatAt + 1 ? 8 + (configuration[chromaFormatAt + 1] & 7) : 0;
    if (configuration.size() <= av1FlagsAt)
        return 0;
    const std::uint8_t flags = configuration[av1FlagsAt];
    // 0x40 means high bit depth and 0x20 means twelve bits, so 0x60 gives 12, 0x40 gives 10 and
    // neither gives 8.
    return (flags & 0x40) ? ((flags & 0x20) ? 12 : 10) : 8;
}

bool CodedTile::wellFormed() const {
    if (data.empty())
        return false;
    IsoReader in(data);
    if (codec == HeifCodec::Av1) {
        // OBUs: a header byte (its top bit clear), an extension byte when flagged, a LEB128 size when flagged
        // (without one the OBU runs to the end).
        while (in.has(1)) {
            const auto header = in.read(1);
            // The top bit must be clear; when 0x04 flags an extension byte, that byte must be
            // present.
            if (!header || (*header & 0x80) || ((*header & 0x04) && !in.read(1)))
                return false;
            if (!(*header & 0x02))
                return true;
            std::uint64_t size = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = in.read(1);
                // A size of more than nine LEB128 bytes is refused.
                if (!byte || shift > 56)
                    return false;
                size |= (*byte & 0x7F) << shift;
                if (!(*byte & 0x80))
                    break;
            }
            // Skips the OBU's payload, failing when the payload runs past the data.
            if (!in.take(std::size_t(size)))
                return false;
        }
        return true;
    }
    // The length prefix's size, less one, in the low bits of the byte after the frame rate.
    constexpr std::size_t lengthSizeAt = chromaFormatAt + 5;
    if (configuration.size() <= lengthSizeAt)
        return false;
    const std::size_t lengthSize = (configuration[lengthSizeAt] & 3) + 1;
    // Only prefixes of 1, 2 or 4 bytes are accepted.
    if (lengthSize == 3)
        return false;
    while (in.has(1)) {
        const auto length = in.read(lengthSize);
        // Each NAL unit must have a nonzero length and fit inside the rest of the data.
        if (!length || *length == 0 || !in.take(std::size_t(*length)))
            return false;
    }
    return true;
}

Result<QImage> CodedTile::decode(QSize size, const std::vector<std::span<const std::uint8_t>>& colour) const {
    auto image = decodeHeifBytes(singlePictureFile(*this, size, colour));
    if (!image)
        return image;
    // A picture that decodes cleanly but at a size other than the header's is still refused.
    if (image->size() != size)
        return fail(ErrorCode::Corrupt, "a tile of the picture does not have the size its header gives");
    return image;
}

Result<CodedTile> CodedTile::encode(HeifCodec codec, const QImage& image, int chromaFormat, int bitDepth,
                                    const std::optional<HeifNclx>& nclx, int quality) {
    HeifEncoding encoding;
    encoding.codec = codec;
    encoding.bitDepth = bitDepth;
    encoding.chromaFormat = chromaFormat;
    encoding.nclx = nclx;
    encoding.quality = quality;
    auto file = HeifWriter::encode(image, encoding);
    if (!file)
        return std::unexpected(file.error());
    auto meta = HeifMeta::parse(*file);
    if (!meta)
        return std::unexpected(meta.error());
    const IsoBox* configuration = meta->property(meta->primary(), configurationType(codec));
    auto data = meta->itemData(meta->primary());
    if (!configuration || !data)
        return fail(ErrorCode::Internal, "the encoder's file holds no coded picture");
    // The whole configuration box, header included, is kept, because singlePictureFile writes it
    // back unchanged as property 1.
    return CodedTile{codec,
                     std::vector<std::uint8_t>(configuration->whole.begin(), configuration->whole.end()),
                     std::move(*data)};
}

} // namespace qm
