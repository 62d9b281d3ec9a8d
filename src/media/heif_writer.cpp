/*
 * Turns a QImage into the bytes of a HEIF file through libheif's C API. encode checks that the
 * codec has an encoder and that the depth can be written, copies the pixels into a libheif RGB
 * image at that depth with toHeifImage, attaches the ICC and `nclx` colour descriptions, and hands
 * it to encodeAt. encodeAt runs one encode in a fresh context, adds the thumbnail, EXIF and XMP,
 * and collects the written file in memory. Each libheif object is held by a unique_ptr with its
 * own release call, so every early error return frees what was made. qualityFor maps a target size
 * in bits a pixel to a quality from measured curves.
 */
#include "media/heif_writer.h"

#include <libheif/heif.h>

#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

namespace qm {

namespace {

// Each deleter pairs a libheif allocation with its matching free or release function.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Encoder = std::unique_ptr<heif_encoder, EncoderDeleter>;
using Nclx = std::unique_ptr<heif_color_profile_nclx, NclxDeleter>;

// Every codec other than Av1 is coded as HEVC.
heif_compression_format formatOf(HeifCodec codec) {
    return codec == HeifCodec::Av1 ? heif_compression_AV1 : heif_compression_HEVC;
}

// Allocation failure becomes TooLarge, any other libheif error Io; a null message is replaced by
// an empty one.
Error encoderError(const heif_error& error) {
    return {error.code == heif_error_Memory_allocation_error ? ErrorCode::TooLarge : ErrorCode::Io,
            std::string("cannot encode the HEIF picture: ") + (error.message ? error.message : ""),
            {}};
}

// Narrows a 16-bit sample to `bits` with rounding: the exact inverse of the reader's widening.
std::uint16_t narrow(std::uint16_t sample, int bits) {
    // With bits = 10, top is 1023: 65535 gives 1023, and 32768 gives (32768 × 1023 + 32767) /
    // 65535 = 512. The product stays below 2^32 for any depth up to 16.
    const std::uint32_t top = (1u << bits) - 1;
    return std::uint16_t((std::uint32_t(sample) * top + 32767) / 65535);
}

Result<Image> toHeifImage(const QImage& source, int bitDepth) {
    const bool alpha = source.hasAlphaChannel();
    const bool deep = bitDepth > 8;
    // Converting first gives one known layout per case: 16-bit RGBA64 or RGBX64 words above 8
    // bits, 32-bit QRgb otherwise, with straight alpha; RGB32 and RGBX64 have no alpha channel, so
    // only three samples a pixel are written.
    const QImage image =
        source.convertToFormat(deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                    : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* raw = nullptr;
    if (const heif_error error =
            heif_image_create(image.width(), image.height(), heif_colorspace_RGB, chroma, &raw);
        error.code != heif_error_Ok)
        return std::unexpected(encoderError(error));
    Image out(raw);
    // Deep pictures get a plane of the file's own bit depth, holding values up to 2^bits − 1 in
    // 16-bit words; 8-bit pictures use one byte a sample.
    if (const heif_error error = heif_image_add_plane(raw, heif_channel_interleaved, image.width(),
                                                      image.height(), deep ? bitDepth : 8);
        error.code != heif_error_Ok)
        return std::unexpected(encoderError(error));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are found through libheif's stride, which may exceed width × channels × sample
        // size.
        std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        if (deep) {
            auto* out16 = reinterpret_cast<std::uint16_t*>(row);
            const auto* in = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out16 += channels) {
                out16[0] = narrow(in[x].red(), bitDepth);
                out16[1] = narrow(in[x].green(), bitDepth);
                out16[2] = narrow(in[x].blue(), bitDepth);
                if (alpha)
                    out16[3] = narrow(in[x].alpha(), bitDepth);
            }
        } else {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, row += channels) {
                row[0] = std::uint8_t(qRed(in[x]));
                row[1] = std::uint8_t(qGreen(in[x]));
                row[2] = std::uint8_t(qBlue(in[x]));
                if (alpha)
                    row[3] = std::uint8_t(qAlpha(in[x]));
            }
        }
    }
    return out;
}

