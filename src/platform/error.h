#pragma once

#include <expected>
#include <string>

namespace qm {

/// What went wrong, broadly; callers branch on it, people read the message.
enum class ErrorCode {
    Io,              ///< a file or folder could not be read or written
    Corrupt,         ///< the input is damaged, truncated or not what it claims to be
    Unsupported,     ///< a valid input this program cannot handle (format, codec, colour space)
    TooLarge,        ///< the input exceeds a configured limit (pixel count, size)
    InvalidArgument, ///< the caller passed a value outside the contract
    PermissionDenied,
    NotFound,
    Cancelled,
    Internal,
};

/// An error value: code, a message for people, and the file it concerns (may be empty).
struct Error {
    ErrorCode code = ErrorCode::Internal;
    std::string message;
    std::string path;

    /// "message (path)" or just the message when no path is attached.
    std::string describe() const { return path.empty() ? message : message + " (" + path + ")"; }
};

template <typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorCode code, std::string message, std::string path = {}) {
    return std::unexpected(Error{code, std::move(message), std::move(path)});
}

} // namespace qm
