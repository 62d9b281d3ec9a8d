#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace qm {

/// Loads images from web addresses for list rows, keeping the decoded images of recent addresses in
/// memory: a second request for an address is answered from the cache, and requests for an address
/// already being fetched wait for that one fetch. Bodies over 4 MiB and undecodable data fail (the row
/// keeps its placeholder). Main thread.
class WebImageLoader : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& image)>;
    static constexpr int cacheEntries = 64;

    explicit WebImageLoader(QObject* parent = nullptr);
    ~WebImageLoader() override;

    /// The program's loader.
    static WebImageLoader& shared();

    /// Calls `done` with the image at `url` (null when it cannot be loaded), from the cache at once or
    /// from the event loop later. `context` (not null) going away drops the call.
    void load(const QUrl& url, QObject* context, Completion done);
    /// The cached image of `url`, null when not cached.
    QImage cached(const QUrl& url) const;
    /// Fetches made so far (cache misses).
    int fetchCount() const { return fetches_; }

private:
    struct Waiter;
    void remember(const QUrl& url, const QImage& image);

    std::unique_ptr<QNetworkAccessManager> network_;
    QHash<QUrl, QImage> cache_;
    std::list<QUrl> order_;
    QHash<QUrl, std::vector<std::shared_ptr<Waiter>>> waiting_;
    int fetches_ = 0;
};

} // namespace qm
