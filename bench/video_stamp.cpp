// Video stamping: micro-benchmarks of the overlay blend, and (with "stamp" as the first argument) a driver
// that stamps one file, for bench/compare-video.sh to time against ffmpeg; with "encoding", what the stamper
// would hand the encoder for a file, so that ffmpeg can be given the same.
//
//   bench_video_stamp stamp INPUT OVERLAY.png X Y OUTPUT_DIR NAME [PRESET] [CRF|auto] [auto|h264|hevc]
//   bench_video_stamp encoding INPUT [auto|h264|hevc]   prints: ENCODER PIXEL_FORMAT CRF PARAMETERS
//
// X and Y place the overlay's top-left corner in the displayed picture, as ffmpeg's overlay filter does.

#include "bench_main.h"
#include "media/hdr_tone_mapper.h"
#include "media/video_encoding.h"
#include "media/video_overlay.h"
#include "media/video_probe.h"
#include "media/video_source.h"
#include "media/video_stamper.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

qm::VideoCodecChoice codecArgument(int argc, char** argv, int index) {
    if (argc <= index)
        return qm::VideoCodecChoice::Auto;
    return qm::videoCodecFromName(argv[index]).value_or(qm::VideoCodecChoice::Auto);
}

int describeEncoding(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s encoding INPUT [auto|h264|hevc]\n", argv[0]);
        return 2;
    }
    auto source = qm::VideoSource::open(argv[2]);
    if (!source) {
        std::fprintf(stderr, "%s\n", source.error().describe().c_str());
        return 1;
    }
    auto frame = source->decodeFirstFrame();
    if (!frame) {
        std::fprintf(stderr, "%s\n", frame.error().describe().c_str());
        return 1;
    }
    const qm::VideoEncoding encoding = qm::VideoEncoding::choose(
        source->format(), source->stream(), frame->get(), codecArgument(argc, argv, 3), {});
    std::printf("%s %s %d %s\n", encoding.encoderName(), av_get_pix_fmt_name(encoding.pixelFormat),
                encoding.crf, encoding.x265Params.empty() ? "-" : encoding.x265Params.c_str());
    return 0;
}

int stampOne(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s stamp INPUT OVERLAY.png X Y OUTPUT_DIR NAME [PRESET] [CRF|auto] "
                     "[auto|h264|hevc]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path input = argv[2];
    const QImage overlay(QString::fromLocal8Bit(argv[3]));
    if (overlay.isNull()) {
        std::fprintf(stderr, "cannot read the overlay %s\n", argv[3]);
        return 1;
    }
    const auto size = qm::videoSize(input);
    if (!size) {
        std::fprintf(stderr, "%s\n", size.error().describe().c_str());
        return 1;
    }
    const double x = std::atof(argv[4]);
    const double top = std::atof(argv[5]);
    const QRectF frame(x, size->height() - top - overlay.height(), overlay.width(), overlay.height());
    qm::VideoStampOptions options;
    if (argc > 8)
        options.preset = argv[8];
    if (argc > 9 && std::strcmp(argv[9], "auto") != 0)
        options.crf = std::atoi(argv[9]);
    options.codec = codecArgument(argc, argv, 10);
    const auto result = qm::stampVideo(input, {{overlay, frame}}, {argv[6], qm::numberedName(argv[7])},
                                       options, [](const qm::VideoStampProgress& progress) {
                                           std::fprintf(stderr, "\r%5.1f%%  %6.1f fps",
                                                        progress.fraction * 100, progress.framesPerSecond);
                                       });
    std::fprintf(stderr, "\n");
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().describe().c_str());
        return 1;
    }
    std::printf("%s\n", result->c_str());
    return 0;
}

// A 1080p frame in the decoder's usual format and a stamp of a typical size (600 × 160, soft edges).
struct BlendSetup {
    qm::VideoOverlay overlay;
    AVFrame* frame = av_frame_alloc();

