/*
 * Reads a HEIF file's item structure and writes a new file from it. parse walks the top-level
 * boxes, then the meta box's children (pitm, iinf, iref, iprp with ipco and ipma, idat, iloc), and
 * keeps views into the caller's bytes together with tables keyed by item id. The accessors answer
 * from those tables, and itemData joins an item's extents from the file or the idat payload.
 * rewrite copies each stored stretch of data once into a fresh mdat and swaps in edited items'
 * data. It then writes iloc so that offsets point into that mdat, building the head more than once
 * because those offsets depend on the head's own size.
 */
#include "media/heif_meta.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qm {

namespace {

// Every structural failure becomes a Corrupt error with the same prefix, with `what` naming the
// box or entry that failed.
Error damaged(const std::string& what) {
    return {ErrorCode::Corrupt, "the HEIF structure is damaged: " + what, {}};
}

struct FullBox {
    int version = 0;
    std::uint32_t flags = 0;
    std::span<const std::uint8_t> body;
};

// A full box starts with a version byte and 24 big-endian flag bits. The body is what follows
// them, and a payload shorter than those four bytes gives nothing.
std::optional<FullBox> fullBox(const IsoBox& box) {
    if (box.payload.size() < 4)
        return std::nullopt;
    const auto& p = box.payload;
    return FullBox{p[0], std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3], p.subspan(4)};
}

struct IpmaEntry {
    std::uint32_t item = 0;
    std::vector<HeifAssociation> associations;
};

struct Ipma {
    int version = 0;
    std::uint32_t flags = 0;
    std::vector<IpmaEntry> entries;
};

// Reads an entry count of 4 bytes, then for each entry an item id (2 bytes in version 0, 4 after)
// and a 1-byte association count. Each association is 1 byte, or 2 when flag bit 0 is set. Its top
// bit marks it essential and the rest is the property index, so 0x83 in the narrow form is index
// 3, essential. Any short read gives nothing.
std::optional<Ipma> parseIpma(const IsoBox& box) {
    const auto full = fullBox(box);
    if (!full)
        return std::nullopt;
    Ipma ipma{full->version, full->flags, {}};
    IsoReader in(full->body);
    const auto count = in.read(4);
    if (!count)
        return std::nullopt;
    const bool wide = (full->flags & 1) != 0;
    for (std::uint64_t e = 0; e < *count; ++e) {
        const auto item = in.read(full->version < 1 ? 2 : 4);
        const auto associations = in.read(1);
        if (!item || !associations)
            return std::nullopt;
        IpmaEntry entry{std::uint32_t(*item), {}};
        for (std::uint64_t a = 0; a < *associations; ++a) {
            const auto value = in.read(wide ? 2 : 1);
            if (!value)
                return std::nullopt;
            const std::uint64_t top = wide ? 0x8000 : 0x80;
            entry.associations.push_back({std::uint16_t(*value & (top - 1)), (*value & top) != 0});
        }
        ipma.entries.push_back(std::move(entry));
    }
    return ipma;
}

// Rewrites the entries in their order and replaces the list of every entry whose item appears in
// `edits`. An item in `edits` that has no entry gains none. Seven bits hold indices up to 127, so
// one index above 0x7F switches every association to 2 bytes and sets flag bit 0. The other flag
// bits and the version stay as they were.
void writeIpma(IsoWriter& out, const Ipma& ipma,
               const std::map<std::uint32_t, std::vector<HeifAssociation>>& edits) {
    std::vector<IpmaEntry> entries = ipma.entries;
    bool wide = (ipma.flags & 1) != 0;
    for (IpmaEntry& entry : entries) {
        if (const auto edit = edits.find(entry.item); edit != edits.end())
            entry.associations = edit->second;
        for (const HeifAssociation& association : entry.associations)
            wide = wide || association.index > 0x7F;
    }
    const std::size_t box = out.openFull("ipma", ipma.version, wide ? ipma.flags | 1 : ipma.flags);
    out.put(entries.size(), 4);
    for (const IpmaEntry& entry : entries) {
        out.put(entry.item, ipma.version < 1 ? 2 : 4);
        out.put(entry.associations.size(), 1);
        for (const HeifAssociation& association : entry.associations)
            out.put((association.essential ? (wide ? 0x8000u : 0x80u) : 0u) | association.index,
                    wide ? 2 : 1);
    }
    out.close(box);
}

