#pragma once

#include "media/iso_boxes.h"
#include "platform/error.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qm {

/// One stretch of an item's data.
struct HeifExtent {
    std::uint64_t index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

/// Where an item's data lies (an `iloc` entry): in the file (construction method 0) or in the `idat` box
/// (method 1), the extents' offsets counted from `baseOffset`.
struct HeifLocation {
    std::uint32_t item = 0;
    int method = 0;
    std::uint16_t dataReference = 0;
    std::uint64_t baseOffset = 0;
    std::vector<HeifExtent> extents;
};

/// A property of an item: its 1-based index in the property container, and whether a reader must
/// understand it.
struct HeifAssociation {
    std::uint16_t index = 0;
    bool essential = false;
};

/// A reference (`iref` entry) of one type from one item to others, in order.
struct HeifReference {
    std::string type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

/// What a new file changes of an old one: items' data, properties appended to the container, and items'
/// property lists. Everything else is kept byte for byte.
struct HeifEdit {
    std::map<std::uint32_t, std::vector<std::uint8_t>> data;
    /// Whole property boxes, appended to `ipco` in order: the first gets index properties().size() + 1.
    std::vector<std::vector<std::uint8_t>> properties;
    std::map<std::uint32_t, std::vector<HeifAssociation>> associations;
};

/// The item structure of a HEIF file (ISO/IEC 23008-12) read from its bytes: items and their types,
/// references, properties and data locations, with every size, count and offset checked against the bytes
/// it lies in. Views into the bytes given to parse(), which must outlive it.
class HeifMeta {
public:
    /// Errors: Corrupt (a box, entry or extent that does not fit), Unsupported (a `meta` layout this
    /// program does not rewrite: data in other files, extents built from other items, 64-bit item counts).
    static Result<HeifMeta> parse(std::span<const std::uint8_t> file);

    std::uint32_t primary() const { return primary_; }
    /// The item's type ("hvc1", "grid", "Exif", …), empty for an item the file does not describe.
    std::string itemType(std::uint32_t item) const;
    /// The items `from` refers to with references of `type`, in order.
    std::vector<std::uint32_t> referenced(std::string_view type, std::uint32_t from) const;
    /// The items that refer to `to` with references of `type`.
    std::vector<std::uint32_t> referring(std::string_view type, std::uint32_t to) const;
    /// The property boxes of the container, index 1 first.
    const std::vector<IsoBox>& properties() const { return properties_; }
    std::vector<HeifAssociation> associations(std::uint32_t item) const;
    /// The item's first property of `type`, or null.
    const IsoBox* property(std::uint32_t item, std::string_view type) const;
    /// The item's data, its extents joined. Errors: Corrupt (outside the file or the `idat`), NotFound.
    Result<std::vector<std::uint8_t>> itemData(std::uint32_t item) const;
    /// Whether a top-level box of `type` is there.
    bool hasTopLevel(std::string_view type) const { return findBox(topLevel_, type) != nullptr; }

    /// A new file: `ftyp`, the `meta` box with `edit` applied and `iloc` pointing into one new `mdat`, the
    /// other top-level boxes, then the `mdat` holding every item's data stored in the file (each stretch
    /// once, the edited items' new data in their place).
    Result<std::vector<std::uint8_t>> rewrite(const HeifEdit& edit) const;

private:
    std::span<const std::uint8_t> file_;
    std::vector<IsoBox> topLevel_;
    std::span<const std::uint8_t> metaHeader_; // version and flags
    std::vector<IsoBox> metaChildren_;
    std::uint32_t primary_ = 0;
    std::map<std::uint32_t, std::string> types_;
    std::vector<HeifReference> references_;
    std::vector<IsoBox> properties_;
    std::map<std::uint32_t, std::vector<HeifAssociation>> associations_;
    std::vector<HeifLocation> locations_;
    int ilocVersion_ = 0;
    int indexSize_ = 0;
    std::span<const std::uint8_t> idat_;
};

} // namespace qm
