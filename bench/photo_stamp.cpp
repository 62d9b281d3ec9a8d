// Photo stamping speed. Without arguments: Google Benchmark runs on a generated 12-megapixel JPEG.
// As a driver for bench/compare-photo.sh:
//   bench_photo_stamp generate WIDTH HEIGHT OUT.jpg [--optimised] [--detailed] [--progressive]
//                                                                   a photo-like JPEG (quality 92, 4:2:0,
//                                                                   EXIF)
//   bench_photo_stamp overlay WIDTH HEIGHT OUT.png                  a stamp-like translucent overlay
//   bench_photo_stamp stamp IN OVERLAY.png X Y OUTDIR               stamps IN, prints the file written

#include "bench_main.h"
#include "media/photo_stamper.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// Smooth gradients, a few hard edges and sensor-like noise: entropy close to a real photo's. `grain` is the
// noise's reach either side (4 for a smooth photo, more for foliage-like fine detail).
void photoRow(int y, int width, int height, int grain, std::vector<JSAMPLE>& row) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t noise = mix(std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u);
        const double wave = 30 * std::sin(x * 0.004) * std::cos(y * 0.006);
        const bool edge = ((x / 400) + (y / 300)) % 5 == 0;
        const int n = int(noise % unsigned(2 * grain + 1)) - grain;
        const int r = int(80 + 100.0 * x / width + wave) + n;
        const int g = int(edge ? 200 : 60 + 120.0 * y / height - wave) + n;
        const int b = int(170 - 90.0 * (x + y) / (width + height)) + n;
        row[std::size_t(x) * 3 + 0] = JSAMPLE(std::clamp(r, 0, 255));
        row[std::size_t(x) * 3 + 1] = JSAMPLE(std::clamp(g, 0, 255));
        row[std::size_t(x) * 3 + 2] = JSAMPLE(std::clamp(b, 0, 255));
    }
}

struct PhotoKind {
    bool optimised =
        false; // per-image Huffman tables, as many editors write (cameras write the standard ones)
    bool detailed = false;    // fine detail: about twice the data of a smooth photo
    bool progressive = false; // libjpeg's standard progression
    bool restarts = false;    // a restart marker after every MCU row, as many cameras write
};

bool generate(int width, int height, const fs::path& out, PhotoKind kind) {
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file)
        return false;
    jpeg_error_mgr errors{};
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = kind.optimised;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    if (kind.restarts)
        info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    static const unsigned char exif[] = {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                         0x12, 1,   3,   0,   1, 0, 0,   0,   1,  0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        photoRow(y, width, height, kind.detailed ? 14 : 4, row);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Two lines of white text, on a translucent dark band unless `band` is false.
QImage stampOverlay(int width, int height, bool band = true) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(band ? QColor(0, 0, 0, 90) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(std::max(8, height / 3));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(QRect(height / 4, 0, width, height / 2), Qt::AlignVCenter, "Shot on Quillmark Phone");
    painter.drawText(QRect(height / 4, height / 2, width, height / 2), Qt::AlignVCenter,
                     "By A. Photographer");
    return image;
}

int stamp(const fs::path& input, const QString& overlayPath, double x, double y, const fs::path& outDir) {
    const QImage overlay(overlayPath);
    if (overlay.isNull()) {
        std::fprintf(stderr, "cannot read the overlay\n");
        return 1;
    }
    const auto written = qm::stampPhoto(input, {{overlay, QRectF(QPointF(x, y), QSizeF(overlay.size()))}},
                                        {outDir, qm::numberedName(input.stem().string() + "_stamped")});
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().describe().c_str());
        return 1;
    }
    std::printf("%s\n", written->c_str());
    return 0;
}

struct Fixture {
    fs::path dir = fs::temp_directory_path() / "quillmark-bench-photo";
    fs::path input = dir / "in12.jpg";
    QImage overlay = stampOverlay(1800, 360);
    Fixture() {
        fs::create_directories(dir / "out");
        if (!fs::exists(input))
            generate(4000, 3000, input, {});
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Stamps `input` with `overlay` at `frame` once an iteration into `dir`/out, removing each result.
void stampEachIteration(benchmark::State& state, const fs::path& input, const QImage& overlay, QRectF frame,
                        const fs::path& dir) {
    for (auto _ : state) {
        const auto written =
            qm::stampPhoto(input, {{overlay, frame}}, {dir / "out", qm::numberedName("stamped")});
        if (!written)
            state.SkipWithError(written.error().describe().c_str());
        else
            fs::remove(*written);
    }
}

void BM_StampJpeg12Mp(benchmark::State& state) {
    Fixture& f = fixture();
    stampEachIteration(state, f.input, f.overlay, QRectF(80, 2560, 1800, 360), f.dir);
}
BENCHMARK(BM_StampJpeg12Mp)->Unit(benchmark::kMillisecond);

// A detailed 24 MP photo with a text-only stamp near its bottom: most of the time goes to moving over the
// data before the stamp.
void BM_StampJpeg24MpDetailedTextStamp(benchmark::State& state) {
    static const struct Detailed {
        fs::path dir = fs::temp_directory_path() / "quillmark-bench-photo-24";
        fs::path input = dir / "in24.jpg";
        QImage overlay = stampOverlay(2700, 450, false);
        Detailed() {
            fs::create_directories(dir / "out");
            if (!fs::exists(input))
                generate(6000, 4000, input, {.detailed = true});
        }
        ~Detailed() { fs::remove_all(dir); }
    } f;
    stampEachIteration(state, f.input, f.overlay, QRectF(120, 3470, 2700, 450), f.dir);
}
BENCHMARK(BM_StampJpeg24MpDetailedTextStamp)->Unit(benchmark::kMillisecond);

void BM_ProbeJpeg(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::probePhoto(f.input));
}
BENCHMARK(BM_ProbeJpeg)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc >= 5) {
        PhotoKind kind;
        for (int i = 5; i < argc; ++i) {
            kind.optimised |= std::strcmp(argv[i], "--optimised") == 0;
            kind.detailed |= std::strcmp(argv[i], "--detailed") == 0;
            kind.progressive |= std::strcmp(argv[i], "--progressive") == 0;
            kind.restarts |= std::strcmp(argv[i], "--restarts") == 0;
        }
        return generate(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], kind) ? 0 : 1;
    }
    if (mode == "overlay" && argc == 5)
        return stampOverlay(std::atoi(argv[2]), std::atoi(argv[3])).save(argv[4], "png") ? 0 : 1;
    if (mode == "stamp" && argc == 7)
        return stamp(argv[2], argv[3], std::atof(argv[4]), std::atof(argv[5]), argv[6]);
    return runBenchmarks(argc, argv);
}
