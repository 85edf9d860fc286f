#include "VideoMonitor/VideoDecodePool.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vesk {

namespace {

// Blocks from this size on are mapped on their own.
constexpr int decodePoolMappedBlockBytes = 256 * 1024;

// On Linux a nice value belongs to the thread, not the process: this lowers
// the calling worker alone. The worker is set relative to the main thread
// (whose id is the process's), not to the thread that started it: a worker
// started from another worker would otherwise inherit the lowered value and
// go lower still. Failing to (a sandbox that forbids it) leaves it at the
// priority it has, which decodes as before.
void decodePoolLowerThisThread(int increment) {
    if (increment <= 0) return;
    errno = 0;
    const int mainThread = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (mainThread == -1 && errno != 0) return;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), std::min(mainThread + increment, 19));
}

}  // namespace

std::size_t VideoDecodePool::defaultThreadCount() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores / 2, 1, 4);
}

const std::shared_ptr<VideoDecodePool>& VideoDecodePool::shared() {
    // Never destroyed: decoders let go of their last work from static
    // destructors and other threads' exits.
    static const auto* pool = [] {
        // Decoded frames and pictures are blocks of about a megabyte that come
        // and go with streams and with monitors scrolling in and out of sight.
        // glibc raises its mapping threshold after the first such block is
        // freed and serves the later ones from the heap, where two hundred
        // streams' worth fragments and stays resident (twice the memory in the
        // monitor benchmark); a fixed threshold keeps each in its own mapping,
        // returned when freed.
        mallopt(M_MMAP_THRESHOLD, decodePoolMappedBlockBytes);
        return new std::shared_ptr<VideoDecodePool>(std::make_shared<VideoDecodePool>());
    }();
    return *pool;
}

VideoDecodePool::VideoDecodePool(std::size_t threadCount, int niceIncrement)
    : threadCount_(std::max<std::size_t>(threadCount, 1)), niceIncrement_(niceIncrement) {}

VideoDecodePool::~VideoDecodePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workPosted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void VideoDecodePool::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        // A worker more only when none waits for work and the bound allows.
        if (idle_ == 0 && threads_.size() < threadCount_) {
            threads_.emplace_back([this] { run(); });
            return;
        }
    }
    workPosted_.notify_one();
}

std::size_t VideoDecodePool::startedThreadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void VideoDecodePool::run() {
    decodePoolLowerThisThread(niceIncrement_);
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        workPosted_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        --idle_;
        if (work_.empty()) return;
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        // Whatever the work held goes before the lock is taken again.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace vesk
