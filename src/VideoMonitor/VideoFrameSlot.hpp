#pragma once

#include <QImage>

#include <functional>
#include <mutex>
#include <optional>

namespace vesk {

// The newest decoded picture, waiting for the view that paints it. A picture
// that arrives while the previous one still waits replaces it: the view shows
// the newest and never works through a backlog. Safe from any thread.
class VideoFrameSlot {
public:
    // Called on the decoding thread when a picture lands in an empty slot, so
    // that the view can ask for one repaint; a picture that replaces a waiting
    // one calls nothing, its wake-up is on its way already.
    void setOnFrameWaiting(std::function<void()> handler);

    void put(QImage picture);
    // The waiting picture, leaving the slot empty.
    std::optional<QImage> take();
    bool hasWaitingFrame() const;

private:
    mutable std::mutex mutex_;
    std::optional<QImage> waiting_;
    std::function<void()> onFrameWaiting_;
};

}  // namespace vesk