// Whether `length` bytes from `offset` lie inside `size` bytes, without overflowing.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

} // namespace

Result<HeifMeta> HeifMeta::parse(std::span<const std::uint8_t> file) {
    HeifMeta meta;
    // Only a view is kept, which is why the bytes must outlive the object. Every span and IsoBox
    // below points into them.
    meta.file_ = file;
    const auto top = isoChildren(file);
    if (!top)
        return std::unexpected(damaged("a box does not fit the file"));
    meta.topLevel_ = *top;
    const IsoBox* metaBox = findBox(meta.topLevel_, "meta");
    if (!metaBox || metaBox->payload.size() < 4)
        return std::unexpected(damaged("no meta box"));
    // The meta box is itself a full box, so its first four bytes are version and flags and its
    // children follow. Those four bytes are kept to be written back unchanged.
    meta.metaHeader_ = metaBox->payload.first(4);
    const auto children = isoChildren(metaBox->payload.subspan(4));
    if (!children)
        return std::unexpected(damaged("meta box"));
    meta.metaChildren_ = *children;

    const IsoBox* pitm = findBox(meta.metaChildren_, "pitm");
    const auto pitmBox = pitm ? fullBox(*pitm) : std::nullopt;
    if (!pitmBox)
        return std::unexpected(damaged("no primary item"));
    // The primary item id takes 2 bytes in pitm version 0 and 4 otherwise.
    const auto primary = IsoReader(pitmBox->body).read(pitmBox->version == 0 ? 2 : 4);
    if (!primary)
        return std::unexpected(damaged("no primary item"));
    meta.primary_ = std::uint32_t(*primary);

    if (const IsoBox* iinf = findBox(meta.metaChildren_, "iinf")) {
        const auto full = fullBox(*iinf);
        if (!full || full->body.size() < std::size_t(full->version == 0 ? 2 : 4))
            return std::unexpected(damaged("item information"));
        // The iinf body starts with an entry count (2 bytes in version 0, 4 otherwise). It is
        // skipped, and the entries are read as child boxes instead.
        const auto entries = isoChildren(full->body.subspan(full->version == 0 ? 2 : 4));
        if (!entries)
            return std::unexpected(damaged("item information"));
        for (const IsoBox& infe : *entries) {
            // Boxes other than infe, and infe versions 0 and 1, which have no item type field, are
            // passed over, so their items report an empty type. A repeated id keeps the type of
            // its last entry.
            const auto entry = infe.type == "infe" ? fullBox(infe) : std::nullopt;
            if (!entry || entry->version < 2)
                continue;
            IsoReader in(entry->body);
            const auto id = in.read(entry->version == 2 ? 2 : 4);
            const auto protection = in.read(2);
            const auto type = in.take(4);
            if (!id || !protection || !type)
                return std::unexpected(damaged("item information"));
            meta.types_[std::uint32_t(*id)] = std::string(type->begin(), type->end());
        }
    }

    // Each child of iref is one reference whose box type is the reference type. Ids there are 2
    // bytes in version 0 and 4 otherwise, and each reference's count of targets takes 2 bytes.
    if (const IsoBox* iref = findBox(meta.metaChildren_, "iref")) {
        const auto full = fullBox(*iref);
        const auto references = full ? isoChildren(full->body) : std::nullopt;
        if (!references)
            return std::unexpected(damaged("item references"));
        const std::size_t idSize = full->version == 0 ? 2 : 4;
        for (const IsoBox& reference : *references) {
            IsoReader in(reference.payload);
            const auto from = in.read(idSize);
            const auto count = in.read(2);
            if (!from || !count)
                return std::unexpected(damaged("item references"));
            HeifReference entry{std::string(reference.type), std::uint32_t(*from), {}};
            for (std::uint64_t i = 0; i < *count; ++i) {
                const auto to = in.read(idSize);
                if (!to)
                    return std::unexpected(damaged("item references"));
                entry.to.push_back(std::uint32_t(*to));
            }
            meta.references_.push_back(std::move(entry));
        }
    }

    if (const IsoBox* iprp = findBox(meta.metaChildren_, "iprp")) {
        const auto inside = isoChildren(iprp->payload);
        if (!inside)
            return std::unexpected(damaged("item properties"));
        if (const IsoBox* ipco = findBox(*inside, "ipco")) {
            const auto properties = isoChildren(ipco->payload);
            if (!properties)
                return std::unexpected(damaged("property container"));
            meta.properties_ = *properties;
        }
        // A file may hold several ipma boxes. try_emplace keeps the first list seen for an item
        // and ignores later ones.
        for (const IsoBox& box : *inside) {
            if (box.type != "ipma")
                continue;
            const auto ipma = parseIpma(box);
            if (!ipma)
                return std::unexpected(damaged("property associations"));
            for (const IpmaEntry& entry : ipma->entries)
                meta.associations_.try_emplace(entry.item, entry.associations);
        }
    }

    if (const IsoBox* idat = findBox(meta.metaChildren_, "idat"))
        meta.idat_ = idat->payload;

    // The first field packs four 4-bit sizes, in bytes, for offsets, lengths, base offsets and
    // extent indices. The index size exists only from version 1. For instance, 0x4400 gives 4-byte
    // offsets and lengths with no base offset or index.
    if (const IsoBox* iloc = findBox(meta.metaChildren_, "iloc")) {
        const auto full = fullBox(*iloc);
        if (!full || full->version > 2)
            return std::unexpected(damaged("item locations"));
        meta.ilocVersion_ = full->version;
        IsoReader in(full->body);
        const auto sizes = in.read(2);
        if (!sizes)
            return std::unexpected(damaged("item locations"));
        const std::size_t offsetSize = *sizes >> 12 & 15, lengthSize = *sizes >> 8 & 15,
                          baseSize = *sizes >> 4 & 15, indexSize = full->version >= 1 ? (*sizes & 15) : 0;
        meta.indexSize_ = int(indexSize);
        // The item count and each item id are 2 bytes before version 2 and 4 from it on. The
        // construction method is read only from version 1, so version 0 items are all method 0.
        const auto count = in.read(full->version < 2 ? 2 : 4);
        if (!count)
            return std::unexpected(damaged("item locations"));
        for (std::uint64_t i = 0; i < *count; ++i) {
            HeifLocation location;
            const auto item = in.read(full->version < 2 ? 2 : 4);
            const auto method = full->version >= 1 ? in.read(2) : std::optional<std::uint64_t>(0);
            const auto reference = in.read(2);
            const auto base = in.read(baseSize);
            const auto extents = in.read(2);
            if (!item || !method || !reference || !base || !extents)
                return std::unexpected(damaged("item locations"));
            location.item = std::uint32_t(*item);
            // Only the low 4 bits of the method field are the construction method.
            location.method = int(*method & 15);
            location.dataReference = std::uint16_t(*reference);
            location.baseOffset = *base;
            for (std::uint64_t e = 0; e < *extents; ++e) {
                const auto index = in.read(indexSize);
                const auto offset = in.read(offsetSize);
                const auto length = in.read(lengthSize);
                if (!index || !offset || !length)
                    return std::unexpected(damaged("item locations"));
                location.extents.push_back({*index, *offset, *length});
            }
            // Only data in this file (reference 0) read from the file or the idat (methods 0 and
            // 1) is accepted. One such item stops the whole parse.
            if (location.dataReference != 0 || location.method > 1)
                return fail(ErrorCode::Unsupported,
                            "a HEIF file whose item data lies in other files or items is not rewritten");
            meta.locations_.push_back(std::move(location));
        }
    }
    return meta;
}

