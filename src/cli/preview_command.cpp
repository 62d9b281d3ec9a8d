// `quillmark preview`: the current stamp and date stamp over the bundled sample picture, as a PNG.

#include "cli/cli_command.h"
#include "core/settings_store.h"
#include "pipeline/camera_device_name.h"
#include "pipeline/photo_geometry.h"
#include "platform/screen_metrics.h"
#include "stamp/stamp_overlays.h"

#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <charconv>
#include <cstdio>
#include <optional>

namespace qm::cli {

namespace {

// Printed to standard output for --help and to standard error after a parse failure; the width
// range it names has to stay in step with kMinWidth and kMaxWidth.
const char* kUsage =
    "usage: quillmark preview [-o FILE.png] [--width PX]\n\n"
    "Renders the stamp and the date stamp, as the settings describe them and placed by the stored\n"
    "positions, over the bundled sample picture and writes a PNG (default quillmark-preview.png).\n"
    "--width scales the picture to PX pixels wide (16 to 16000; default its own 1600).\n";

// Inclusive bounds for --width: 16 and 16000 pass, 15 and 16001 make parse return nothing.
constexpr int kMinWidth = 16;
constexpr int kMaxWidth = 16000;

// An empty width means the picture keeps the width it is read at.
struct Options {
    std::string output = "quillmark-preview.png";
    std::optional<int> width;
};

// Flags may come in any order, and a repeated one replaces the earlier value. A flag as the last
// argument, with no value after it, lands in the final else, as does any other argument, so
// "--width" alone or a stray file name gives a usage error. Example: "--width 16x" stops
// from_chars at 'x', so end is not the text's end and parse refuses it.
std::optional<Options> parse(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "-o" || arg == "--output") && i + 1 < args.size()) {
            options.output = args[++i];
        } else if (arg == "--width" && i + 1 < args.size()) {
            const std::string& text = args[++i];
            int width = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), width);
            if (ec != std::errc() || end != text.data() + text.size() || width < kMinWidth ||
                width > kMaxWidth)
                return std::nullopt;
            options.width = width;
        } else {
            return std::nullopt;
        }
    }
    // "-o ''" leaves an empty name, which is refused here rather than failing later at the save.
    if (options.output.empty())
        return std::nullopt;
    return options;
}

// Returns kExitFailure so that each caller can return fail(...) directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "quillmark preview: %s\n", message.c_str());
    return kExitFailure;
}

// Help and the arguments are checked before the settings are opened, so --help and a usage error
// work even when the store cannot be read.
int run(const std::vector<std::string>& args) {
    if (wantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const auto options = parse(args);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (!prepareSettings())
        return kExitFailure;

    const auto samplePath = CameraDeviceName::samplePicture();
    QImageReader reader(QString::fromStdString(samplePath.string()));
    // Applies the orientation stored in the file, so --width and the overlay layout refer to the
    // upright picture.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        return fail("cannot read the sample picture " + samplePath.string() + ": " +
                    reader.errorString().toStdString());
    // scaledToWidth keeps the aspect ratio; no scaling is done when the width already matches.
    if (options->width && *options->width != picture.width())
        picture = picture.scaledToWidth(*options->width, Qt::SmoothTransformation);
    // Converted once here, so every overlay is drawn onto the same premultiplied ARGB buffer.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The picture as the home screen shows it: fitted into the window, the overlays laid out on that
    // preview, then their frames mapped to the picture's pixels and rendered at exactly that size.
    const ScreenMetrics screen = ScreenMetrics::current();
    const QSizeF photo = picture.size();
    const QSizeF preview = fitPreviewSize({screen.width, screen.height}, photo);
    const PhotoScale scale = photoScale(photo, preview);
    const auto overlays = CameraDeviceName::sampleOverlays(SettingsStore::shared(), screen.width);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An empty frame draws nothing. Otherwise the frame is mapped from preview coordinates to
    // photo pixels, kept inside the photo, and the overlay is rendered at the element's width in
    // photo pixels; a null render draws nothing.
    auto draw = [&](const QRectF& previewFrame, auto render) {
        if (previewFrame.isEmpty())
            return;
        const QRectF element = clampElementToPhoto(makeOverlayElement(previewFrame, scale), photo);
        const QImage overlay = render(element.width());
        if (!overlay.isNull())
            painter.drawImage(element, overlay);
    };
    // The stamp is drawn before the date, so where the two overlap the date stays on top.
    draw(overlays->stampFrame(preview), [&](double width) { return overlays->renderStamp(width); });
    draw(overlays->dateFrame(preview), [&](double width) { return overlays->renderDate(width); });
    // The painter has to be finished before the picture is converted and saved.
    painter.end();

    const QString output = QString::fromStdString(options->output);
    // QSaveFile writes into a temporary file and puts it in place only on commit, so an existing
    // file of that name stays untouched when anything below fails.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return fail("cannot write " + options->output + ": " + file.errorString().toStdString());
    // RGB32 drops the alpha channel, so the PNG is opaque. cancelWriting makes sure the partial
    // temporary file never replaces the target.
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&file, "PNG")) {
        file.cancelWriting();
        return fail("cannot encode " + options->output + " as PNG");
    }
    if (!file.commit())
        return fail("cannot write " + options->output + ": " + file.errorString().toStdString());
    // The written path alone goes to standard output.
    std::printf("%s\n", options->output.c_str());
    return kExitOk;
}

// Registered with no prepare step and the default draws = true, so main starts the GUI application
// for it.
const CommandRegistration registration({"preview", "render the current stamp over the sample picture (PNG)",
                                        run});

} // namespace

} // namespace qm::cli
