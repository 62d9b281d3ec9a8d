/*
 * Fetches and caches web images for the main thread. load answers a cached address at once, or
 * adds the caller to the list of waiters for that address and starts one HTTP fetch only for the
 * first waiter. When the fetch ends, a decoded image is remembered and every waiter whose context
 * object still exists is called with it, or with a null image on failure. remember bounds the
 * cache to cacheEntries addresses, evicting the oldest first.
 */
#include "ui/web_image_loader.h"

#include "platform/http_fetch.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace qm {

struct WebImageLoader::Waiter {
    // QPointer becomes null when the context object is deleted, which is how a waiter whose
    // context has gone away is skipped.
    QPointer<QObject> context;
    Completion done;
};

WebImageLoader::WebImageLoader(QObject* parent)
    : QObject(parent), network_(std::make_unique<QNetworkAccessManager>()) {}

WebImageLoader::~WebImageLoader() = default;

WebImageLoader& WebImageLoader::shared() {
    // Never destroyed: its network manager must not outlive the application object at exit.
    static auto* loader = new WebImageLoader;
    return *loader;
}

QImage WebImageLoader::cached(const QUrl& url) const {
    return cache_.value(url);
}

void WebImageLoader::load(const QUrl& url, QObject* context, Completion done) {
    if (const auto found = cache_.constFind(url); found != cache_.constEnd()) {
        done(*found);
        return;
    }
    auto waiter = std::make_shared<Waiter>(Waiter{context, std::move(done)});
    auto& waiters = waiting_[url];
    waiters.push_back(waiter);
    // A second waiter only joins the fetch already running, so each address has at most one
    // request in flight.
    if (waiters.size() > 1)
        return;
    ++fetches_;
    // Bodies are limited to 4 MiB and the request gives up after 15 seconds.
    httpGet(*network_, url, {4 * 1024 * 1024, std::chrono::milliseconds(15000)},
            [this, url](Result<QByteArray> body) {
                QImage image;
                if (body)
                    image = QImage::fromData(*body);
                // Failures are not cached, so a later load of the same address fetches again.
                if (!image.isNull())
                    remember(url, image);
                // The waiters are taken off the map before any is called, so a completion that
                // loads the same address again starts a new fetch rather than joining this
                // finished one.
                const auto waiters = waiting_.take(url);
                for (const auto& waiter : waiters) {
                    if (waiter->context)
                        waiter->done(image);
                }
            });
}

void WebImageLoader::remember(const QUrl& url, const QImage& image) {
    cache_.insert(url, image);
    order_.push_back(url);
    // With 64 entries, remembering a 65th address removes the earliest one remembered.
    while (static_cast<int>(order_.size()) > cacheEntries) {
        cache_.remove(order_.front());
        order_.pop_front();
    }
}

} // namespace qm