    explicit BlendSetup(AVPixelFormat format) {
        QImage stamp(600, 160, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < stamp.height(); ++y)
            for (int x = 0; x < stamp.width(); ++x)
                stamp.setPixel(x, y, qPremultiply(qRgba(255, 255, 255, (x * 7 + y * 3) % 256)));
        qm::VideoFrameFormat target;
        target.size = QSize(1920, 1080);
        target.pixelFormat = format;
        overlay = qm::VideoOverlay::prepare({{stamp, QRectF(40, 40, 600, 160)}}, {}, target);
        frame->format = format;
        frame->width = 1920;
        frame->height = 1080;
        av_frame_get_buffer(frame, 0);
        for (int plane = 0; plane < 4 && frame->buf[plane]; ++plane)
            std::memset(frame->buf[plane]->data, 100, frame->buf[plane]->size);
    }
    ~BlendSetup() { av_frame_free(&frame); }
};

void BM_BlendStamp(benchmark::State& state, AVPixelFormat format) {
    BlendSetup setup(format);
    for (auto _ : state) {
        setup.overlay.blend(setup.frame);
        benchmark::DoNotOptimize(setup.frame->data[0][0]);
    }
}
BENCHMARK_CAPTURE(BM_BlendStamp, yuv420p, AV_PIX_FMT_YUV420P);
BENCHMARK_CAPTURE(BM_BlendStamp, nv12, AV_PIX_FMT_NV12);
BENCHMARK_CAPTURE(BM_BlendStamp, yuv420p10, AV_PIX_FMT_YUV420P10LE);

void BM_PrepareStamp(benchmark::State& state) {
    for (auto _ : state) {
        BlendSetup setup(AV_PIX_FMT_YUV420P);
        benchmark::DoNotOptimize(setup.overlay.empty());
    }
}
BENCHMARK(BM_PrepareStamp)->Unit(benchmark::kMillisecond);

// Making a copy of a decoded frame the decoder still references, as every stamped frame needs.
void BM_CopyFrame(benchmark::State& state) {
    BlendSetup setup(AV_PIX_FMT_YUV420P);
    AVFrame* copy = av_frame_alloc();
    for (auto _ : state) {
        av_frame_ref(copy, setup.frame);
        av_frame_make_writable(copy);
        benchmark::DoNotOptimize(copy->data[0][0]);
        av_frame_unref(copy);
    }
    av_frame_free(&copy);
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);

// Turning one 1080p HLG frame (a grey ramp with some colour) into SDR, as an HDR source written as H.264 is.
void BM_ToneMapFrame(benchmark::State& state) {
    AVFrame* source = av_frame_alloc();
    AVFrame* target = av_frame_alloc();
    source->format = AV_PIX_FMT_YUV420P10LE;
    target->format = AV_PIX_FMT_YUV420P;
    for (AVFrame* frame : {source, target}) {
        frame->width = 1920;
        frame->height = 1080;
        av_frame_get_buffer(frame, 0);
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? 540 : 1080, columns = plane ? 960 : 1920;
        for (int y = 0; y < rows; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(source->data[plane] + y * source->linesize[plane]);
            for (int x = 0; x < columns; ++x)
                row[x] = static_cast<std::uint16_t>(plane ? 512 + (x % 200) - 100 : 64 + (x * 876) / columns);
        }
    }
    const qm::HdrToneMapper mapper(AVCOL_TRC_ARIB_STD_B67, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL,
                                   AVCOL_RANGE_MPEG, 1000);
    for (auto _ : state) {
        mapper.map(source, target);
        benchmark::DoNotOptimize(target->data[0][0]);
    }
    av_frame_free(&source);
    av_frame_free(&target);
}
BENCHMARK(BM_ToneMapFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "stamp") == 0)
        return stampOne(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "encoding") == 0)
        return describeEncoding(argc, argv);
    return runBenchmarks(argc, argv);
}
