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
/// The primary image (a grid as a whole) is decoded at its own bit depth (a 10-bit image is blended with
/// 16 bits a channel and written with 10 again), the overlays are turned with its transforms so that they
/// show where their frames put them, and it is written in its own format, ".heic" with x265 or ".avif" with
/// aom, at the quality whose file comes nearest the original's size, with the same transforms, EXIF, XMP,
/// ICC profile and `nclx` colour description, alpha, and a thumbnail made again from the stamped picture when
/// the original had one (a 10-bit AVIF is written with 12 bits where libheif cannot write 10, with a
/// note; see HeifWriter::writableDepth). Depth and other auxiliary images (HDR gain maps) cannot be carried
/// and are left out, each with a note. When libheif has no encoder for the format, the photo is saved as a
/// JPEG of `options.fallbackJpegQuality` with its EXIF (orientation kept), XMP and ICC profile, with a note;
/// `canEncode` tells whether there is one.
/// Notes go to `options.note`.
///
/// Errors: those of probeHeif, Corrupt (coded data damaged or truncated), InvalidArgument (a frame that is
/// not finite), Unsupported ("too small to carry the stamp"), the encoder's, and AtomicFile's. On any error
/// no file is left in the destination.
Result<std::filesystem::path> stampHeif(const std::filesystem::path& input,
                                        const std::vector<OverlayElement>& elements,
                                        const PhotoDestination& destination, const PhotoStampOptions& options,
                                        const HeifEncoderCheck& canEncode = HeifWriter::canEncode);

} // namespace qm