// Copies the four `nclx` fields into a libheif profile owned by the returned pointer.
Nclx toNclx(const HeifNclx& value) {
    Nclx nclx(heif_nclx_color_profile_alloc());
    heif_nclx_color_profile_set_color_primaries(nclx.get(), std::uint16_t(value.colourPrimaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(),
                                                         std::uint16_t(value.transferCharacteristics));
    heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), std::uint16_t(value.matrixCoefficients));
    nclx->full_range_flag = value.fullRange ? 1 : 0;
    return nclx;
}

// libheif's writer callback: appends each chunk it is given to the std::vector passed as userdata,
// and always reports success.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// One whole file at `quality`.
Result<std::vector<std::uint8_t>> encodeAt(const heif_image* image, const HeifEncoding& encoding,
                                           int quality) {
    // A fresh context per call, so the file holds only this picture, its thumbnail and its
    // metadata.
    Context context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (const heif_error error =
            heif_context_get_encoder_for_format(context.get(), formatOf(encoding.codec), &rawEncoder);
        error.code != heif_error_Ok)
        return fail(ErrorCode::Unsupported, std::string("no HEIF encoder: ") + error.message);
    Encoder encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    // Picture quality as measured by PSNR; the default "ssim" tuning spends bits on texture the original's
    // encoder did not keep either.
    if (encoding.codec == HeifCodec::Hevc) {
        heif_encoder_set_parameter_string(encoder.get(), "preset", "medium");
        heif_encoder_set_parameter_string(encoder.get(), "tune", "psnr");
    } else {
        heif_encoder_set_parameter_integer(encoder.get(), "speed", 6);
        heif_encoder_set_parameter_string(encoder.get(), "tune", "psnr");
    }
    // Any chromaFormat other than 2 or 3 is coded as 4:2:0.
    const char* chroma = encoding.chromaFormat == 3 ? "444" : encoding.chromaFormat == 2 ? "422" : "420";
    heif_encoder_set_parameter_string(encoder.get(), "chroma", chroma);

    std::unique_ptr<heif_encoding_options, OptionsDeleter> options(heif_encoding_options_alloc());
    // `options` keeps only the raw pointer, so `nclx` is held here for the whole function, across
    // both the image and the thumbnail encode.
    Nclx nclx = encoding.nclx ? toNclx(*encoding.nclx) : nullptr;
    options->output_nclx_profile = nclx.get();
    // Both colour boxes are asked for only when the picture carries both an ICC profile and an
    // `nclx` description.
    options->save_two_colr_boxes_when_ICC_and_nclx_available =
        encoding.nclx && !encoding.iccProfile.empty() ? 1 : 0;
    // Orientations out of range are clamped, 0 to 1 and 9 to 8, and libheif writes the transforms
    // that show it.
    options->image_orientation = heif_orientation(std::clamp(encoding.orientation, 1, 8));
    heif_image_handle* rawHandle = nullptr;
    if (const heif_error error =
            heif_context_encode_image(context.get(), image, encoder.get(), options.get(), &rawHandle);
        error.code != heif_error_Ok)
        return std::unexpected(encoderError(error));
    Handle handle(rawHandle);
    // The thumbnail is coded from the same image with the same encoder and options; only its
    // handle is released here, while the thumbnail item stays in the context and is written with
    // the file.
    if (encoding.thumbnailSide > 0) {
        heif_image_handle* thumbnail = nullptr;
        if (const heif_error error =
                heif_context_encode_thumbnail(context.get(), image, handle.get(), encoder.get(),
                                              options.get(), encoding.thumbnailSide, &thumbnail);
            error.code != heif_error_Ok)
            return std::unexpected(encoderError(error));
        Handle owned(thumbnail);
    }
    // EXIF and XMP are attached to the primary image's handle; empty buffers add nothing.
    if (!encoding.exif.empty())
        if (const heif_error error = heif_context_add_exif_metadata(
                context.get(), handle.get(), encoding.exif.data(), int(encoding.exif.size()));
            error.code != heif_error_Ok)
            return std::unexpected(encoderError(error));
    if (!encoding.xmp.empty())
        if (const heif_error error = heif_context_add_XMP_metadata(
                context.get(), handle.get(), encoding.xmp.data(), int(encoding.xmp.size()));
            error.code != heif_error_Ok)
            return std::unexpected(encoderError(error));

    std::vector<std::uint8_t> bytes;
    // Version-1 writer whose callback gathers the whole file into `bytes`.
    heif_writer writer{1, appendBytes};
    if (const heif_error error = heif_context_write(context.get(), &writer, &bytes);
        error.code != heif_error_Ok)
        return std::unexpected(encoderError(error));
    return bytes;
}

} // namespace

