#pragma once

#include "platform/permissions.h"

#include <optional>

namespace qm::test {

/// Permission states set by the test; all granted until changed. A request counts itself and, when the
/// test set an answer, moves the state to it (the user's choice in the prompt) before answering.
class FakePermissions : public Permissions {
public:
    mutable CaptureAuthorization cameraState = CaptureAuthorization::Authorized;
    mutable RecordPermission microphoneState = RecordPermission::Granted;
    mutable PhotoAuthorization photoState = PhotoAuthorization::Authorized;

    mutable int cameraRequests = 0;
    mutable int microphoneRequests = 0;
    mutable int photoRequests = 0;
    std::optional<CaptureAuthorization> cameraAnswer;
    std::optional<RecordPermission> microphoneAnswer;
    std::optional<PhotoAuthorization> photoAnswer;

    CaptureAuthorization camera() const override { return cameraState; }
    RecordPermission microphone() const override { return microphoneState; }
    PhotoAuthorization photoLibrary() const override { return photoState; }

    void requestCameraAccess(std::function<void(CaptureAuthorization)> answer) const override {
        ++cameraRequests;
        if (cameraAnswer)
            cameraState = *cameraAnswer;
        answer(cameraState);
    }
    void requestRecordPermission(std::function<void(RecordPermission)> answer) const override {
        ++microphoneRequests;
        if (microphoneAnswer)
            microphoneState = *microphoneAnswer;
        answer(microphoneState);
    }
    void requestPhotoAuthorization(std::function<void(PhotoAuthorization)> answer) const override {
        ++photoRequests;
        if (photoAnswer)
            photoState = *photoAnswer;
        answer(photoState);
    }
};

} // namespace qm::test
