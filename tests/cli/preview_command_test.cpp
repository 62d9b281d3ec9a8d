/*
 * Runs `quillmark preview` on a temporary home whose settings are first written with `settings
 * set`, then checks pixels of the PNG it draws, how the device line follows the settings, and the
 * exit codes for bad arguments. set() asserts that each setting is accepted, so a refused key or
 * value stops the test before any preview is drawn.
 */
#include <QImage>
#include <QTemporaryDir>

#include "support/cli_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Output = qm::test::CliOutput;
using qm::test::quillmark;

void set(const QTemporaryDir& home, const QString& key, const QString& value) {
    ASSERT_EQ(quillmark(home, {"settings", "set", key, value}).status, 0) << key.toStdString();
}

TEST(PreviewCommand, DrawsTheStampAndTheDateWhereTheSettingsPutThem) {
    QTemporaryDir home;
    // An opaque red stamp at the top left, a blue date stamp at the bottom right.
    set(home, "getBGColorMode", "true");
    set(home, "setBGColor", "#FF0000");
    set(home, "position", "Top Left");
    set(home, "getDateTimeStamp", "true");
    set(home, "getBGDTColorMode", "true");
    set(home, "setBGDTColor", "#0000FF");
    const QString out = home.filePath("preview.png");
    const Output result = quillmark(home, {"preview", "-o", out, "--width", "800"});
    ASSERT_EQ(result.status, 0) << result.err;

    const QImage image(out);
    ASSERT_EQ(image.width(), 800);
    // Only the width is given on the command line; the height of 534 is chosen by the program.
    EXPECT_EQ(image.height(), 534);
    // The pixel at (3, 3) lies inside the opaque red stamp at the top left.
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 0, 0));
    // The date's right edge keeps 5 points (about 10 pixels here) from the picture's right edge.
    EXPECT_EQ(image.pixel(780, 531), qRgb(0, 0, 255));
    // With the margin of about 10 pixels the date ends near x = 790: x = 780 must be blue and x =
    // 797, inside the margin, must not.
    EXPECT_NE(image.pixel(797, 531), qRgb(0, 0, 255));
    // The middle of the picture is the sample, untouched.
    EXPECT_NE(image.pixel(400, 100), qRgb(255, 0, 0));
}

TEST(PreviewCommand, ShowsTheSamplePicturesCameraWhenTheDeviceLineNamesEachCamera) {
    QTemporaryDir home;
    // Each preview writes to its own file, so the three images can be compared afterwards.
    auto preview = [&](const char* name) {
        const QString out = home.filePath(name);
        const Output result = quillmark(home, {"preview", "-o", out, "--width", "800"});
        EXPECT_EQ(result.status, 0) << result.err;
        return QImage(out);
    };
    set(home, "setDeviceName", "Canon EOS R6");
    set(home, "setCustomDeviceName", "Canon EOS R6");
    const QImage named = preview("named.png");
    set(home, "setDeviceName", "Stored Phone");
    set(home, "setCustomDeviceName", "Stored Phone");
    const QImage stored = preview("stored.png");
    set(home, "setDeviceNameFromCamera", "true");
    const QImage camera = preview("camera.png");
    ASSERT_FALSE(camera.isNull());
    EXPECT_EQ(camera, named) << "the sample picture was taken with a Canon EOS R6";
    EXPECT_NE(camera, stored);
}

TEST(PreviewCommand, RejectsBadArgumentsAndReportsWriteFailures) {
    QTemporaryDir home;
    // A non-numeric width, a zero width and an unknown option are usage errors (status 2); an
    // output folder that does not exist is a write failure (status 1) with a "cannot write"
    // message.
    EXPECT_EQ(quillmark(home, {"preview", "--width", "abc"}).status, 2);
    EXPECT_EQ(quillmark(home, {"preview", "--width", "0"}).status, 2);
    EXPECT_EQ(quillmark(home, {"preview", "--bogus"}).status, 2);
    const Output result = quillmark(home, {"preview", "-o", home.filePath("missing/folder/out.png")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("quillmark preview: cannot write"), std::string::npos) << result.err;
}

} // namespace
