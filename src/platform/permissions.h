#pragma once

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
};

} // namespace qm
