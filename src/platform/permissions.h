#pragma once

#include <functional>

namespace qm {

/// Camera access, in the platform's four states.
enum class CaptureAuthorization { NotDetermined, Restricted, Denied, Authorized };
/// Microphone record permission.
enum class RecordPermission { Undetermined, Denied, Granted };
/// Photo-library access; Limited is partial access and does not count as authorised.
enum class PhotoAuthorization { NotDetermined, Restricted, Denied, Authorized, Limited };

/// The three access states the launch and permissions screens read. Synchronous, main thread.
class Permissions {
public:
    virtual ~Permissions() = default;
    virtual CaptureAuthorization camera() const = 0;
    virtual RecordPermission microphone() const = 0;
    virtual PhotoAuthorization photoLibrary() const = 0;

    /// Ask for access (the system's prompt where there is one) and call `answer` with the state after the
    /// request, possibly later on the main thread. Without a prompt they answer the current state at once.
    virtual void requestCameraAccess(std::function<void(CaptureAuthorization)> answer) const {
        answer(camera());
    }
    virtual void requestRecordPermission(std::function<void(RecordPermission)> answer) const {
        answer(microphone());
    }
    virtual void requestPhotoAuthorization(std::function<void(PhotoAuthorization)> answer) const {
        answer(photoLibrary());
    }
};

} // namespace qm
