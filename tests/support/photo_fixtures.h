#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

/// How a generated JPEG is encoded.
struct JpegFixture {
    int quality = 90;
    /// Luma sampling factors (chroma is 1×1): 1×1 = 4:4:4, 2×1 = 4:2:2, 2×2 = 4:2:0, 1×2 = 4:4:0.
    int lumaH = 2, lumaV = 2;
    bool grayscale = false;
    bool cmyk = false;
    int restartInterval = 0;
    bool progressive = false;
    bool arithmetic = false;
    bool optimizeHuffman = false;
    /// Huffman tables in which a DC difference of 0 and the end of block have the longest codes (mostly 1
    /// bits): the entropy-coded data is thick with stuffed 0xFF bytes.
    bool longCommonCodes = false;
    /// A valid progressive file of several hundred scans (one coefficient at a time, in three refinements).
    bool excessiveScans = false;
    /// A progressive file in which each component has scans of its own (its DC, then its AC), so that one
    /// component's scans can be cut out of the file.
    bool componentScans = false;
    /// A progressive file whose script is none of libjpeg's: each component's DC in a scan of its own, the
    /// luma's AC whole, the first chroma's band split (1–9 sent at one bit less, then refined; 10–63 whole).
    bool unevenScans = false;
    /// EXIF orientation written in an APP1 segment; 0 writes no EXIF.
    int orientation = 1;
    /// Also write XMP, an ICC profile (sRGB, two APP2 chunks when large), an APP13 and a comment.
    bool richMetadata = true;
};

/// A deterministic picture with gradients, edges and fine texture, so that every block has real
/// coefficients.
QImage photoLikeImage(int width, int height, int seed = 1);

/// Writes `image` as a JPEG with libjpeg as `fixture` says.
void writeJpegFixture(const std::filesystem::path& path, const QImage& image, const JpegFixture& fixture);

/// A minimal EXIF APP1 payload ("Exif\0\0" + TIFF) with the orientation tag (and a camera make).
std::vector<std::uint8_t> exifPayload(int orientation, bool bigEndian = false);

/// Writes the camera `make` and `model` into the EXIF of the photo at `path` (any format Exiv2 writes:
/// JPEG, PNG, WebP, TIFF); an empty string writes no tag. Fails the current test when Exiv2 refuses.
void setCameraTags(const std::filesystem::path& path, const std::string& make, const std::string& model);

/// A JPEG of `image` (no EXIF of its own) whose EXIF names the camera `make` `model`.
void writeCameraPhoto(const std::filesystem::path& path, const QImage& image, const std::string& make,
                      const std::string& model);

/// What a JPEG holds below its entropy coding.
struct JpegContent {
    struct Component {
        int h = 1, v = 1;
        int widthInBlocks = 0, heightInBlocks = 0;
        int quantTable = 0;
        std::vector<std::int16_t> coefficients; ///< 64 per block, blocks row by row
        const std::int16_t* block(int bx, int by) const {
            return coefficients.data() + (std::size_t(by) * widthInBlocks + bx) * 64;
        }
    };
    struct Segment {
        int marker = 0;
        std::vector<std::uint8_t> payload;
        bool operator==(const Segment&) const = default;
    };
    int width = 0, height = 0, maxH = 1, maxV = 1;
    int colorSpace = 0;
    bool progressive = false, arithmetic = false;
    int restartInterval = 0;
    std::vector<std::vector<std::uint16_t>> quantTables; ///< per component, natural order
    std::vector<Component> components;
    std::vector<Segment> segments; ///< APPn and COM, in file order
};

/// Reads `path`'s coefficients and segments; fails the current test (and returns empty) on a libjpeg error.
JpegContent readJpegContent(const std::filesystem::path& path);

/// Decodes any picture file (orientation applied when `applyOrientation`) as RGB32 or ARGB32.
QImage decodePicture(const std::filesystem::path& path, bool applyOrientation = false);

/// Peak signal-to-noise ratio of `a` against `b` over `area`, in dB (colour channels).
double psnr(const QImage& a, const QImage& b, const QRect& area);

/// The bytes of a file.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// Every entry of a folder (names only), sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

} // namespace qm::test
