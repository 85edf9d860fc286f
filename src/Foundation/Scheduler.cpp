#include "Foundation/Scheduler.hpp"

#include <algorithm>

namespace vesk {

struct ManualScheduler::Item {
    double due;
    std::uint64_t sequence;
    std::function<void()> work;
    bool cancelled = false;
};

class ManualScheduler::Handle final : public Cancellable {
public:
    Handle(ManualScheduler& owner, std::weak_ptr<Item> item) : owner_(owner), item_(std::move(item)) {}

    void cancel() override {
        std::lock_guard lock(owner_.mutex_);
        if (auto item = item_.lock()) item->cancelled = true;
    }

private:
    ManualScheduler& owner_;
    std::weak_ptr<Item> item_;
};

std::shared_ptr<Cancellable> ManualScheduler::schedule(double delaySeconds, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    auto item = std::make_shared<Item>(Item{now_ + std::max(0.0, delaySeconds), nextSequence_++, std::move(work)});
    pending_.push_back(item);
    return std::make_shared<Handle>(*this, item);
}

void ManualScheduler::advance(double seconds) {
    const double target = [&] {
        std::lock_guard lock(mutex_);
        return now_ + std::max(0.0, seconds);
    }();
    for (;;) {
        std::shared_ptr<Item> next;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(pending_, [](const auto& item) { return item->cancelled; });
            const auto earliest = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
            if (earliest == pending_.end() || (*earliest)->due > target) {
                now_ = target;
                return;
            }
            next = *earliest;
            pending_.erase(earliest);
            now_ = std::max(now_, next->due);
        }
        next->work();
    }
}

double ManualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::vector<double> ManualScheduler::pendingDelays() const {
    std::lock_guard lock(mutex_);
    std::vector<double> delays;
    for (const auto& item : pending_) {
        if (!item->cancelled) delays.push_back(item->due - now_);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

}  // namespace vesk
