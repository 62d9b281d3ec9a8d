#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

/// Blends the spans of a stamp in a thread of its own, in the order they are handed over, while the reading
/// goes on to the next; once the reading is done, the reading thread blends what is left with it.
class SpanBlender {
public:
    explicit SpanBlender(std::function<void(std::size_t)> blend)
        : blend_(std::move(blend)), thread_([this] { run(); }) {}
    // Waits for the span being blended.
    ~SpanBlender() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    SpanBlender(const SpanBlender&) = delete;
    SpanBlender& operator=(const SpanBlender&) = delete;

    // Spans before `count` may be blended.
    void hand(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            handed_ = count;
            done_.resize(count);
        }
        changed_.notify_all();
    }
    // The spans blended so far, counted from the first.
    std::size_t blended() {
        std::lock_guard lock(mutex_);
        return blended_;
    }
    // Blends the spans no thread has taken yet in the calling thread too, and returns once every span
    // handed over is blended.
    std::size_t finish() {
        std::unique_lock lock(mutex_);
        while (next_ < handed_)
            blendNext(lock);
        changed_.wait(lock, [this] { return blended_ == handed_; });
        return blended_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || next_ < handed_; });
            if (stop_)
                return;
            blendNext(lock);
        }
    }
    // Takes the next span, blends it unlocked and counts it.
    void blendNext(std::unique_lock<std::mutex>& lock) {
        const std::size_t span = next_++;
        lock.unlock();
        blend_(span);
        lock.lock();
        done_[span] = true;
        while (blended_ < done_.size() && done_[blended_])
            ++blended_;
        changed_.notify_all();
    }

    std::function<void(std::size_t)> blend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    std::size_t handed_ = 0, next_ = 0, blended_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace qm
