/*
 * Answers the camera, microphone and photo-library queries by checking what this user can actually
 * do. Device nodes are tested with access(), and the library folder is created when needed and
 * then tested for read, write and search access. The two static helpers hold these rules, and the
 * three queries feed them the device lists from QMediaDevices or the library path.
 */
#include "platform/linux_permissions.h"

#include "platform/app_paths.h"
#include "platform/console.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qm {

namespace {

// captureAllowed needs only the identifiers, so the device objects are reduced to strings.
template <typename Device> std::vector<std::string> identifiers(const QList<Device>& devices) {
    std::vector<std::string> ids;
    for (const Device& device : devices)
        ids.push_back(device.id().toStdString());
    return ids;
}

} // namespace

CaptureAuthorization LinuxPermissions::camera() const {
    return captureAllowed(identifiers(QMediaDevices::videoInputs())) ? CaptureAuthorization::Authorized
                                                                     : CaptureAuthorization::Denied;
}

RecordPermission LinuxPermissions::microphone() const {
    return captureAllowed(identifiers(QMediaDevices::audioInputs())) ? RecordPermission::Granted
                                                                     : RecordPermission::Denied;
}

PhotoAuthorization LinuxPermissions::photoLibrary() const {
    return libraryAuthorization(AppPaths::libraryDir());
}

bool LinuxPermissions::captureAllowed(const std::vector<std::string>& deviceIds) {
    if (deviceIds.empty())
        return true;
    for (const std::string& id : deviceIds) {
        // For example, {"/dev/video0"} passes only when that node is readable and writable, while
        // an identifier outside /dev passes at once.
        if (!id.starts_with("/dev/") || ::access(id.c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

PhotoAuthorization LinuxPermissions::libraryAuthorization(const std::filesystem::path& folder) {
    auto denied = [&](const std::string& reason) {
        Console::print("Photo library " + folder.string() + " cannot be used: " + reason);
        return PhotoAuthorization::Denied;
    };
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return denied("cannot create it: " + error.message());
    if (!std::filesystem::is_directory(folder, error))
        return denied("it is not a folder");
    // errno from the failed access call is read as the argument is built, before the lambda runs
    // anything that could change it.
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return denied(std::error_code(errno, std::generic_category()).message());
    return PhotoAuthorization::Authorized;
}

} // namespace qm
