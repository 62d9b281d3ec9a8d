#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qm {

class SettingsStore;
class StampOverlays;

/// The device-name source "From each photo's camera" ("setDeviceNameFromCamera"): each item's device line
/// names the camera that took it, and items that name none keep the stored device name.
class CameraDeviceName {
public:
    /// Whether the device line names each item's camera: "setDeviceNameFromCamera" is on and the device line
    /// is shown ("getQuillmark" false).
    static bool inUse(const SettingsStore& store);

    /// The readable name (CameraNames::readableName) of the camera the photo at `path` names in its EXIF;
    /// empty when it names none or cannot be read.
    static std::string ofPhoto(const std::filesystem::path& path);
    /// The same for the video at `path`, from its container's tags (videoCamera).
    static std::string ofVideo(const std::filesystem::path& path);

    /// The sample picture the previews show the stamp over.
    static std::filesystem::path samplePicture();
    /// The overlays of a preview over the sample picture: laid out from `store` on a screen `screenWidth`
    /// points wide, with the sample's camera as the device name when the source is in use (the stored name
    /// when the sample names no camera).
    static std::shared_ptr<const StampOverlays> sampleOverlays(const SettingsStore& store,
                                                               double screenWidth);
    /// The same for the photo or video at `path` (the item a run is stamping): its own camera as the device
    /// name when the source is in use and it names one.
    static std::shared_ptr<const StampOverlays> itemOverlays(const SettingsStore& store, double screenWidth,
                                                             const std::filesystem::path& path, bool video);

private:
    static std::shared_ptr<const StampOverlays> overlaysNaming(const SettingsStore& store, double screenWidth,
                                                               const std::string& camera);
};

} // namespace qm
