#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vesk {

// A value that tells its subscribers when it changes, and only then: setting an
// equal value notifies nobody. Subscriptions end when their handle is destroyed,
// whichever of the two goes first. One thread only (the engine's main thread).
// A handler may subscribe, unsubscribe or set the value again while it is being
// notified: a handler dropped during a notification is not called after that,
// and one added during it is first called on the next change.
template <class T>
class Published {
    // Declared ahead of Subscription, which names it: Clang looks it up when
    // Subscription is used before Published<T> is complete.
    struct State;

public:
    using Handler = std::function<void(const T&)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                state_ = std::move(other.state_);
                id_ = other.id_;
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }

        void cancel() {
            if (auto state = state_.lock()) {
                for (auto& entry : state->entries) {
                    if (entry.id == id_) entry.handler = nullptr;
                }
                state->compact();
            }
            state_.reset();
        }

    private:
        friend class Published;
        Subscription(std::weak_ptr<typename Published::State> state, std::uint64_t id)
            : state_(std::move(state)), id_(id) {}
        std::weak_ptr<typename Published::State> state_;
        std::uint64_t id_ = 0;
    };

    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }

    // Stores the value and notifies every subscriber once, in subscription order,
    // when it differs from the current one. Returns whether it changed.
    bool set(T newValue) {
        if (newValue == value_) return false;
        value_ = std::move(newValue);
        ++generation_;
        notify();
        return true;
    }

    // Changes a copy of the value in place and stores it as set() does, so an
    // edit that leaves the value as it was notifies nobody.
    template <class Edit>
    bool modify(Edit&& edit) {
        T copy = value_;
        std::forward<Edit>(edit)(copy);
        return set(std::move(copy));
    }

    // Edits the value where it stands, for a value too large to copy and compare
    // whole: the edit says whether it changed anything, and only then are the
    // subscribers told. Returns what the edit returned.
    template <class Edit>
    bool update(Edit&& edit) {
        if (!std::forward<Edit>(edit)(value_)) return false;
        ++generation_;
        notify();
        return true;
    }

    // Subscribing leaves the value alone, so a read-only holder may subscribe.
    [[nodiscard]] Subscription subscribe(Handler handler) const {
        const std::uint64_t id = ++state_->lastID;
        state_->entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return Subscription(state_, id);
    }

    std::size_t subscriberCount() const { return state_->entries.size(); }

private:
    struct Entry {
        std::uint64_t id = 0;
        std::shared_ptr<Handler> handler;
    };
    struct State {
        std::vector<Entry> entries;
        std::uint64_t lastID = 0;
        int notifying = 0;
        void compact() {
            if (notifying > 0) return;
            std::erase_if(entries, [](const Entry& entry) { return entry.handler == nullptr; });
        }
    };

    void notify() {
        // Handlers are looked up by id before each call, so one dropped by an
        // earlier handler in this round is skipped. A handler that sets a newer
        // value has already had everyone told of it; this round then stops.
        std::vector<std::uint64_t> ids;
        ids.reserve(state_->entries.size());
        for (const auto& entry : state_->entries) ids.push_back(entry.id);
        const std::shared_ptr<State> state = state_;
        const std::uint64_t generation = generation_;
        ++state->notifying;
        for (std::uint64_t id : ids) {
            if (generation_ != generation) break;
            std::shared_ptr<Handler> handler;
            for (const auto& entry : state->entries) {
                if (entry.id == id) handler = entry.handler;
            }
            if (handler) (*handler)(value_);
        }
        --state->notifying;
        state->compact();
    }

    T value_{};
    std::uint64_t generation_ = 0;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vesk