bool HeifWriter::canEncode(HeifCodec codec) {
    initialiseLibheif();
    return heif_have_encoder_for_format(formatOf(codec)) != 0;
}

int HeifWriter::writableDepth(HeifCodec codec, int bitDepth) {
    initialiseLibheif();
    // Only the 1.x series before 1.16 is treated as unable to write 10-bit AV1.
    const bool brokenTenBitAv1 = heif_get_version_number_major() == 1 && heif_get_version_number_minor() < 16;
    return codec == HeifCodec::Av1 && bitDepth == 10 && brokenTenBitAv1 ? 12 : bitDepth;
}

Result<std::vector<std::uint8_t>> HeifWriter::encode(const QImage& source, const HeifEncoding& encoding) {
    if (!canEncode(encoding.codec))
        return fail(ErrorCode::Unsupported, "no HEIF encoder for this kind of picture");
    // A depth that writableDepth would change is refused instead of silently altered, so a caller
    // asks writableDepth first and passes its result, e.g. 12 for a 10-bit AVIF on such a libheif.
    if ((encoding.bitDepth != 8 && encoding.bitDepth != 10 && encoding.bitDepth != 12) ||
        writableDepth(encoding.codec, encoding.bitDepth) != encoding.bitDepth)
        return fail(ErrorCode::Unsupported,
                    "a bit depth this program cannot write: " + std::to_string(encoding.bitDepth));
    auto image = toHeifImage(source, encoding.bitDepth);
    if (!image)
        return std::unexpected(image.error());
    // The ICC profile is attached as a raw `prof` colour profile.
    if (!encoding.iccProfile.empty())
        heif_image_set_raw_color_profile(image->get(), "prof", encoding.iccProfile.data(),
                                         encoding.iccProfile.size());
    if (encoding.nclx)
        heif_image_set_nclx_color_profile(image->get(), toNclx(*encoding.nclx).get());
    // A quality outside 0–100 is clamped to that range.
    return encodeAt(image->get(), encoding, std::clamp(encoding.quality, 0, 100));
}

int HeifWriter::qualityFor(HeifCodec codec, double bitsPerPixel) {
    // Bits a pixel each encoder spends at a quality, with the settings encodeAt() uses: the geometric mean of
    // a fractal (1/f) picture and a photo-like one with sensor grain, 3 MP each. Between the points the size
    // grows exponentially with the quality.
    struct Point {
        int quality;
        double bitsPerPixel;
    };
    // Both curves rise in quality and in size, which the search below relies on to stop at the
    // first point at or above the target.
    static constexpr Point hevc[] = {{30, 0.038}, {40, 0.081}, {50, 0.464}, {60, 0.96},
                                     {70, 1.63},  {80, 2.67},  {90, 4.03}};
    static constexpr Point av1[] = {{30, 0.018}, {40, 0.024}, {50, 0.038}, {60, 0.063},
                                    {70, 0.104}, {80, 0.397}, {90, 1.07}};
    const std::span<const Point> curve = codec == HeifCodec::Av1 ? std::span<const Point>(av1) : hevc;
    // Targets at or below the first point get its quality, 30, as does NaN, which fails the
    // comparison.
    if (!(bitsPerPixel > curve.front().bitsPerPixel))
        return curve.front().quality;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const Point& low = curve[i - 1];
        const Point& high = curve[i];
        if (bitsPerPixel <= high.bitsPerPixel) {
            // Interpolation on the logarithm of the size: for HEVC at 1.0 bits a pixel, between
            // (60, 0.96) and (70, 1.63), t = ln(1.0 / 0.96) / ln(1.63 / 0.96) ≈ 0.077, so the
            // quality is 60.77, rounded to 61.
            const double t =
                std::log(bitsPerPixel / low.bitsPerPixel) / std::log(high.bitsPerPixel / low.bitsPerPixel);
            return int(std::lround(low.quality + t * (high.quality - low.quality)));
        }
    }
    // Targets above the last point, 4.03 for HEVC or 1.07 for AV1, get 95, beyond the measured
    // range.
    return 95;
}

} // namespace qm
