#pragma once

#include "platform/permissions.h"

namespace qm::test {

/// Permission states set by the test; all granted until changed.
class FakePermissions : public Permissions {
public:
    CaptureAuthorization cameraState = CaptureAuthorization::Authorized;
    RecordPermission microphoneState = RecordPermission::Granted;
    PhotoAuthorization photoState = PhotoAuthorization::Authorized;

    CaptureAuthorization camera() const override { return cameraState; }
    RecordPermission microphone() const override { return microphoneState; }
    PhotoAuthorization photoLibrary() const override { return photoState; }
};

} // namespace qm::test
