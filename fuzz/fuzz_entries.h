#pragma once

#include <cstdint>
#include <span>

namespace qm::fuzz {

/// The entry points the fuzz targets and the corpus replay test share. Each feeds `data` to one parser or
/// stamper of the program and checks what must hold for any input; it returns false when that does not
/// hold (the fuzz targets then abort, the replay test fails). Crashes and sanitizer reports show by
/// themselves.

/// `data` as a picture file: probed, and when the probe accepts it stamped with two overlays (an image and
/// one painted on demand). A refusal has a message; afterwards the output folder holds one whole file or
/// none, and never a temporary file.
bool photo(std::span<const std::uint8_t> data);

/// `data` as a video file: its kind, size and first frame. A refusal has a message; a thumbnail is a
/// picture.
bool video(std::span<const std::uint8_t> data);

/// `data` as a hexadecimal colour and as an archived colour and colour list: a hexadecimal colour has
/// components in 0–1, and an archived colour reads back as itself, bit for bit.
bool colours(std::span<const std::uint8_t> data);

/// `data` as a push message's JSON: a message or an error with a message.
bool pushMessage(std::span<const std::uint8_t> data);

/// `data` as the configuration file: a configuration or an error with a message.
bool configuration(std::span<const std::uint8_t> data);

} // namespace qm::fuzz
