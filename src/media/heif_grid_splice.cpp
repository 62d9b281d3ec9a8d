/*
 * Stamps overlays onto a HEIF picture stored as a grid of coded tiles by re-encoding only the
 * tiles the overlays touch. spliceHeifGrid validates the grid and every tile, places the overlays
 * in stored coordinates and checks the decode budget. It then decodes, blends and re-encodes the
 * touched tiles. Thumbnails referring to the primary item are stamped at their own scale. Every
 * change is collected in one HeifEdit through replaceTile and applied by a single rewrite. No
 * value means the picture is not one this splice handles, while errors report damaged or
 * over-budget input.
 */
#include "media/heif_grid_splice.h"

#include "media/coded_tile.h"
#include "media/exif_orientation.h"
#include "media/heif_meta.h"
#include "media/heif_transforms.h"
#include "media/heif_writer.h"
#include "media/overlay_placement.h"

#include <algorithm>
#include <set>

namespace qm {

namespace {

struct Grid {
    int rows = 0;
    int columns = 0;
    QSize size;
};

// Parses an ImageGrid descriptor: version 0, flags, then rows and columns each stored minus one,
// then output width and height in 2 bytes, or 4 when flag bit 0 is set. Stored 1 and 2 give 2 rows
// and 3 columns. Zero sizes and sizes beyond int are rejected.
std::optional<Grid> gridDescriptor(std::span<const std::uint8_t> data) {
    IsoReader in(data);
    const auto version = in.read(1);
    const auto flags = in.read(1);
    const auto rows = in.read(1);
    const auto columns = in.read(1);
    if (!version || *version != 0 || !flags || !rows || !columns)
        return std::nullopt;
    const std::size_t fieldSize = (*flags & 1) ? 4 : 2;
    const auto width = in.read(fieldSize);
    const auto height = in.read(fieldSize);
    if (!width || !height || *width == 0 || *height == 0 || *width > 0x7FFFFFFF || *height > 0x7FFFFFFF)
        return std::nullopt;
    return Grid{int(*rows) + 1, int(*columns) + 1, QSize(int(*width), int(*height))};
}

std::optional<QSize> imageSize(const HeifMeta& meta, std::uint32_t item) {
    const IsoBox* ispe = meta.property(item, "ispe");
    if (!ispe)
        return std::nullopt;
    IsoReader in(ispe->payload);
    const auto header = in.read(4);
    const auto width = in.read(4);
    const auto height = in.read(4);
    // ispe is a full box, so 4 bytes of version and flags precede the 32-bit width and height;
    // sides above 65536 are refused.
    if (!header || !width || !height || *width == 0 || *height == 0 || *width > 65536 || *height > 65536)
        return std::nullopt;
    return QSize(int(*width), int(*height));
}

std::vector<std::span<const std::uint8_t>> colourProperties(const HeifMeta& meta, std::uint32_t item) {
    std::vector<std::span<const std::uint8_t>> colour;
    // Association indices are 1-based into the property list, with 0 meaning none; an index past
    // the end is skipped instead of failing.
    for (const HeifAssociation& association : meta.associations(item))
        if (association.index >= 1 && association.index <= meta.properties().size() &&
            meta.properties()[association.index - 1].type == "colr")
            colour.push_back(meta.properties()[association.index - 1].whole);
    return colour;
}

std::vector<IsoBox> propertiesOf(const HeifMeta& meta, std::uint32_t item) {
    std::vector<IsoBox> properties;
    for (const HeifAssociation& association : meta.associations(item))
        if (association.index >= 1 && association.index <= meta.properties().size())
            properties.push_back(meta.properties()[association.index - 1]);
    return properties;
}

// The parts of `overlays` over `area`, moved to its origin.
std::vector<PlacedOverlay> overlaysWithin(const std::vector<PlacedOverlay>& overlays, const QRect& area) {
    std::vector<PlacedOverlay> within;
    for (const PlacedOverlay& overlay : overlays) {
        // The image is cropped in the overlay's own coordinates and placed in the tile's. An
        // overlay at (500, 0) over the tile at (512, 0) keeps its columns from 12 on and lands at
        // x 0.
        const QRect common = overlay.rect.intersected(area);
        if (common.isEmpty())
            continue;
        within.push_back({overlay.image.copy(common.translated(-overlay.rect.topLeft())),
                          common.translated(-area.topLeft())});
    }
    return within;
}

// Records `tile`'s new coding in `edit`: its data, and its own decoder configuration when it is not the one
// the item had (one property shared by every tile that needs the same).
void replaceTile(HeifEdit& edit, const HeifMeta& meta, std::uint32_t item, const CodedTile& old,
                 CodedTile coded) {
    std::vector<HeifAssociation> associations = meta.associations(item);
    const std::string_view configurationType = CodedTile::configurationType(coded.codec);
    // A new configuration is added at most once per edit, found by content, so tiles re-encoded
    // with the same parameters share one property.
    if (coded.configuration != old.configuration) {
        auto same = std::find(edit.properties.begin(), edit.properties.end(), coded.configuration);
        if (same == edit.properties.end()) {
            edit.properties.push_back(std::move(coded.configuration));
            same = edit.properties.end() - 1;
        }
        // New properties are numbered after the existing ones: with 10 in meta, the first added
        // gets index 11 and the third gets 13.
        const auto index =
            std::uint16_t(meta.properties().size() + 1 + std::size_t(same - edit.properties.begin()));
        // Only associations pointing at a configuration box of the codec's type are redirected;
        // the item's other properties keep their indices.
        for (HeifAssociation& association : associations)
            if (association.index >= 1 && association.index <= meta.properties().size() &&
                meta.properties()[association.index - 1].type == configurationType)
                association.index = index;
    }
    edit.associations[item] = std::move(associations);
    edit.data[item] = std::move(coded.data);
}

int qualityOf(const CodedTile& tile, QSize size) {
    // The quality is taken from the old coding's density: 49152 bytes over a 512 × 512 tile is
    // 393216 / 262144 = 1.5 bits per pixel.
    const double bitsPerPixel = 8.0 * double(tile.data.size()) / (double(size.width()) * size.height());
    return HeifWriter::qualityFor(tile.codec, bitsPerPixel);
}

// The coded picture of `item` when it is one of `codec` with its configuration; nothing otherwise.
Result<std::optional<CodedTile>> codedTile(const HeifMeta& meta, std::uint32_t item, HeifCodec codec) {
    const IsoBox* configuration = meta.property(item, CodedTile::configurationType(codec));
    // No value when the item is of another type or lacks the configuration property; only reading
    // its data can fail.
    if (meta.itemType(item) != CodedTile::itemType(codec) || !configuration)
        return std::nullopt;
    auto data = meta.itemData(item);
    if (!data)
        return std::unexpected(data.error());
    return CodedTile{codec,
                     std::vector<std::uint8_t>(configuration->whole.begin(), configuration->whole.end()),
                     std::move(*data)};
}

// Stamps the HEVC thumbnail `item` of a picture of `shownSize` displayed pixels: decodes it, draws the
// elements at its scale, codes it again. False when it is not one this can stamp.
Result<bool> stampThumbnail(HeifEdit& edit, const HeifMeta& meta, std::uint32_t item, HeifCodec codec,
                            const std::vector<OverlayElement>& elements, QSize shownSize,
                            const std::optional<HeifNclx>& nclx) {
    const auto size = imageSize(meta, item);
    const HeifTransforms transforms = HeifTransforms::fromProperties(propertiesOf(meta, item));
    auto found = codedTile(meta, item, codec);
    if (!found)
        return std::unexpected(found.error());
    if (!*found || !size || transforms.cropped)
        return false;
    const CodedTile& tile = **found;
    // Only a tile whose chroma format is at least 1 and whose depth the writer keeps unchanged is
    // re-encoded, so its format is preserved.
    if (tile.chromaFormat() < 1 || HeifWriter::writableDepth(codec, tile.bitDepth()) != tile.bitDepth())
        return false;
    if (auto bounded = checkDecodeBound(std::int64_t(size->width()) * size->height(), tile.data.size());
        !bounded)
        return std::unexpected(bounded.error());
    auto image = tile.decode(*size, colourProperties(meta, item));
    if (!image)
        return std::unexpected(image.error());
    // Elements are framed in the full picture's displayed pixels, so they are scaled by the
    // thumbnail's displayed size. A 320 × 240 stored thumbnail with orientation 6 shows as 240 ×
    // 320, so against a 3024 × 4032 picture sx = 240 / 3024 ≈ 0.079.
    const QSize small = ExifOrientation::displayedSize(*size, transforms.orientation);
    const double sx = double(small.width()) / shownSize.width(),
                 sy = double(small.height()) / shownSize.height();
    std::vector<OverlayElement> scaled;
    for (const OverlayElement& element : elements) {
        const QRectF& f = element.frame;
        scaled.push_back(
            {element.image, QRectF(f.x() * sx, f.y() * sy, f.width() * sx, f.height() * sy), element.render});
    }
    auto placed = placeOverlays(scaled, *size, transforms.orientation);
    if (!placed)
        return std::unexpected(placed.error());
    blendOverlays(*image, *placed);
    auto coded =
        CodedTile::encode(codec, *image, tile.chromaFormat(), tile.bitDepth(), nclx, qualityOf(tile, *size));
    if (!coded)
        return std::unexpected(coded.error());
    replaceTile(edit, meta, item, tile, std::move(*coded));
    return true;
}

} // namespace

Result<std::optional<HeifSplice>> spliceHeifGrid(std::span<const std::uint8_t> file, const HeifReader& reader,
                                                 const std::vector<OverlayElement>& elements) {
    const HeifCodec codec = reader.codec();
    // Alpha, transforms the reader already applied, or a depth the writer would change make the
    // splice inapplicable.
    if (reader.hasAlpha() || reader.transformsApplied() ||
        HeifWriter::writableDepth(codec, reader.bitDepth()) != reader.bitDepth())
        return std::nullopt;
    auto parsed = HeifMeta::parse(file);
    if (!parsed) {
        // An unsupported structure gives no splice rather than an error; any other parse failure
        // is passed on.
        if (parsed.error().code == ErrorCode::Unsupported)
            return std::nullopt;
        return std::unexpected(parsed.error());
    }
    const HeifMeta& meta = *parsed;
    const std::uint32_t primary = meta.primary();
    if (meta.itemType(primary) != "grid" || meta.hasTopLevel("moov"))
        return std::nullopt;
    auto descriptor = meta.itemData(primary);
    if (!descriptor)
        return std::unexpected(descriptor.error());
    const auto grid = gridDescriptor(*descriptor);
    const std::vector<std::uint32_t> ids = meta.referenced("dimg", primary);
    // The grid must match the reader's stored size, list exactly rows × columns tiles, and name no
    // tile twice, since each tile is edited by its item id.
    if (!grid || grid->size != reader.storedSize() || ids.empty() ||
        ids.size() != std::size_t(grid->rows) * std::size_t(grid->columns) ||
        std::set<std::uint32_t>(ids.begin(), ids.end()).size() != ids.size())
        return std::nullopt;
    const auto tileSize = imageSize(meta, ids.front());
    // Tiles may overhang the right and bottom edges but must cover the grid: 3 columns of 512
    // cover widths up to 1536.
    if (!tileSize || std::int64_t(tileSize->width()) * grid->columns < grid->size.width() ||
        std::int64_t(tileSize->height()) * grid->rows < grid->size.height())
        return std::nullopt;
    std::vector<CodedTile> tiles;
    for (const std::uint32_t id : ids) {
        auto tile = codedTile(meta, id, codec);
        if (!tile)
            return std::unexpected(tile.error());
        if (!*tile || imageSize(meta, id) != tileSize)
            return std::nullopt;
        tiles.push_back(std::move(**tile));
    }
    // Tiles that are not decoded are at least checked for what shows damage without decoding: a
    // configuration of another format than the picture's, or data that is not whole NAL units or OBUs.
    const int chroma = tiles.front().chromaFormat();
    if (chroma < 1 || tiles.front().bitDepth() != reader.bitDepth())
        return std::nullopt;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (!tiles[i].wellFormed() || tiles[i].chromaFormat() != chroma ||
            tiles[i].bitDepth() != reader.bitDepth())
            return fail(ErrorCode::Corrupt, "the picture is damaged: tile " + std::to_string(i + 1) + " of " +
                                                std::to_string(tiles.size()) +
                                                " is not a whole coded picture");

    auto placed = placeOverlays(elements, grid->size, reader.orientation());
    if (!placed)
        return std::unexpected(placed.error());
    const auto areaOf = [&](std::size_t i) {
        // Tiles run row by row: with 4 columns, index 5 is column 1, row 1, at (512, 512) for
        // 512-pixel tiles.
        return QRect(int(i % std::size_t(grid->columns)) * tileSize->width(),
                     int(i / std::size_t(grid->columns)) * tileSize->height(), tileSize->width(),
                     tileSize->height());
    };
    std::vector<std::size_t> touched;
    std::uint64_t touchedBytes = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (std::any_of(placed->begin(), placed->end(),
                        [&](const PlacedOverlay& overlay) { return overlay.rect.intersects(areaOf(i)); })) {
            touched.push_back(i);
            touchedBytes += tiles[i].data.size();
        }
    // Tiles that locate the same bytes cost their decode each time, their coded data only once.
    touchedBytes = std::min<std::uint64_t>(touchedBytes, file.size());
    const std::int64_t tilePixels = std::int64_t(tileSize->width()) * tileSize->height();
    // Checked before any tile is decoded, covering every touched tile; thumbnails are checked
    // separately in stampThumbnail.
    if (auto bounded = checkDecodeBound(tilePixels * std::int64_t(touched.size()), touchedBytes); !bounded)
        return std::unexpected(bounded.error());

    HeifEdit edit;
    const auto colour = colourProperties(meta, primary);
    const std::optional<HeifNclx> nclx = reader.nclx();
    for (const std::size_t i : touched) {
        const CodedTile& source = tiles[i];
        auto image = source.decode(*tileSize, colour);
        if (!image)
            return std::unexpected(image.error());
        // Each tile receives only the overlay parts over its area, shifted to its origin.
        blendOverlays(*image, overlaysWithin(*placed, areaOf(i)));
        auto coded = CodedTile::encode(codec, *image, source.chromaFormat(), source.bitDepth(), nclx,
                                       qualityOf(source, *tileSize));
        if (!coded)
            return std::unexpected(coded.error());
        replaceTile(edit, meta, ids[i], source, std::move(*coded));
    }

    HeifSplice splice;
    splice.reencoded = int(touched.size());
    // Thumbnails are found by their thmb reference to the primary; ones that cannot be stamped
    // stay as they were and are counted in thumbnailsKept.
    for (const std::uint32_t thumbnail : meta.referring("thmb", primary)) {
        auto stamped = stampThumbnail(edit, meta, thumbnail, codec, elements, reader.displaySize(), nclx);
        if (!stamped)
            return std::unexpected(stamped.error());
        splice.thumbnailsKept += *stamped ? 0 : 1;
    }
    // All tile and thumbnail edits are applied in one rewrite, only after every re-encode has
    // succeeded.
    auto rewritten = meta.rewrite(edit);
    if (!rewritten)
        return std::unexpected(rewritten.error());
    splice.file = std::move(*rewritten);
    return splice;
}

} // namespace qm
