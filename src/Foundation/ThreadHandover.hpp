#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VESK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VESK_THREAD_SANITIZER 1
#endif
#endif

#ifdef VESK_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vesk {

// Work handed to another thread through a queue that ThreadSanitizer cannot
// see into, such as Qt's event queue (Qt is not built with it): the queue
// orders everything done before posting before the work runs, and this tells
// ThreadSanitizer so. The work is marked handed over where it comes to rest
// and after it ran, and taken over before it is run or destroyed. Without
// ThreadSanitizer it is the work and nothing more.
template <typename Work>
class ThreadHandover {
public:
    explicit ThreadHandover(Work work) : work_(std::move(work)) {}
    ThreadHandover(ThreadHandover&& other) noexcept(noexcept(Work(std::move(other.work_))))
        : work_(std::move(other.work_)) {
        handedOver();
    }
    ThreadHandover(const ThreadHandover& other) : work_(other.work_) { handedOver(); }
    ThreadHandover& operator=(const ThreadHandover&) = delete;
    ThreadHandover& operator=(ThreadHandover&&) = delete;
    ~ThreadHandover() { takenOver(); }

    void operator()() {
        takenOver();
        work_();
        // Whichever thread lets go of the work last destroys it (Qt counts
        // references to a posted call), possibly the one that posted it.
        handedOver();
    }

private:
    void handedOver() {
#ifdef VESK_THREAD_SANITIZER
        __tsan_release(this);
#endif
    }
    void takenOver() {
#ifdef VESK_THREAD_SANITIZER
        __tsan_acquire(this);
#endif
    }

    Work work_;
};

}  // namespace vesk
