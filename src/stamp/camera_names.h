#pragma once

#include <string>
#include <string_view>

namespace qm {

/// A camera's maker and model, as a photo's EXIF or a video's container tags give them, → the name the
/// device line prints: "Canon" + "Canon EOS R5" → "Canon EOS R5", "NIKON CORPORATION" + "NIKON Z 6_2" →
/// "Nikon Z 6_2", "SONY" + "ILCE-7M4" → "Sony ILCE-7M4", "Google" + "Pixel 8 Pro" → "Pixel 8 Pro",
/// "Apple" + "iPhone14,2" → "iPhone 13 Pro".
class CameraNames {
public:
    /// The readable name of the camera `make` `model`, UTF-8 (text that is not valid UTF-8 is read as
    /// Latin-1). Each is first cut at its first NUL, control characters become spaces, runs of spaces one,
    /// and the ends are trimmed. Then:
    /// - a model the identifier table knows (a phone's code, DeviceModelNames::tableName) is that name;
    /// - the maker becomes the brand it sells under ("NIKON CORPORATION" → "Nikon", "samsung" → "Samsung");
    ///   an unknown maker loses its company suffix ("Acme Optics Co., Ltd." → "Acme Optics");
    /// - a model whose first word is a known brand gets that brand's spelling ("LEICA Q2" → "Leica Q2",
    ///   "PENTAX K-1" from a Ricoh → "Pentax K-1") and stands alone, as does a model that begins with the
    ///   maker's first word, a model of a line known by its own name ("iPhone", "iPad", "Pixel", "Galaxy",
    ///   "Redmi", …) and any model of Apple or Google;
    /// - any other model is preceded by the brand ("Sony ILCE-7M4");
    /// - a maker without a model gives the brand alone, a model without a maker the model alone.
    /// The result is cut to kMaxLength characters; empty when neither names anything.
    static std::string readableName(std::string_view make, std::string_view model);

    /// The longest name returned, in characters: a stamp line, not a paragraph from a damaged file.
    static constexpr int kMaxLength = 64;
};

} // namespace qm