std::string HeifMeta::itemType(std::uint32_t item) const {
    const auto found = types_.find(item);
    return found == types_.end() ? std::string() : found->second;
}

std::vector<std::uint32_t> HeifMeta::referenced(std::string_view type, std::uint32_t from) const {
    for (const HeifReference& reference : references_)
        if (reference.type == type && reference.from == from)
            return reference.to;
    return {};
}

std::vector<std::uint32_t> HeifMeta::referring(std::string_view type, std::uint32_t to) const {
    std::vector<std::uint32_t> items;
    for (const HeifReference& reference : references_)
        if (reference.type == type &&
            std::find(reference.to.begin(), reference.to.end(), to) != reference.to.end())
            items.push_back(reference.from);
    return items;
}

std::vector<HeifAssociation> HeifMeta::associations(std::uint32_t item) const {
    const auto found = associations_.find(item);
    return found == associations_.end() ? std::vector<HeifAssociation>() : found->second;
}

// Indices are 1-based, so index 0 and indices past the container are ignored. The result is the
// first match in the item's association order.
const IsoBox* HeifMeta::property(std::uint32_t item, std::string_view type) const {
    for (const HeifAssociation& association : associations(item))
        if (association.index >= 1 && association.index <= properties_.size() &&
            properties_[association.index - 1].type == type)
            return &properties_[association.index - 1];
    return nullptr;
}

