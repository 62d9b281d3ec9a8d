#pragma once

#include "media/heif_reader.h"
#include "media/heif_writer.h"
#include "media/photo_stamper.h"
#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace qm {

/// Whether the file at `input` starts like a HEIF file libheif reads (false when it cannot be read).
bool isHeifFile(const std::filesystem::path& input);

/// Whether HEIF pictures of a codec can be written (HeifWriter::canEncode unless a caller says otherwise).
using HeifEncoderCheck = std::function<bool(HeifCodec codec)>;

/// Reads only the structure of the HEIF file (HEIC or AVIF) at `input`: its size, orientation (from its
/// `irot` and `imir` transforms) and format ("heic" or "avif"), and checks the pixel cap before anything is
/// decoded. Errors: those of HeifReader::open.
Result<PhotoInfo> probeHeif(const std::filesystem::path& input, const PhotoStampOptions& options);

/// Draws `elements` onto the HEIF photo at `input` and saves it in `destination` (see stampPhoto).
///
/// A HEIC whose primary image is a grid of HEVC tiles, as phones write them, is stamped in place (see
/// spliceHeifGrid): only the tiles under the stamp are decoded and coded again, every other tile and item
/// (EXIF, XMP, depth images, gain maps) is kept byte for byte, and its thumbnails are made again from the
/// stamped picture.
///
/// Any other HEIF photo is decoded whole at its own bit depth (a 10-bit image is blended with 16 bits a
/// channel and written with 10 again), the overlays are turned with its transforms so that they show where
/// their frames put them, and it is written in its own format, ".heic" with x265 or ".avif" with aom, in one
/// encode at the quality that spends about the original's bits a pixel, with the same transforms, EXIF, XMP,
/// ICC profile and `nclx` colour description, alpha, and a thumbnail made again from the stamped picture when
/// the original had one (a 10-bit AVIF is written with 12 bits where libheif cannot write 10, with a
/// note; see HeifWriter::writableDepth). Its depth and other auxiliary images (HDR gain maps) cannot be
/// carried and are left out, each with a note. When libheif has no encoder for the format, the photo is saved
/// as a JPEG of `options.fallbackJpegQuality` with its EXIF (orientation kept), XMP and ICC profile, with a
/// note; `canEncode` tells whether there is one.
/// Notes go to `options.note`.
///
/// Errors: those of probeHeif, Corrupt (coded data damaged or truncated), TooLarge (a decode beyond the
/// bound of checkDecodeBound), InvalidArgument (a frame that is not finite), Unsupported ("too small to carry
/// the stamp"), the encoder's, and AtomicFile's. On any error no file is left in the destination.
Result<std::filesystem::path> stampHeif(const std::filesystem::path& input,
                                        const std::vector<OverlayElement>& elements,
                                        const PhotoDestination& destination, const PhotoStampOptions& options,
                                        const HeifEncoderCheck& canEncode = HeifWriter::canEncode);

} // namespace qm
