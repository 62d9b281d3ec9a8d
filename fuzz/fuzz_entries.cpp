/*
 * Runs fuzz inputs through the photo prober and stamper, the video probe, the colour parsers and
 * archives, the push message parser and the configuration loader, and returns false only when a
 * stated invariant fails. Inputs that must be files are written into one scratch folder per
 * process, each entry overwriting its own fixed file name, so that folder and its out subfolder
 * are state shared by all calls. photo empties out before each run, so its file count reflects
 * that run alone.
 */
#include "fuzz/fuzz_entries.h"

#include "core/color_archive.h"
#include "media/photo_stamper.h"
#include "media/video_probe.h"
#include "platform/app_config.h"
#include "platform/local_push_inbox.h"
#include "stamp/color_values.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qm::fuzz {

namespace {

namespace fs = std::filesystem;

// A scratch folder for this process, made once and emptied between inputs.
const fs::path& scratch() {
    // Built once on first call; mkdtemp rewrites the XXXXXX in place, so the pattern needs a
    // writable buffer, and a failure aborts the fuzz process because no entry can run without the
    // folder.
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quillmark-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        fs::create_directory(fs::path(made) / "out");
        return fs::path(made);
    }();
    return folder;
}

// Each call truncates the file of that name, so a shorter input never keeps bytes of a longer
// earlier one.
fs::path writeInput(std::span<const std::uint8_t> data, const char* name) {
    const fs::path path = scratch() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return path;
}

// Written as a negated range test so a NaN component, for which both comparisons are false, also
// counts as out of range.
bool inRange(const Color& color) {
    for (const double component : {color.red, color.green, color.blue, color.alpha})
        if (!(component >= 0 && component <= 1))
            return false;
    return true;
}

} // namespace

bool photo(std::span<const std::uint8_t> data) {
    const fs::path input = writeInput(data, "photo");
    const fs::path out = scratch() / "out";
    // Removed and made again so files left by an earlier input don't count toward this one's
    // total.
    fs::remove_all(out);
    fs::create_directory(out);
    PhotoStampOptions options;
    options.maxPixels = 4'000'000;
    const auto info = probePhoto(input, options);
    // A refusal passes only when its error carries a non-empty message.
    if (!info)
        return !info.error().message.empty();
    QImage panel(24, 12, QImage::Format_ARGB32_Premultiplied);
    panel.fill(QColor(200, 30, 30, 160));
    const QSizeF shown(info->displaySize);
    // Paints each requested part as a flat colour of that part's size; the full size argument is
    // ignored.
    OverlayPainter painted = [](QSize, QRect part) {
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(20, 20, 220, 200));
        return image;
    };
    // The second element starts one picture width to the left and is three widths wide, so it
    // extends beyond both edges.
    const std::vector<OverlayElement> elements{
        {panel, QRectF(shown.width() * 0.1, shown.height() * 0.6, 24, 12)},
        {QImage(), QRectF(-shown.width(), shown.height() / 2, shown.width() * 3, shown.height()), painted}};
    const auto stamped = stampPhoto(input, elements, {out, numberedName("stamped")}, options);
    std::size_t files = 0;
    // Any file with the temporary prefix fails the check, whatever the stamp result.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().filename().string().starts_with(".quillmark-"))
            return false;
        ++files;
    }
    // A failed stamp must leave no file and give a message; a successful one exactly one non-empty
    // file.
    if (!stamped)
        return files == 0 && !stamped.error().message.empty();
    return files == 1 && fs::file_size(*stamped) > 0;
}

bool video(std::span<const std::uint8_t> data) {
    const fs::path input = writeInput(data, "video");
    // The result is discarded; the call runs only for its crash and sanitizer behaviour.
    isVideoFile(input);
    const auto size = videoSize(input);
    if (!size)
        return !size.error().message.empty();
    const auto thumbnail = videoThumbnail(input);
    if (!thumbnail)
        return !thumbnail.error().message.empty();
    return !thumbnail->isNull();
}

bool colours(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const Color parsed = ColorValues::colorFromHex(text);
    if (!inRange(parsed) || ColorValues::hexString(parsed).size() != 7)
        return false;
    const Bytes bytes(data.begin(), data.end());
    if (const auto color = unarchiveColor(bytes)) {
        // Exactly, bit for bit (a NaN the archive holds comes back as that NaN).
        const auto again = unarchiveColor(archiveColor(*color));
        // Compared with memcmp rather than ==, since under == a NaN never equals itself.
        if (!again || std::memcmp(&*again, &*color, sizeof(Color)) != 0)
            return false;
    }
    if (const auto list = unarchiveColorList(bytes)) {
        const auto again = unarchiveColorList(archiveColorList(*list));
        // For lists, only the element count is checked after the round trip.
        if (!again || again->size() != list->size())
            return false;
    }
    return true;
}

bool pushMessage(std::span<const std::uint8_t> data) {
    const auto message = LocalPushInbox::parse(std::string(data.begin(), data.end()));
    // Passes unless parsing fails with an empty message.
    return message || !message.error().message.empty();
}

bool configuration(std::span<const std::uint8_t> data) {
    const auto config = AppConfig::loadFrom(writeInput(data, "config.json"));
    return config || !config.error().message.empty();
}

} // namespace qm::fuzz
