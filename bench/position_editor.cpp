// The position editor's live paths: one drag event (pull back, move, name the position, compute the offsets)
// and one step of the size slider (size and place the overlay), each alone and through the real screen, where
// the overlay's view is moved and nothing is rendered, and a drag event with the repaint it causes. One frame
// at 60 Hz is 16 667 microseconds.

#include "bench_main.h"
#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "editors/position_slider_panel.h"
#include "editors/position_vc.h"
#include "pipeline/position_drag.h"
#include "platform/app_config.h"
#include "platform/console.h"
#include "platform/manual_main_queue.h"
#include "stamp/stamp_composer.h"
#include "stamp/stamp_position.h"
#include "ui/app_window.h"
#include "ui/screen_registry.h"

#include <QApplication>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const qm::DragMetrics kMetrics{QSizeF(390, 844), QSizeF(390, 660)};

void BM_DragEvent(benchmark::State& state) {
    qm::PositionDrag drag(6, 20, 20);
    QRectF frame(100, 300, 120, 30);
    double step = 1;
    for (auto _ : state) {
        frame = drag.handle(qm::PositionDrag::Phase::Changed, frame, {step, -step}, kMetrics);
        step = -step;
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(drag.horizontalOffset());
    }
}
BENCHMARK(BM_DragEvent)->Unit(benchmark::kMicrosecond);

void BM_SliderStep(benchmark::State& state) {
    const QSizeF source(240, 48);
    const qm::PositionOffsets offsets{20, 20, 20, 20};
    double percent = 40;
    for (auto _ : state) {
        const QSizeF size = qm::StampComposer::scaleOverlay(percent, source, kMetrics.picture.width(), true);
        const QPointF origin =
            qm::StampPosition::placeOverlay(kMetrics.picture, size, "Bottom Right", offsets);
        benchmark::DoNotOptimize(origin);
        percent = percent == 40 ? 41 : 40;
    }
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMicrosecond);

/// The real screen in an offscreen window on a fresh store with the date stamp on.
struct Screen {
    QTemporaryDir home;
    std::shared_ptr<qm::SettingsStore> store;
    qm::ManualMainQueue queue;
    qm::AppServices services;
    qm::ScreenRegistry registry;
    std::unique_ptr<qm::AppWindow> window;
    qm::PositionVC* screen = nullptr;

    explicit Screen(int tab) {
        auto opened = qm::SettingsStore::open(home.filePath("settings.sqlite3").toStdString());
        if (!opened)
            std::abort();
        store = *opened;
        (void)qm::ensureFirstLaunchState(*store, 390, "Pixel 8");
        (void)store->setString("setShotByName", "Ada Lovelace");
        (void)store->setBool("getDateTimeStamp", true);
        (void)store->setBool("setShowOnboarding", true);
        qm::MainQueue::setShared(&queue);
        services.store = store.get();
        services.queue = &queue;
        services.config = &qm::AppConfig::current();
        window = std::make_unique<qm::AppWindow>(registry, queue);
        registry.add("PositionVC", [this] { return std::make_unique<qm::PositionVC>(services, *window); });
        window->resize(390, 844);
        window->show();
        screen = qobject_cast<qm::PositionVC*>(
            window->push("PositionVC", {{QStringLiteral("selectedTab"), tab}}, false));
        queue.advance(0);
        QApplication::processEvents();
    }
};

void BM_DragEventOnScreen(benchmark::State& state) {
    Screen s(qm::PositionVC::PositionTab);
    qm::PositionDragHandler* handler = s.screen->dragHandler();
    double step = 1;
    for (auto _ : state) {
        handler->pan(qm::PositionVC::Element::Stamp, qm::PositionDrag::Phase::Changed, {step, -step});
        step = -step;
    }
}
BENCHMARK(BM_DragEventOnScreen)->Unit(benchmark::kMicrosecond);

// The same event followed by the repaint it causes: the picture and the already rendered overlay under the
// moved view's old and new places, drawn into the offscreen window.
void BM_DragEventRepainted(benchmark::State& state) {
    Screen s(qm::PositionVC::PositionTab);
    qm::PositionDragHandler* handler = s.screen->dragHandler();
    double step = 1;
    for (auto _ : state) {
        handler->pan(qm::PositionVC::Element::Stamp, qm::PositionDrag::Phase::Changed, {step, -step});
        QApplication::processEvents();
        step = -step;
    }
}
BENCHMARK(BM_DragEventRepainted)->Unit(benchmark::kMicrosecond);

void BM_SliderStepOnScreen(benchmark::State& state) {
    Screen s(qm::PositionVC::SizeTab);
    QSlider* slider = s.screen->sizePanel()->slider(qm::PositionSliderPanel::Row::Stamp);
    int value = 4000;
    for (auto _ : state) {
        slider->setValue(value);
        value = value == 4000 ? 4100 : 4000;
    }
}
BENCHMARK(BM_SliderStepOnScreen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("QUILLMARK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // The drag writes a console line per event; the terminal is not what is measured.
    qm::Console::setSink([](const std::string&) {});
    return runBenchmarks(argc, argv);
}
