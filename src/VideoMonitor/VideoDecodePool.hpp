#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// The few threads every stream decoder of the process shares. A monitor of
// two hundred phones must not start two hundred threads, and decoding must
// never take the processor from the main thread or from the threads that read
// the links: the workers run at a lower priority (a higher nice value) than
// the rest of the process, so under load they are the ones that wait. Work
// runs in the order it was posted; a decoder keeps its own pictures in order
// by having at most one piece of work in the pool at a time.
//
// Threads start on the first post, so a process that never decodes has none.
class VideoDecodePool {
public:
    // Enough for the tiles on screen at ten pictures a second, leaving the
    // other cores to the main thread and the machine.
    static std::size_t defaultThreadCount();
    // How much nicer than the process the workers are.
    static constexpr int workerNiceIncrement = 10;

    // The process's pool.
    static const std::shared_ptr<VideoDecodePool>& shared();

    explicit VideoDecodePool(std::size_t threadCount = defaultThreadCount(), int niceIncrement = workerNiceIncrement);
    // Runs what was posted, then joins the workers; never from work of its own
    // (what it runs must not hold the pool).
    ~VideoDecodePool();
    VideoDecodePool(const VideoDecodePool&) = delete;
    VideoDecodePool& operator=(const VideoDecodePool&) = delete;

    // From any thread. The work must not wait for the main thread.
    void post(std::function<void()> work);

    std::size_t threadCount() const { return threadCount_; }
    // Workers started so far; never more than threadCount.
    std::size_t startedThreadCount() const;

private:
    void run();

    const std::size_t threadCount_;
    const int niceIncrement_;
    mutable std::mutex mutex_;
    std::condition_variable workPosted_;
    std::deque<std::function<void()>> work_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vesk
