/*
 * Reads a photo's metadata through Exiv2 for two uses: the camera Make and Model, and the EXIF and
 * XMP to carry into a JPEG as APP1 segments. Each public method runs a one-time Exiv2 set-up, then
 * opens and reads the file, and turns any exception into an empty result. The EXIF is copied,
 * stripped of tags tied to the source's pixel layout and of further TIFF images, given the new
 * orientation and encoded little-endian, with its thumbnail dropped when the segment would not
 * otherwise fit.
 */
#include "media/photo_metadata.h"

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

namespace qm {

namespace {

constexpr int app1Marker = 0xE1;
// A JPEG segment's length field is 16 bits and counts its own two bytes, so 65535 - 2 bytes remain
// for the payload, identifier header included.
constexpr std::size_t maxSegmentPayload = 65533;
constexpr std::string_view exifHeader{"Exif\0\0", 6};
constexpr std::string_view xmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};

// Tags that describe how the source file stores its pixels (strips, tiles, compression, depth) or that
// carry data this program writes in its own segments.
constexpr std::array layoutTags = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.JPEGTables",
    "Exif.Image.InterColorProfile",
    "Exif.Image.XMLPacket",
    "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
};

// Held by Exiv2 around its use of the XMP toolkit, through lockXmp.
std::mutex xmpMutex;

void lockXmp(void*, bool lock) {
    if (lock)
        xmpMutex.lock();
    else
        xmpMutex.unlock();
}

// std::call_once runs the set-up exactly once even when threads race here, and the others wait for
// it, so the XMP toolkit is initialised before any file is read.
void initialiseExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit is shared by every thread; Exiv2 serialises it through this lock.
        Exiv2::XmpParser::initialize(&lockXmp, nullptr);
    });
}

// Builds an APP1 segment whose payload is the identifier header followed by the data.
JpegSegment segment(std::string_view header, const std::uint8_t* data, std::size_t size) {
    JpegSegment out{app1Marker, {}};
    out.payload.reserve(header.size() + size);
    out.payload.insert(out.payload.end(), header.begin(), header.end());
    out.payload.insert(out.payload.end(), data, data + size);
    return out;
}

// The group named exactly Image is kept; a name such as Image2 is longer than five characters and
// is dropped, as is any group that starts with SubImage or SubThumb.
bool isLayoutGroup(const std::string& group) {
    // Further IFDs of a TIFF (its other pages and reduced images) describe other pictures.
    return group.starts_with("SubImage") || group.starts_with("SubThumb") ||
           (group.starts_with("Image") && group.size() > 5);
}

// Takes the EXIF by value, so the erasures and the orientation change leave the caller's data
// untouched. Returns empty when the EXIF plus its 6-byte header still exceeds 65533 bytes after
// the thumbnail is erased; the caller then writes no EXIF segment.
std::vector<std::uint8_t> encodeExif(Exiv2::ExifData exif, int orientation) {
    for (const char* key : layoutTags) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it != exif.end())
            exif.erase(it);
    }
    // erase returns the following element, so the iterator is advanced by hand only when nothing
    // was removed.
    for (auto it = exif.begin(); it != exif.end();)
        it = isLayoutGroup(it->groupName()) ? exif.erase(it) : std::next(it);
    exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    // A 65530-byte blob plus the 6-byte header makes 65536, over the limit, so the thumbnail is
    // erased and the EXIF encoded again.
    if (blob.size() + exifHeader.size() > maxSegmentPayload) {
        Exiv2::ExifThumb(exif).erase();
        blob.clear();
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    }
    if (blob.size() + exifHeader.size() > maxSegmentPayload)
        return {};
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}

// The text under `key`, or nothing when `data` lacks it or it is blank.
template <typename Key, typename Data> std::string tagText(const Data& data, const char* key) {
    const auto it = data.findKey(Key(key));
    if (it == data.end())
        return {};
    std::string text = it->toString();
    // Text made only of spaces, tabs and NULs counts as absent, so a padded empty tag falls
    // through to the XMP fallback.
    if (text.find_first_not_of(std::string_view(" \t\0", 3)) == std::string::npos)
        return {};
    return text;
}

} // namespace

CameraTags PhotoMetadata::camera(const std::filesystem::path& path) {
    initialiseExiv2();
    try {
        const auto image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        CameraTags tags;
        tags.make = tagText<Exiv2::ExifKey>(image->exifData(), "Exif.Image.Make");
        tags.model = tagText<Exiv2::ExifKey>(image->exifData(), "Exif.Image.Model");
        // Each field falls back on its own: an EXIF Make with no EXIF Model still takes its model
        // from XMP.
        if (tags.make.empty())
            tags.make = tagText<Exiv2::XmpKey>(image->xmpData(), "Xmp.tiff.Make");
        if (tags.model.empty())
            tags.model = tagText<Exiv2::XmpKey>(image->xmpData(), "Xmp.tiff.Model");
        return tags;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<JpegSegment> PhotoMetadata::jpegSegments(const std::filesystem::path& path, int orientation) {
    initialiseExiv2();
    std::vector<JpegSegment> segments;
    try {
        const auto image = Exiv2::ImageFactory::open(path.string());
        image->readMetadata();
        const bool hasExif = !image->exifData().empty();
        // An EXIF segment is also made when the orientation is not 1, so a turned picture records
        // its orientation even when the source has no EXIF.
        if (hasExif || orientation != 1) {
            const std::vector<std::uint8_t> exif = encodeExif(image->exifData(), orientation);
            if (!exif.empty())
                segments.push_back(segment(exifHeader, exif.data(), exif.size()));
        }
        const std::string& xmp = image->xmpPacket();
        // XMP is carried whole or not at all: a packet over 65533 - 29 = 65504 bytes is left out.
        if (!xmp.empty() && xmp.size() + xmpHeader.size() <= maxSegmentPayload)
            segments.push_back(
                segment(xmpHeader, reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()));
    } catch (const std::exception&) {
        // Any Exiv2 failure, even one after the EXIF segment was built, discards every segment.
        return {};
    }
    return segments;
}

} // namespace qm
