#include "support/app_fixture.h"

#include "screens/app_screens.h"

#include <QApplication>

namespace qm::test {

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
    window = std::make_unique<AppWindow>(registry, queue);
    registerAppScreens(registry, services, *window);
    window->resize(390, 844);
    window->show();
}

AppFixture::~AppFixture() {
    window.reset();
    ScreenMetrics::setCurrent(previousMetrics_);
}

void AppFixture::advance(int ms) {
    queue.advance(ms);
    QApplication::processEvents();
}

} // namespace qm::test
