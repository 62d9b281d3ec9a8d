/*
 * Loads the application's identity and addresses from a JSON file into AppConfig, and keeps one
 * process-wide copy chosen from an environment override or the resource folder. loadFrom checks,
 * in order, that the file opens, that it fits the size limit, that reading succeeded and that it
 * parses as a JSON object, and turns each failure into a Result error. current() calls it once, on
 * first use, and replaces a failed load with an empty configuration that carries the built-in
 * version.
 */
#include "platform/app_config.h"

#include "platform/app_paths.h"
#include "platform/console.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace qm {

namespace {

// The configuration is a few hundred bytes of addresses; reading stops past this, so that a device or an
// endless file named by mistake is refused instead of filling memory.
constexpr qint64 largestConfiguration = 256 * 1024;

} // namespace

Result<AppConfig> AppConfig::loadFrom(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(ErrorCode::Io, "cannot read configuration: " + file.errorString().toStdString(), path);
    // Reading one byte past the limit tells an oversized file from one exactly at it: a
    // 262,144-byte file reads 262,144 bytes and passes, while a longer one reads 262,145 and
    // fails.
    const QByteArray bytes = file.read(largestConfiguration + 1);
    if (bytes.size() > largestConfiguration)
        return fail(ErrorCode::TooLarge, "configuration is larger than 256 KiB", path);
    if (file.error() != QFileDevice::NoError)
        return fail(ErrorCode::Io, "cannot read configuration: " + file.errorString().toStdString(), path);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(ErrorCode::Corrupt,
                    "configuration is not a JSON object: " + parseError.errorString().toStdString(), path);
    const QJsonObject object = document.object();
    // A key that is absent or not a string gives an empty string rather than an error.
    auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString().toStdString(); };
    AppConfig config;
    config.version = text("version");
    config.bundleId = text("bundleId");
    config.pushAppId = text("pushAppId");
    config.storeLookupAddress = text("storeLookupAddress");
    config.storePageAddress = text("storePageAddress");
    config.reviewAddress = text("reviewAddress");
    config.shareLink = text("shareLink");
    config.supportAddress = text("supportAddress");
    config.privacyAddress = text("privacyAddress");
    config.remoteConfigAddress = text("remoteConfigAddress");
    // An empty or absent version falls back to the compiled-in one, so the launch screen still has
    // text to show.
    if (config.version.empty())
        config.version = QUILLMARK_VERSION;
    return config;
}

const AppConfig& AppConfig::current() {
    // The function-local static runs the load once, on the first call, and later calls return the
    // same object; an empty QUILLMARK_CONFIG counts as unset.
    static const AppConfig config = [] {
        const char* override = std::getenv("QUILLMARK_CONFIG");
        const std::filesystem::path path = override && *override ? std::filesystem::path(override)
                                                                 : AppPaths::resourcesDir() / "config.json";
        auto loaded = loadFrom(path);
        if (loaded)
            return *loaded;
        Console::print("configuration not loaded: " + loaded.error().describe());
        AppConfig fallback;
        fallback.version = QUILLMARK_VERSION;
        return fallback;
    }();
    return config;
}

} // namespace qm
