/*
 * Opens a HEIF or AVIF file through libheif and exposes its primary image's size, orientation,
 * depth, metadata, auxiliary images and thumbnails without decoding, then decodes it either as the
 * stored grid or as displayed. HeifReader::open sniffs the first bytes, reads the file's own
 * transforms, builds a libheif context and primary handle, and applies the pixel cap before any
 * decoding. Both decode paths go through decodeHandle and toQImage, which copy libheif's
 * interleaved plane into a QImage. The context and handle belong to the reader and are released
 * together in its destructor.
 */
#include "media/heif_reader.h"

#include "media/exif_orientation.h"
#include "media/heif_transforms.h"

#include <libheif/heif.h>

#include <QRgba64>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Decodes of up to this many pixels pass checkDecodeBound whatever the file's size.
constexpr std::int64_t freelyDecodedPixels = 16'000'000;
// Above freelyDecodedPixels a decode may produce at most this many pixels per byte of coded data.
constexpr std::int64_t pixelsPerCodedByte = 1000;

struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, ImageDeleter>;

struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using HeifHandle = std::unique_ptr<heif_image_handle, HandleDeleter>;

struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Maps an errno from open() to NotFound, PermissionDenied or Io, keeping strerror's text in the
// message.
Error openError(int error, const fs::path& path) {
    const ErrorCode code = error == ENOENT || error == ENOTDIR ? ErrorCode::NotFound
                           : error == EACCES || error == EPERM ? ErrorCode::PermissionDenied
                                                               : ErrorCode::Io;
    return {code, std::string("cannot open the photo: ") + std::strerror(error), path.string()};
}

// The first bytes of the file, enough for its `ftyp` box.
Result<std::vector<std::uint8_t>> head(const fs::path& path) {
    // A single read of up to 256 bytes; a shorter file yields fewer bytes, and the caller treats
    // zero bytes as an empty file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(openError(errno, path));
    std::vector<std::uint8_t> bytes(256);
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    // errno is saved before close() so that close cannot overwrite the read's error.
    const int error = errno;
    ::close(fd);
    if (got < 0)
        return fail(ErrorCode::Io, std::string("cannot read the photo: ") + std::strerror(error),
                    path.string());
    bytes.resize(std::size_t(got));
    return bytes;
}

// Returns the first metadata block of `type` whose content type equals `contentType` (any content
// type when it is null) and that is non-empty and readable, or an empty vector.
std::vector<std::uint8_t> metadata(heif_image_handle* handle, const char* type, const char* contentType) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (contentType) {
            const char* content = heif_image_handle_get_metadata_content_type(handle, id);
            if (!content || std::strcmp(content, contentType) != 0)
                continue;
        }
        // A zero-size block is skipped rather than returned, so an empty result always means
        // nothing usable was found.
        std::vector<std::uint8_t> data(heif_image_handle_get_metadata_size(handle, id));
        if (data.empty() || heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
            continue;
        return data;
    }
    return {};
}

// The thumbnails of `handle`, each with its own handle.
std::vector<HeifHandle> thumbnailsOf(heif_image_handle* handle) {
    // Thumbnails whose handle libheif cannot give are skipped; each returned handle is released by
    // HeifHandle.
    const int count = heif_image_handle_get_number_of_thumbnails(handle);
    std::vector<HeifHandle> thumbnails;
    if (count <= 0)
        return thumbnails;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(handle, ids.data(), count);
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(handle, id, &thumbnail).code == heif_error_Ok)
            thumbnails.emplace_back(thumbnail);
    }
    return thumbnails;
}

