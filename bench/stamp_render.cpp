// Stamp overlay rendering speed: the two-line stamp with a built-in logo and a translucent background,
// laid out once from a fresh settings store, then rendered at 1 000 and 4 000 pixels wide (opacity baked in).
// A live drag of the size slider re-renders at about 1 000 pixels and needs that well under 4 ms.

#include "bench_main.h"
#include "bench_store.h"
#include "stamp/stamp_overlays.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

qm::SettingsStore& store() {
    return benchStore([](qm::SettingsStore& s) {
        (void)s.setBool("getBGColorMode", true);
        s.storeColor({0, 0, 0, 0.5}, "setBGColor");
        (void)s.setInt("setStampTransValue", 80);
        (void)s.setBool("getDateTimeStamp", true);
    });
}

void BM_RenderStamp(benchmark::State& state) {
    const qm::StampOverlays overlays(store(), 390);
    const double width = static_cast<double>(state.range(0));
    for (auto _ : state) {
        QImage image = overlays.renderStamp(width);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["height_px"] = overlays.renderStamp(width).height();
}
BENCHMARK(BM_RenderStamp)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// A live drag of the size slider: every frame asks for a width not asked for before, near `range(0)`.
void BM_RenderStampChangingWidth(benchmark::State& state) {
    const qm::StampOverlays overlays(store(), 390);
    const double base = static_cast<double>(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        QImage image = overlays.renderStamp(base + 0.01 * frame++);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderStampChangingWidth)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_RenderDate(benchmark::State& state) {
    const qm::StampOverlays overlays(store(), 390);
    for (auto _ : state) {
        QImage image = overlays.renderDate(static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["height_px"] = overlays.renderDate(static_cast<double>(state.range(0))).height();
}
BENCHMARK(BM_RenderDate)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Reading the settings, filling and laying out the template, then rendering: a refresh after an edit.
void BM_LayoutAndRenderStamp(benchmark::State& state) {
    for (auto _ : state) {
        const qm::StampOverlays overlays(store(), 390);
        QImage image = overlays.renderStamp(static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LayoutAndRenderStamp)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
