#pragma once

#include "platform/error.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

namespace qm {

/// libjpeg error handling as values: errors, and warnings that mean damaged image data (truncation, bad
/// entropy codes), jump back to the `guard` that made the call instead of ending the process. Messages are
/// kept, never printed. Also ends decoding of files with an absurd number of progressive scans.
class JpegErrorState {
public:
    JpegErrorState();
    JpegErrorState(const JpegErrorState&) = delete;
    JpegErrorState& operator=(const JpegErrorState&) = delete;

    /// Installs this handler (and the scan limit, for a decompressor) on `info`.
    void attach(jpeg_common_struct& info);

    /// Runs `body`, whose frames must hold no objects with destructors: a libjpeg error unwinds them with
    /// longjmp. False when it failed; `error` then tells why.
    template <typename Body> bool guard(Body&& body) {
        if (setjmp(jump_) != 0)
            return false;
        body();
        return true;
    }

    /// The failure as an Error: Unsupported for JPEG variants this build cannot handle, Io for write errors
    /// and memory exhaustion, TooLarge for the scan limit, Corrupt for everything else.
    Error error(const std::filesystem::path& path) const;

private:
    [[noreturn]] static void onError(j_common_ptr info);
    static void onMessage(j_common_ptr info, int level);
    static void onProgress(j_common_ptr info);

    jpeg_error_mgr manager_{};
    jpeg_progress_mgr progress_{};
    std::jmp_buf jump_{};
    int code_ = 0;
    char message_[JMSG_LENGTH_MAX] = {};
};

} // namespace qm