QSize sizeOf(const heif_image_handle* handle) {
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

// Widens a sample of `bits` bits to 16 exactly (the top bits repeated below), so that narrowing it back
// with rounding gives the same sample.
std::uint16_t widen(std::uint16_t sample, int bits) {
    // Only toQImage calls this, with bits from 9 to 16. For 10 bits, 1023 becomes 1023 << 6 | 1023
    // >> 4 = 65472 | 63 = 65535, and 512 becomes 32768 | 32 = 32800; at 16 bits the value is
    // returned unchanged.
    const std::uint32_t value = sample & ((1u << bits) - 1);
    return std::uint16_t(value << (16 - bits) | value >> (2 * bits - 16));
}

// Copies an interleaved RGB(A) plane into a QImage: 8-bit samples into (A)RGB32 when `deep` is
// false, otherwise 16-bit little-endian samples into RGBA64/RGBX64. A null result stands for a
// missing plane, a failed allocation or an unsupported depth, and callers report it as TooLarge.
QImage toQImage(const heif_image* image, bool alpha, bool deep) {
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return {};
    if (!deep) {
        QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull())
            return {};
        // The decoder was asked for packed RGB or RGBA, so each pixel is 3 or 4 bytes and rows
        // start `stride` bytes apart.
        const int channels = alpha ? 4 : 3;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < width; ++x, in += channels)
                row[x] = qRgba(in[0], in[1], in[2], alpha ? in[3] : 255);
        }
        return out;
    }
    // The deep path is taken only for images above 8 bits, so 8 or fewer bits, like more than 16,
    // count as failure here.
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    QImage out(width, height, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (out.isNull() || bits <= 8 || bits > 16)
        return {};
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(plane + std::size_t(y) * std::size_t(stride));
        auto* row = reinterpret_cast<QRgba64*>(out.scanLine(y));
        for (int x = 0; x < width; ++x, in += channels)
            row[x] = QRgba64::fromRgba64(widen(in[0], bits), widen(in[1], bits), widen(in[2], bits),
                                         alpha ? widen(in[3], bits) : 65535);
    }
    return out;
}

// Decodes `handle` to RGB with `chroma`; with `ignoreTransforms` libheif leaves rotation,
// mirroring and cropping to the caller.
Result<HeifImage> decodeHandle(heif_image_handle* handle, bool ignoreTransforms, heif_chroma chroma,
                               const fs::path& path) {
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    options->ignore_transformations = ignoreTransforms ? 1 : 0;
    heif_image* image = nullptr;
    const heif_error error = heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, options.get());
    // The image is owned before the error check, so anything libheif returned alongside an error
    // is still released.
    HeifImage owned(image);
    if (error.code != heif_error_Ok)
        return std::unexpected(heifError(error, path));
    return owned;
}

} // namespace

void initialiseLibheif() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until heif_init has finished, then never call
    // it again.
    std::call_once(once, [] { heif_init(nullptr); });
}

Error heifError(const heif_error& error, const fs::path& path) {
    const std::string detail = error.message ? error.message : "";
    // The security-limit subcode is checked first because it can come with several codes and
    // always means TooLarge.
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return {ErrorCode::TooLarge, "the photo is larger than this program decodes: " + detail,
                path.string()};
    switch (error.code) {
    case heif_error_Input_does_not_exist:
        return {ErrorCode::NotFound, "cannot open the photo: " + detail, path.string()};
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
    case heif_error_Plugin_loading_error:
        return {ErrorCode::Unsupported, "a kind of HEIF this program cannot read: " + detail, path.string()};
    case heif_error_Memory_allocation_error:
        return {ErrorCode::TooLarge, "not enough memory for the photo: " + detail, path.string()};
    case heif_error_Encoder_plugin_error:
    case heif_error_Encoding_error:
        return {ErrorCode::Io, "cannot write the HEIF file: " + detail, path.string()};
    default:
        return {ErrorCode::Corrupt, "the picture is damaged: " + detail, path.string()};
    }
}

Result<void> checkDecodeBound(std::int64_t pixels, std::uint64_t codedBytes) {
    // Example: 20,000,000 pixels from a 10,000-byte file exceed both 16,000,000 and 10,000 × 1000,
    // so they are refused; from 2,000,000 bytes they pass. A codedBytes of 0 lets through only up
    // to 16 megapixels.
    if (pixels <= freelyDecodedPixels || std::uint64_t(pixels) <= codedBytes * pixelsPerCodedByte)
        return {};
    return fail(ErrorCode::TooLarge,
                "the picture would decode " + std::to_string(pixels / 1'000'000) + " megapixels from " +
                    std::to_string(std::max<std::uint64_t>(1, codedBytes / 1024)) +
                    " KB of coded data: more than " + std::to_string(pixelsPerCodedByte) +
                    " pixels a byte above " + std::to_string(freelyDecodedPixels / 1'000'000) +
                    " megapixels, which only files made to exhaust memory and time ask for");
}