Result<std::vector<std::uint8_t>> HeifMeta::itemData(std::uint32_t item) const {
    const auto location = std::find_if(locations_.begin(), locations_.end(),
                                       [item](const HeifLocation& l) { return l.item == item; });
    if (location == locations_.end())
        return fail(ErrorCode::NotFound, "the HEIF file has no data for item " + std::to_string(item));
    // Method 1 extents are counted from the start of the idat payload, and all others from the
    // start of the file.
    const std::span<const std::uint8_t> source = location->method == 1 ? idat_ : file_;
    std::vector<std::uint8_t> data;
    for (const HeifExtent& extent : location->extents) {
        if (location->baseOffset > std::numeric_limits<std::uint64_t>::max() - extent.offset)
            return std::unexpected(damaged("an item's data lies outside the file"));
        const std::uint64_t start = location->baseOffset + extent.offset;
        // A length of 0 runs to the end of the file.
        const std::uint64_t length =
            extent.length == 0 && start <= source.size() ? source.size() - start : extent.length;
        // No item is larger than the bytes it is read from, however its extents repeat them.
        if (!inside(start, length, source.size()) || length > source.size() - data.size())
            return std::unexpected(damaged("an item's data lies outside the file"));
        data.insert(data.end(), source.begin() + std::ptrdiff_t(start),
                    source.begin() + std::ptrdiff_t(start + length));
    }
    return data;
}

