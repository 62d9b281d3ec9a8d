#include "media/jpeg_error_state.h"

#include <cstring>

#include <jerror.h>

namespace qm {

namespace {

// Files with more progressive scans than this are crafted to burn CPU time (each scan revisits the whole
// coefficient buffer); real encoders write about ten.
constexpr int maxProgressiveScans = 500;
constexpr int scanLimitCode = -1;

// Warnings that mean the image data itself is damaged or missing: treated as errors, so a truncated or
// corrupt file never passes as a photo with a grey lower half.
bool damagesImage(int code) {
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

} // namespace

JpegErrorState::JpegErrorState() {
    jpeg_std_error(&manager_);
    manager_.error_exit = &JpegErrorState::onError;
    manager_.emit_message = &JpegErrorState::onMessage;
    manager_.output_message = [](j_common_ptr) {};
    progress_.progress_monitor = &JpegErrorState::onProgress;
}

void JpegErrorState::attach(jpeg_common_struct& info) {
    info.err = &manager_;
    if (info.is_decompressor)
        info.progress = &progress_;
}

void JpegErrorState::onError(j_common_ptr info) {
    // manager_ is the first member of this standard-layout class.
    auto* self = reinterpret_cast<JpegErrorState*>(info->err);
    self->code_ = info->err->msg_code;
    info->err->format_message(info, self->message_);
    std::longjmp(self->jump_, 1);
}

void JpegErrorState::onMessage(j_common_ptr info, int level) {
    if (level < 0 && damagesImage(info->err->msg_code))
        onError(info);
    if (level < 0)
        ++info->err->num_warnings;
}

void JpegErrorState::onProgress(j_common_ptr info) {
    const auto* decompressor = reinterpret_cast<j_decompress_ptr>(info);
    if (decompressor->input_scan_number <= maxProgressiveScans)
        return;
    auto* self = reinterpret_cast<JpegErrorState*>(info->err);
    self->code_ = scanLimitCode;
    std::snprintf(self->message_, sizeof self->message_, "more than %d scans", maxProgressiveScans);
    std::longjmp(self->jump_, 1);
}

Error JpegErrorState::error(const std::filesystem::path& path) const {
    const std::string detail = message_;
    switch (code_) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
        return {ErrorCode::Unsupported, "a kind of JPEG this program cannot read: " + detail, path.string()};
    case JERR_FILE_WRITE:
        return {ErrorCode::Io, "cannot write the file: " + detail, path.string()};
    case JERR_OUT_OF_MEMORY:
        return {ErrorCode::Io, "not enough memory for the picture", path.string()};
    case JERR_INPUT_EMPTY:
        return {ErrorCode::Corrupt, "the file is empty", path.string()};
    case JWRN_JPEG_EOF:
        return {ErrorCode::Corrupt, "the picture is truncated", path.string()};
    case scanLimitCode:
        return {ErrorCode::TooLarge, "the picture has " + detail, path.string()};
    default:
        return {ErrorCode::Corrupt, "the picture is damaged: " + detail, path.string()};
    }
}

} // namespace qm
