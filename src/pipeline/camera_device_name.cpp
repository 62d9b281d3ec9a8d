/*
 * Decides whether a stamp's device line names each item's own camera and builds the StampOverlays
 * for it. When the source is not in use, the overlays are built from the store alone. Otherwise
 * the camera make and model are read from a photo's EXIF or a video's container tags and turned
 * into a readable name, which is passed as the device name. An empty name is passed as no name, so
 * the stored device name stays.
 */
#include "pipeline/camera_device_name.h"

#include "core/settings_store.h"
#include "media/photo_metadata.h"
#include "media/video_probe.h"
#include "platform/app_paths.h"
#include "stamp/camera_names.h"
#include "stamp/stamp_overlays.h"

namespace qm {

bool CameraDeviceName::inUse(const SettingsStore& store) {
    // Both settings are read at each call, so a change takes effect on the next overlay built.
    return store.getBool("setDeviceNameFromCamera") && !store.getBool("getQuillmark");
}

std::string CameraDeviceName::ofPhoto(const std::filesystem::path& path) {
    const CameraTags camera = PhotoMetadata::camera(path);
    return CameraNames::readableName(camera.make, camera.model);
}

std::string CameraDeviceName::ofVideo(const std::filesystem::path& path) {
    const CameraTags camera = videoCamera(path);
    return CameraNames::readableName(camera.make, camera.model);
}

std::filesystem::path CameraDeviceName::samplePicture() {
    return AppPaths::resourcesDir() / "samples" / "preview.jpg";
}

std::shared_ptr<const StampOverlays> CameraDeviceName::sampleOverlays(const SettingsStore& store,
                                                                      double screenWidth) {
    if (!inUse(store))
        return std::make_shared<const StampOverlays>(store, screenWidth);
    // The bundled picture does not change while the program runs.
    static const std::string sampleCamera = ofPhoto(samplePicture());
    // The sample's camera is read once on the first call while the source is in use, and reused
    // after that.
    return overlaysNaming(store, screenWidth, sampleCamera);
}

std::shared_ptr<const StampOverlays> CameraDeviceName::itemOverlays(const SettingsStore& store,
                                                                    double screenWidth,
                                                                    const std::filesystem::path& path,
                                                                    bool video) {
    if (!inUse(store))
        return std::make_shared<const StampOverlays>(store, screenWidth);
    // The camera is read from the item's file on every call.
    return overlaysNaming(store, screenWidth, video ? ofVideo(path) : ofPhoto(path));
}

std::shared_ptr<const StampOverlays>
CameraDeviceName::overlaysNaming(const SettingsStore& store, double screenWidth, const std::string& camera) {
    // An empty camera name becomes nullopt, so StampOverlays keeps the stored device name.
    return std::make_shared<const StampOverlays>(store, screenWidth, DateStampFormatter(),
                                                 camera.empty() ? std::nullopt
                                                                : std::optional<std::string>(camera));
}

} // namespace qm