Result<std::vector<std::uint8_t>> HeifMeta::rewrite(const HeifEdit& edit) const {
    // The new mdat's payload: each stretch of the file once, edited items' data in their place.
    std::vector<std::uint8_t> mdat;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> placed;
    std::vector<HeifLocation> locations = locations_;
    std::vector<bool> inMdat(locations.size(), false);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        HeifLocation& location = locations[i];
        // An edited item gets one extent at the current end of the mdat, with base 0 and method 0,
        // whatever its old method was. An edited item with no iloc entry is not written anywhere.
        if (const auto data = edit.data.find(location.item); data != edit.data.end()) {
            location.method = 0;
            location.baseOffset = 0;
            location.extents = {{0, mdat.size(), data->second.size()}};
            mdat.insert(mdat.end(), data->second.begin(), data->second.end());
            inMdat[i] = true;
            continue;
        }
        // Items in the idat stay there, since the idat box is copied whole. Their base offset is
        // folded into each extent because the new iloc writes no base offsets, and inMdat stays
        // false so their offsets are written unchanged.
        if (location.method == 1) {
            for (HeifExtent& extent : location.extents)
                extent.offset += location.baseOffset;
            location.baseOffset = 0;
            continue;
        }
        inMdat[i] = true;
        for (HeifExtent& extent : location.extents) {
            if (location.baseOffset > std::numeric_limits<std::uint64_t>::max() - extent.offset)
                return std::unexpected(damaged("an item's data lies outside the file"));
            const std::uint64_t start = location.baseOffset + extent.offset;
            // A zero length is resolved here to the bytes up to the end of the old file, because
            // that length would mean something else in the new one.
            const std::uint64_t length =
                extent.length == 0 && start <= file_.size() ? file_.size() - start : extent.length;
            if (!inside(start, length, file_.size()))
                return std::unexpected(damaged("an item's data lies outside the file"));
            // If a second item names the same 20 bytes at offset 500, it gets the offset placed
            // for the first and nothing is copied again.
            auto [at, fresh] = placed.try_emplace({start, length}, mdat.size());
            if (fresh)
                mdat.insert(mdat.end(), file_.begin() + std::ptrdiff_t(start),
                            file_.begin() + std::ptrdiff_t(start + length));
            extent.offset = at->second;
            extent.length = length;
        }
        location.baseOffset = 0;
    }

    std::uint64_t longest = 0;
    for (const HeifLocation& location : locations)
        for (const HeifExtent& extent : location.extents)
            longest = std::max(longest, extent.length);
    // Lengths take 8 bytes only when one extent exceeds what 32 bits hold.
    const std::size_t lengthSize = longest > 0xFFFFFFFF ? 8 : 4;
    // An mdat whose size with its 8-byte header exceeds 32 bits needs the 64-bit form: size field
    // 1, the type, then an 8-byte size, which makes a 16-byte header.
    const bool largeMdat = mdat.size() + 8 > 0xFFFFFFFF;
    const IsoBox* ftyp = findBox(topLevel_, "ftyp");

    // The file for item offsets of `offsetSize` bytes, the mdat's payload starting at `mdatStart`.
    const auto build = [&](std::size_t offsetSize, std::uint64_t mdatStart) {
        IsoWriter out;
        if (ftyp)
            out.put(ftyp->whole);
        const std::size_t metaBox = out.open("meta");
        out.put(metaHeader_);
        for (const IsoBox& child : metaChildren_) {
            if (child.type == "iloc") {
                const std::size_t iloc = out.openFull("iloc", ilocVersion_, 0);
                // The base-offset size nibble is left 0, so no base offsets are written, which
                // matches folding every baseOffset into the extents above. The index size is the
                // old one, and it is 0 for version 0.
                out.put(offsetSize << 12 | lengthSize << 8 | std::uint64_t(indexSize_), 2);
                out.put(locations.size(), ilocVersion_ < 2 ? 2 : 4);
                for (std::size_t i = 0; i < locations.size(); ++i) {
                    const HeifLocation& location = locations[i];
                    out.put(location.item, ilocVersion_ < 2 ? 2 : 4);
                    if (ilocVersion_ >= 1)
                        out.put(std::uint64_t(location.method), 2);
                    out.put(location.dataReference, 2);
                    out.put(location.extents.size(), 2);
                    for (const HeifExtent& extent : location.extents) {
                        out.put(extent.index, std::size_t(indexSize_));
                        // Offsets of data in the mdat are made absolute by adding where its
                        // payload starts. Offsets into the idat stay relative to the idat payload.
                        out.put(inMdat[i] ? mdatStart + extent.offset : extent.offset, offsetSize);
                        out.put(extent.length, lengthSize);
                    }
                }
                out.close(iloc);
            } else if (child.type == "iprp") {
                const std::size_t iprp = out.open("iprp");
                const auto inside = isoChildren(child.payload);
                for (const IsoBox& box : *inside) {
                    if (box.type == "ipco") {
                        const std::size_t ipco = out.open("ipco");
                        // The original properties keep their indices, so existing associations
                        // stay valid. Properties in the edit get the indices after them, in order.
                        for (const IsoBox& property : properties_)
                            out.put(property.whole);
                        for (const std::vector<std::uint8_t>& property : edit.properties)
                            out.put(property);
                        out.close(ipco);
                    } else if (box.type == "ipma") {
                        writeIpma(out, *parseIpma(box), edit.associations);
                    } else {
                        out.put(box.whole);
                    }
                }
                out.close(iprp);
            } else {
                // Every other meta child, idat included, is copied byte for byte, so idat offsets
                // keep their meaning.
                out.put(child.whole);
            }
        }
        out.close(metaBox);
        // The old mdat is replaced, and free and skip boxes are dropped. Any other top-level box
        // follows meta in its old order, and the new mdat comes after all of them.
        for (const IsoBox& box : topLevel_)
            if (box.type != "ftyp" && box.type != "meta" && box.type != "mdat" && box.type != "free" &&
                box.type != "skip")
                out.put(box.whole);
        return std::move(out.bytes());
    };
    const std::size_t mdatHeader = largeMdat ? 16 : 8;
    std::size_t offsetSize = 4;
    // The head's size does not depend on mdatStart, because each offset has a fixed width. A build
    // with start 0 therefore measures it. When the whole file would pass 32 bits, offsets widen to
    // 8 bytes and the head is measured again.
    std::vector<std::uint8_t> head = build(offsetSize, 0);
    if (head.size() + mdatHeader + mdat.size() > 0xFFFFFFFF) {
        offsetSize = 8;
        head = build(offsetSize, 0);
    }
    // With a 1200-byte head and a small mdat, the payload starts at 1208, so an extent placed at
    // 40 in the mdat is written as 1248.
    head = build(offsetSize, head.size() + mdatHeader);
    IsoWriter out;
    out.bytes() = std::move(head);
    // The mdat size field counts its own header, 16 bytes in the 64-bit form or 8 otherwise.
    if (largeMdat) {
        out.put(1, 4);
        out.put("mdat");
        out.put(mdat.size() + 16, 8);
    } else {
        out.put(mdat.size() + 8, 4);
        out.put("mdat");
    }
    out.put(mdat);
    return std::move(out.bytes());
}

} // namespace qm
