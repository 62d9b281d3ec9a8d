// What naming each item's camera costs a run: reading a 12-megapixel JPEG's camera (Exiv2 reads the
// metadata only), laying the stamp out again for a camera name not seen before, and making the design
// with and without the per-camera layouts (the settings snapshot).

#include "bench_main.h"
#include "bench_store.h"
#include "pipeline/camera_device_name.h"
#include "pipeline/stamp_design.h"
#include "platform/screen_metrics.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

qm::SettingsStore& store() {
    return benchStore([](qm::SettingsStore& s) { (void)s.setBool("getDateTimeStamp", true); });
}

// A 4000 × 3000 JPEG whose EXIF names a camera.
const std::string& cameraPhoto() {
    static const std::string path = [] {
        store();
        const std::string file = QDir(benchHome()).filePath("camera.jpg").toStdString();
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (!image.save(QString::fromStdString(file), "JPEG", 90))
            std::abort();
        const auto photo = Exiv2::ImageFactory::open(file);
        photo->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "NIKON CORPORATION";
        exif["Exif.Image.Model"] = "NIKON Z 6_2";
        photo->setExifData(exif);
        photo->writeMetadata();
        return file;
    }();
    return path;
}

void BM_CameraNameOfPhoto(benchmark::State& state) {
    const std::string& photo = cameraPhoto();
    for (auto _ : state) {
        std::string name = qm::CameraDeviceName::ofPhoto(photo);
        benchmark::DoNotOptimize(name.data());
    }
}
BENCHMARK(BM_CameraNameOfPhoto)->Unit(benchmark::kMicrosecond);

void BM_DesignFromSettings(benchmark::State& state) {
    (void)store().setBool("setDeviceNameFromCamera", state.range(0) != 0);
    for (auto _ : state) {
        auto design = qm::StampDesign::fromSettings(store(), qm::ScreenMetrics{});
        benchmark::DoNotOptimize(design->overlays.get());
    }
    state.SetLabel(state.range(0) ? "naming each camera" : "one stored name");
}
BENCHMARK(BM_DesignFromSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A camera name not laid out before: the cost each new camera in a run adds once.
void BM_LayoutForNewCameraName(benchmark::State& state) {
    (void)store().setBool("setDeviceNameFromCamera", true);
    const auto design = qm::StampDesign::fromSettings(store(), qm::ScreenMetrics{});
    int camera = 0;
    for (auto _ : state) {
        const qm::StampDesign item = design->forCameraName("Camera " + std::to_string(camera++));
        benchmark::DoNotOptimize(item.overlays.get());
    }
}
BENCHMARK(BM_LayoutForNewCameraName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