// Fewer than 12 bytes are never HEIF. A yes_unsupported answer still counts, so that open can
// later report Unsupported rather than "not a picture format".
bool HeifReader::isHeif(std::span<const std::uint8_t> head) {
    initialiseLibheif();
    if (head.size() < 12)
        return false;
    const heif_filetype_result result =
        heif_check_filetype(head.data(), int(std::min<std::size_t>(head.size(), INT_MAX)));
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported;
}

// Order matters: the cheap sniff and the file's own transforms come first, then libheif parses
// only the boxes, and the pixel cap and decoder check run before any caller can decode.
Result<std::unique_ptr<HeifReader>> HeifReader::open(const fs::path& path, std::int64_t maxPixels) {
    auto start = head(path);
    if (!start)
        return std::unexpected(start.error());
    if (start->empty())
        return fail(ErrorCode::Corrupt, "the file is empty", path.string());
    if (!isHeif(*start))
        return fail(ErrorCode::Unsupported, "not a picture format this program reads", path.string());
    auto transforms = HeifTransforms::read(path);
    if (!transforms)
        return std::unexpected(transforms.error());

    // The reader is created before the context, so every early return below frees the context and
    // handle through the destructor.
    std::unique_ptr<HeifReader> reader(new HeifReader);
    reader->path_ = path;
    // Any file listing the `avif` compatible brand is taken as AV1; everything else as HEVC.
    reader->codec_ = heif_has_compatible_brand(start->data(), int(start->size()), "avif") == 1
                         ? HeifCodec::Av1
                         : HeifCodec::Hevc;
    reader->context_ = heif_context_alloc();
    // The pixel cap below is this program's limit; libheif's own per-side limit is kept from refusing a
    // long panorama under it.
    heif_context_set_maximum_image_size_limit(reader->context_,
                                              int(std::clamp<std::int64_t>(maxPixels, 32768, INT_MAX)));
    if (const heif_error error = heif_context_read_from_file(reader->context_, path.c_str(), nullptr);
        error.code != heif_error_Ok)
        return std::unexpected(heifError(error, path));
    if (const heif_error error = heif_context_get_primary_image_handle(reader->context_, &reader->handle_);
        error.code != heif_error_Ok)
        return std::unexpected(heifError(error, path));

    heif_image_handle* handle = reader->handle_;
    reader->transformsApplied_ = transforms->cropped;
    if (!transforms->cropped)
        reader->orientation_ = transforms->orientation;
    // libheif's size is the displayed one; its `ispe` cannot be trusted for the stored grid, since libheif
    // 1.15 itself writes the turned size there.
    const QSize shown(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    // Orientations 5 to 8 swap the axes, so the stored grid is the displayed size transposed: a
    // 3000 × 4000 display with orientation 6 is stored as 4000 × 3000. For a cropped image
    // orientation_ stays 1 and the displayed size is kept.
    reader->stored_ = reader->orientation_ >= 5 ? shown.transposed() : shown;
    if (reader->stored_.width() <= 0 || reader->stored_.height() <= 0)
        return fail(ErrorCode::Corrupt, "the HEIF file gives its image no size", path.string());
    const std::int64_t pixels = std::int64_t(reader->stored_.width()) * reader->stored_.height();
    if (pixels > maxPixels)
        return fail(ErrorCode::TooLarge,
                    "the photo has " + std::to_string(reader->stored_.width()) + " × " +
                        std::to_string(reader->stored_.height()) + " pixels, more than the limit of " +
                        std::to_string(maxPixels),
                    path.string());
    // Kept at least 8 whatever libheif reports, so decode's `deep` test is false for anything not
    // above 8 bits.
    reader->bitDepth_ = std::max(8, heif_image_handle_get_luma_bits_per_pixel(handle));
    const heif_compression_format format =
        reader->codec_ == HeifCodec::Av1 ? heif_compression_AV1 : heif_compression_HEVC;
    // Refused here, not at decode time, so that probing reports a file without a usable decoder as
    // Unsupported.
    if (!heif_have_decoder_for_format(format))
        return fail(ErrorCode::Unsupported, "no decoder for this kind of HEIF picture", path.string());
    return reader;
}

// Both pointers may still be null when open failed early; the handle is released before the
// context it came from.
HeifReader::~HeifReader() {
    if (handle_)
        heif_image_handle_release(handle_);
    if (context_)
        heif_context_free(context_);
}

QSize HeifReader::displaySize() const {
    return ExifOrientation::displayedSize(stored_, orientation_);
}

bool HeifReader::hasAlpha() const {
    return heif_image_handle_has_alpha_channel(handle_) != 0;
}

std::vector<std::uint8_t> HeifReader::exif() const {
    const std::vector<std::uint8_t> block = metadata(handle_, "Exif", nullptr);
    // Four bytes give the TIFF header's offset after them.
    if (block.size() < 4)
        return {};
    // The prefix is a big-endian offset from the end of the four bytes: with bytes 00 00 00 00 the
    // TIFF header starts at byte 4.
    const std::size_t offset =
        std::size_t(block[0]) << 24 | std::size_t(block[1]) << 16 | std::size_t(block[2]) << 8 | block[3];
    // The first test keeps `offset` within the block; the second demands at least the 8 bytes of a
    // TIFF header after it.
    if (offset > block.size() - 4 || block.size() - 4 - offset < 8)
        return {};
    return std::vector<std::uint8_t>(block.begin() + 4 + std::ptrdiff_t(offset), block.end());
}

std::vector<std::uint8_t> HeifReader::xmp() const {
    return metadata(handle_, "mime", "application/rdf+xml");
}

std::vector<std::uint8_t> HeifReader::iccProfile() const {
    std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle_));
    if (profile.empty() ||
        heif_image_handle_get_raw_color_profile(handle_, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

std::optional<HeifNclx> HeifReader::nclx() const {
    heif_color_profile_nclx* profile = nullptr;
    // The profile is freed right after its fields are copied into HeifNclx, so nothing from
    // libheif outlives the call.
    if (heif_image_handle_get_nclx_color_profile(handle_, &profile).code != heif_error_Ok || !profile)
        return std::nullopt;
    const HeifNclx out{int(profile->color_primaries), int(profile->transfer_characteristics),
                       int(profile->matrix_coefficients), profile->full_range_flag != 0};
    heif_nclx_color_profile_free(profile);
    return out;
}

int HeifReader::depthImages() const {
    return heif_image_handle_get_number_of_depth_images(handle_);
}

std::vector<std::string> HeifReader::auxiliaryTypes() const {
    // Alpha and depth images are left out, being reported by hasAlpha and depthImages instead.
    const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int count = heif_image_handle_get_number_of_auxiliary_images(handle_, filter);
    std::vector<std::string> types;
    if (count <= 0)
        return types;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_auxiliary_image_IDs(handle_, filter, ids.data(), count);
    for (const heif_item_id id : ids) {
        heif_image_handle* auxiliary = nullptr;
        if (heif_image_handle_get_auxiliary_image_handle(handle_, id, &auxiliary).code != heif_error_Ok)
            continue;
        const HeifHandle owned(auxiliary);
        const char* type = nullptr;
        // An image whose type cannot be read still adds an entry, an empty string, so the list has
        // one entry per auxiliary image libheif could open.
        if (heif_image_handle_get_auxiliary_type(auxiliary, &type).code == heif_error_Ok && type) {
            types.emplace_back(type);
            heif_image_handle_free_auxiliary_types(auxiliary, &type);
        } else {
            types.emplace_back();
        }
    }
    return types;
}

int HeifReader::thumbnailSide() const {
    int side = 0;
    for (const HeifHandle& thumbnail : thumbnailsOf(handle_))
        side = std::max({side, sizeOf(thumbnail.get()).width(), sizeOf(thumbnail.get()).height()});
    return side;
}

// Chroma and `deep` are chosen together so that toQImage reads exactly the layout asked of
// libheif.
Result<QImage> HeifReader::decode() const {
    const bool alpha = hasAlpha();
    const bool deep = bitDepth_ > 8;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    // Transforms are ignored unless the file is cropped; then libheif applies the crop and turns,
    // and orientation_ stays 1.
    auto image = decodeHandle(handle_, !transformsApplied_, chroma, path_);
    if (!image)
        return std::unexpected(image.error());
    QImage out = toQImage(image->get(), alpha, deep);
    if (out.isNull())
        return fail(ErrorCode::TooLarge, "not enough memory for the photo", path_.string());
    // stored_ comes from the header, so a decoded picture of another size means the coded data
    // disagrees with it.
    if (out.size() != stored_)
        return fail(ErrorCode::Corrupt, "the decoded picture does not have the size its header gives",
                    path_.string());
    return out;
}

// Always 8 bits a channel with libheif applying the transforms; the bound only lowers the size,
// never enlarges.
Result<QImage> HeifReader::decodeDisplayed(QSize bound, Qt::AspectRatioMode mode) const {
    heif_image_handle* source = handle_;
    HeifHandle thumbnail;
    if (bound.isValid()) {
        // The smallest thumbnail that does not have to be enlarged.
        for (HeifHandle& candidate : thumbnailsOf(handle_)) {
            const QSize size = sizeOf(candidate.get());
            // A thumbnail is enough when scaling it into the bound does not widen it: with a bound
            // of 800 × 800 and KeepAspectRatio, 1024 × 768 scales to 800 × 600 and is enough,
            // while 320 × 240 would become 800 × 600 and is not.
            const bool enough = size.scaled(bound, mode).width() <= size.width();
            if (enough && (!thumbnail || size.width() < sizeOf(thumbnail.get()).width()))
                thumbnail = std::move(candidate);
        }
        if (thumbnail)
            source = thumbnail.get();
    }
    // Only the primary image is checked against the coded-data bound; an unreadable file size
    // counts as 0 bytes, which allows up to 16 megapixels.
    if (source == handle_) {
        std::error_code error;
        const std::uint64_t fileSize = fs::file_size(path_, error);
        if (auto bounded =
                checkDecodeBound(std::int64_t(stored_.width()) * stored_.height(), error ? 0 : fileSize);
            !bounded)
            return std::unexpected(Error{bounded.error().code, bounded.error().message, path_.string()});
    }
    const bool alpha = heif_image_handle_has_alpha_channel(source) != 0;
    auto image = decodeHandle(source, false,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, path_);
    if (!image)
        return std::unexpected(image.error());
    QImage out = toQImage(image->get(), alpha, false);
    if (out.isNull())
        return fail(ErrorCode::TooLarge, "not enough memory for the photo", path_.string());
    // Scaled only when the picture is wider than its fit in the bound, so smaller pictures keep
    // their size.
    if (bound.isValid() && out.size().scaled(bound, mode).width() < out.width())
        out = out.scaled(bound, mode, Qt::SmoothTransformation);
    return out;
}

Result<QImage> decodeHeifBytes(std::span<const std::uint8_t> file) {
    initialiseLibheif();
    struct ContextDeleter {
        void operator()(heif_context* context) const { heif_context_free(context); }
    };
    // Memory is read without a copy, so `file` must stay valid until the context is freed at the
    // end of this function.
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (const heif_error error =
            heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr);
        error.code != heif_error_Ok)
        return std::unexpected(heifError(error, {}));
    heif_image_handle* raw = nullptr;
    if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &raw);
        error.code != heif_error_Ok)
        return std::unexpected(heifError(error, {}));
    const HeifHandle handle(raw);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(raw) > 8;
    auto image =
        decodeHandle(raw, true, deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, {});
    if (!image)
        return std::unexpected(image.error());
    QImage out = toQImage(image->get(), false, deep);
    if (out.isNull())
        return fail(ErrorCode::TooLarge, "not enough memory for the photo");
    return out;
}

std::optional<QImage> decodeHeifForDisplay(const fs::path& path, QSize bound, Qt::AspectRatioMode mode,
                                           std::int64_t maxPixels) {
    auto start = head(path);
    // Nothing only for an unreadable start or one that is not HEIF; every later failure, including
    // the pixel cap, yields a null image.
    if (!start || !HeifReader::isHeif(*start))
        return std::nullopt;
    // Each call opens its own reader, which is what lets concurrent calls not share libheif state.
    auto reader = HeifReader::open(path, maxPixels);
    if (!reader)
        return QImage();
    auto image = (*reader)->decodeDisplayed(bound, mode);
    return image ? *image : QImage();
}

} // namespace qm
