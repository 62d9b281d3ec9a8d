#include "media/jpeg_entropy_stamper.h"
#include "media/photo_stamper.h"
#include "support/photo_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// What another program does to the photo while it is stamped.
enum class Change { emptied, halved, replacedByRename, rewrittenInPlace };

const char* nameOf(Change change) {
    switch (change) {
    case Change::emptied:
        return "emptied";
    case Change::halved:
        return "shortened by half";
    case Change::replacedByRename:
        return "replaced by another file";
    case Change::rewrittenInPlace:
        return "written over in place";
    }
    return "";
}

void apply(Change change, const fs::path& input, const Bytes& original, const Bytes& other) {
    switch (change) {
    case Change::emptied:
        ASSERT_EQ(::truncate(input.c_str(), 0), 0);
        break;
    case Change::halved:
        ASSERT_EQ(::truncate(input.c_str(), off_t(original.size() / 2)), 0);
        break;
    case Change::replacedByRename: {
        const fs::path next = input.string() + ".new";
        test::writeBytes(next, other);
        fs::rename(next, input);
        break;
    }
    case Change::rewrittenInPlace: {
        // As an editor saving over the file does: emptied, then written anew.
        const int fd = ::open(input.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, other.data(), other.size()), ssize_t(other.size()));
        ::close(fd);
        break;
    }
    }
}

// A photo another program empties, shortens or writes over while it is stamped (at many moments, from
// before the stamp starts to after it ends, read ahead or not) gives an error for that photo and leaves no
// file, or, when the change came too early or too late to meet the reading, a whole stamped photo: never a
// signal that ends the process.
class SourceChange : public testing::TestWithParam<bool> {};

TEST_P(SourceChange, APhotoChangedWhileItIsStampedGivesAnErrorNeverASignal) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path input = root / "photo.jpg", out = root / "out";
    fs::create_directory(out);
    test::JpegFixture fixture;
    fixture.richMetadata = false;
    fixture.progressive = GetParam();
    test::writeJpegFixture(input, test::photoLikeImage(2400, 1800, 5), fixture);
    const Bytes original = test::fileBytes(input);
    test::writeJpegFixture(root / "other.jpg", test::photoLikeImage(1600, 1200, 8), fixture);
    const Bytes other = test::fileBytes(root / "other.jpg");

    QImage panel(900, 150, QImage::Format_ARGB32_Premultiplied);
    panel.fill(QColor(200, 30, 30, 160));
    // Inside the other photo too: one that replaced the photo before the stamp opened it is stamped whole.
    const std::vector<OverlayElement> stamp = {{panel, QRectF(80, 1000, 900, 150)}};
    const auto stampOnce = [&] { return stampPhoto(input, stamp, {out, numberedName("stamped")}); };

    const Clock::time_point begun = Clock::now();
    ASSERT_TRUE(stampOnce());
    const auto duration = Clock::now() - begun;

    constexpr int rounds = 16;
    for (const Change change :
         {Change::emptied, Change::halved, Change::replacedByRename, Change::rewrittenInPlace}) {
        SCOPED_TRACE(nameOf(change));
        int errors = 0;
        for (int round = 0; round < rounds; ++round) {
            fs::remove_all(out);
            fs::create_directory(out);
            const fs::path fresh = input.string() + ".fresh";
            test::writeBytes(fresh, original);
            fs::rename(fresh, input);
            if (round % 2)
                JpegEntropyStamper::readAhead(input);
            // From the start to a little past the end of an undisturbed stamp.
            const auto delay = duration * round / (rounds - 4);
            std::thread changer([&] {
                std::this_thread::sleep_for(delay);
                apply(change, input, original, other);
            });
            const auto result = stampOnce();
            changer.join();
            if (!result) {
                ++errors;
                EXPECT_TRUE(result.error().code == ErrorCode::Corrupt || result.error().code == ErrorCode::Io)
                    << result.error().describe();
                EXPECT_TRUE(test::folderEntries(out).empty()) << "left a file behind";
            } else {
                EXPECT_FALSE(test::decodePicture(*result).isNull()) << "round " << round;
            }
        }
        if (change != Change::replacedByRename) {
            EXPECT_GT(errors, 0) << "the change never met the stamp";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Coding, SourceChange, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "progressive" : "sequential");
                         });

} // namespace
} // namespace qm
