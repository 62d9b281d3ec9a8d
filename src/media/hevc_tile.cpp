/*
 * Wraps one HEVC picture, its hvcC box and length-prefixed NAL data, so it can be checked, decoded
 * and encoded through whole HEIF files. Decoding wraps the tile in a minimal one-item HEIF file
 * and decodes that. Encoding runs the HEIF writer and parses its output back for the primary
 * item's hvcC and data.
 */
#include "media/hevc_tile.h"

#include "media/heif_meta.h"
#include "media/heif_writer.h"
#include "media/iso_boxes.h"

namespace qm {

namespace {

// Bytes of an `hvcC` box before its chroma format: header (8), version, profile, compatibility (4),
// constraints (6), level, segmentation (2), parallelism.
constexpr std::size_t chromaFormatAt = 8 + 16;

// A HEIF file whose primary item is the coded picture `tile` of `size`, with `colour` as its colour
// properties; its data in `idat`, so that no offset depends on the boxes' sizes.
std::vector<std::uint8_t> singlePictureFile(const HevcTile& tile, QSize size,
                                            const std::vector<std::span<const std::uint8_t>>& colour) {
    IsoWriter out;
    const std::size_t ftyp = out.open("ftyp");
    out.put("heic");
    out.put(0, 4);
    out.put("mif1heic");
    out.close(ftyp);
    const std::size_t meta = out.openFull("meta", 0, 0);
    // Handler pict, after a zero pre-defined field, then three reserved words and an empty
    // zero-terminated name.
    const std::size_t hdlr = out.openFull("hdlr", 0, 0);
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
    // Version 2 entry: item 1, no protection, type hvc1, empty name.
    const std::size_t infe = out.openFull("infe", 2, 0);
    out.put(1, 2);
    out.put(0, 2);
    out.put("hvc1");
    out.put(0, 1);
    out.close(infe);
    out.close(iinf);
    const std::size_t iprp = out.open("iprp");
    const std::size_t ipco = out.open("ipco");
    // Property indices count from 1 in ipco order: hvcC is 1, ispe 2, the colour boxes 3 onwards.
    out.put(tile.hvcC);
    const std::size_t ispe = out.openFull("ispe", 0, 0);
    out.put(std::uint64_t(size.width()), 4);
    out.put(std::uint64_t(size.height()), 4);
    out.close(ispe);
    for (const auto& box : colour)
        out.put(box);
    out.close(ipco);
    // One association list for item 1: hvcC marked essential by the high bit of 0x81, then ispe
    // and each colour box; with one colour box the bytes are 3, 0x81, 2, 3.
    const std::size_t ipma = out.openFull("ipma", 0, 0);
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
    // Version 1 iloc: 0x4400 gives four-byte offsets and lengths with no base offset, then one
    // item, id 1, data reference 0 and one extent covering the data from the start of idat.
    const std::size_t iloc = out.openFull("iloc", 1, 0);
    out.put(0x4400, 2);
    out.put(1, 2);
    out.put(1, 2);
    out.put(1, 2); // construction method 1: in idat
    out.put(0, 2);
    out.put(1, 2);
    out.put(0, 4);
    out.put(tile.data.size(), 4);
    out.close(iloc);
    out.close(meta);
    return std::move(out.bytes());
}

} // namespace

int HevcTile::chromaFormat() const {
    // chroma_format_idc sits in the low two bits of byte 24: 0xFD gives 1.
    return hvcC.size() > chromaFormatAt ? (hvcC[chromaFormatAt] & 3) : -1;
}

int HevcTile::bitDepth() const {
    // The next byte's low three bits are bit depth less eight: 0xFA gives 10.
    return hvcC.size() > chromaFormatAt + 1 ? 8 + (hvcC[chromaFormatAt + 1] & 7) : 0;
}

bool HevcTile::wellFormed() const {
    // The length prefix's size, less one, in the low bits of the byte after the frame rate.
    constexpr std::size_t lengthSizeAt = chromaFormatAt + 5;
    if (hvcC.size() <= lengthSizeAt || data.empty())
        return false;
    // Only prefix sizes 1, 2 and 4 pass; a stored 2, meaning three bytes, is rejected.
    const std::size_t lengthSize = (hvcC[lengthSizeAt] & 3) + 1;
    if (lengthSize == 3)
        return false;
    IsoReader in(data);
    // With a four-byte prefix, 00 00 00 02 AA BB is one unit and passes; a zero length or a unit
    // running past the end fails.
    while (in.has(1)) {
        const auto length = in.read(lengthSize);
        if (!length || *length == 0 || !in.take(std::size_t(*length)))
            return false;
    }
    return true;
}

Result<QImage> HevcTile::decode(QSize size, const std::vector<std::span<const std::uint8_t>>& colour) const {
    auto image = decodeHeifBytes(singlePictureFile(*this, size, colour));
    if (!image)
        return image;
    // The wrapper's ispe already carries `size`, so a mismatch means the coded picture has another
    // size.
    if (image->size() != size)
        return fail(ErrorCode::Corrupt, "a tile of the picture does not have the size its header gives");
    return image;
}

Result<HevcTile> HevcTile::encode(const QImage& image, int chromaFormat, int bitDepth,
                                  const std::optional<HeifNclx>& nclx, int quality) {
    HeifEncoding encoding;
    encoding.codec = HeifCodec::Hevc;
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
    const IsoBox* hvcC = meta->property(meta->primary(), "hvcC");
    auto data = meta->itemData(meta->primary());
    if (!hvcC || !data)
        return fail(ErrorCode::Internal, "the HEVC encoder's file holds no coded picture");
    return HevcTile{std::vector<std::uint8_t>(hvcC->whole.begin(), hvcC->whole.end()), std::move(*data)};
}

} // namespace qm
