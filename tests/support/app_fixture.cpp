/*
 * Builds the app's window on fake services whose pointers lead into the fixture's own members, so
 * the fixture must outlive every screen it opens. The destructor restores the screen metrics saved
 * at construction.
 */
#include "support/app_fixture.h"

#include "editors/editor_screens.h"
#include "screens/app_screens.h"

#include <QApplication>

namespace qm::test {

// Metrics are saved before anything else so the destructor can restore them; the queue becomes the
// shared main queue before any screen is registered.
AppFixture::AppFixture() : previousMetrics_(ScreenMetrics::current()) {
    MainQueue::setShared(&queue);
    config.version = "3.1.4";
    config.reviewAddress = "https://example.org/review";
    config.shareLink = "https://example.org/app";
    services.store = &home.store();
    services.queue = &queue;
    services.urls = &urls;
    services.permissions = &permissions;
    services.config = &config;
    services.isConnected = [this] { return connected; };
    // Each camera the app opens is a new FakeCamera built on the one shared script, which tests
    // can adjust through the camera member.
    services.makeCamera = [this] { return std::make_unique<FakeCamera>(camera); };
    window = std::make_unique<AppWindow>(registry, queue);
    registerAppScreens(registry, services, *window);
    registerEditorScreens(registry, services, *window);
    window->resize(390, 844);
    window->show();
}

AppFixture::~AppFixture() {
    window.reset();
    ScreenMetrics::setCurrent(previousMetrics_);
}

void AppFixture::setUpStamp(int stampSize) {
    SettingsStore& store = home.store();
    store.setString("setShotByName", "Jane Doe");
    store.setString("setCustomDeviceName", "Pixel 8");
    store.setInt("setStampSliderValue", stampSize);
    store.setInt("setStampTransValue", 100);
    store.setInt("setDateSliderValue", 30);
    store.setInt("setDateTransValue", 100);
}

void AppFixture::advance(int ms) {
    queue.advance(ms);
    // Delivers the Qt events that the queue's callbacks posted while it ran.
    QApplication::processEvents();
}

} // namespace qm::test
