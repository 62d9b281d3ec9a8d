#pragma once

#include "platform/permissions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// The three access states on a Linux desktop. There is no per-application permission prompt here: what
/// decides access is whether the devices and the library folder can be used by this user, so that is what
/// is reported.
///
/// | query | Authorized / Granted | Denied | not produced |
/// |---|---|---|---|
/// | camera | no camera at all, or at least one camera can be opened | cameras exist and none can be opened |
/// NotDetermined, Restricted | | microphone | no microphone at all, or at least one can be opened |
/// microphones exist and none can be opened | Undetermined | | photo library | the library folder exists
/// (made when missing), readable, writable and searchable | otherwise, with the reason on the console |
/// NotDetermined, Restricted, Limited |
///
/// A machine without a camera or microphone counts as authorised: nothing forbids access, and holding a
/// desktop without a webcam on the permissions screen forever would help nobody; the screen that captures
/// reports the missing device when it is used. Devices come from Qt Multimedia (QMediaDevices); one "can
/// be opened" when its identifier is a device node (/dev/…) this user may read and write, or when the
/// backend names it otherwise (a sound server source), because then the server grants access. Nothing is
/// held open by a query.
class LinuxPermissions : public Permissions {
public:
    CaptureAuthorization camera() const override;
    RecordPermission microphone() const override;
    PhotoAuthorization photoLibrary() const override;

    /// Whether capture is allowed given the identifiers of the devices present (the rule above).
    static bool captureAllowed(const std::vector<std::string>& deviceIds);
    /// The photo-library rule applied to `folder`; prints the reason when Denied.
    static PhotoAuthorization libraryAuthorization(const std::filesystem::path& folder);
};

} // namespace qm
