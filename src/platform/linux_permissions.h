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
/// - camera: Authorized when there is no camera at all or at least one can be opened; Denied when cameras
///   exist and none can be opened. Never NotDetermined or Restricted.
/// - microphone: Granted or Denied by the same rule over the audio inputs. Never Undetermined.
/// - photo library: Authorized when the library folder exists (it is made when missing) and is readable,
///   writable and searchable; otherwise Denied, with the reason on the console. Never Limited.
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
