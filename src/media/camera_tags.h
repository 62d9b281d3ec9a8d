#pragma once

#include <string>

namespace qm {

/// The camera a photo or a video names in its own metadata, exactly as stored there (padding, NULs and the
/// maker's spelling included); empty strings where it says nothing.
struct CameraTags {
    std::string make;
    std::string model;

    /// True when neither the maker nor the model is given.
    bool empty() const { return make.empty() && model.empty(); }
    bool operator==(const CameraTags&) const = default;
};

} // namespace qm
