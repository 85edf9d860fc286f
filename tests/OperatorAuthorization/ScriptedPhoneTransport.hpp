#pragma once

#include "Foundation/Uuid.hpp"
#include "OperatorAuthorization/NearbyAuthorizationTransport.hpp"
#include "support/ScriptedNearbyPhone.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {

// A few worker threads that run posted work in any order among themselves:
// completions of one transport then arrive on several threads at once. The
// destructor runs what is still queued (and what that posts) before joining.
class CompletionThreads {
public:
    explicit CompletionThreads(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~CompletionThreads() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    CompletionThreads(const CompletionThreads&) = delete;
    CompletionThreads& operator=(const CompletionThreads&) = delete;

    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// A transport with a scripted phone at its far end and no I/O. What the
// controller sends reaches the phone at once; what the phone writes back waits
// in an outbox. By default sends complete inside send() and a read waits until
// the test lets the phone's bytes through (or hands it something else); with
// completion threads, every completion runs on one of them and reads complete
// as soon as the phone has written something.
class ScriptedPhoneTransport final : public NearbyAuthorizationTransport {
public:
    explicit ScriptedPhoneTransport(std::optional<ScriptedNearbyPhone::Connection> phone = std::nullopt,
                                    Uuid id = Uuid::random(), CompletionThreads* threads = nullptr)
        : id_(id), threads_(threads), phone_(std::move(phone)) {}

    Uuid id() const override { return id_; }

    void send(Bytes bytes, SendCompletion completion) override {
        std::optional<NearbyAuthorizationTransportError> error;
        ReceiveCompletion read;
        Bytes answer;
        {
            std::lock_guard lock(mutex_);
            log_.push_back("send");
            if (closed_) {
                error = NearbyAuthorizationTransportError{"closed"};
            } else if (failSendsWith_) {
                error = failSendsWith_;
            } else {
                sent_.push_back(bytes);
                if (phone_) {
                    const Bytes reply = phone_->receive(bytes);
                    outbox_.insert(outbox_.end(), reply.begin(), reply.end());
                }
                if (threads_ && pendingRead_ && !outbox_.empty()) {
                    read = std::exchange(pendingRead_, nullptr);
                    answer = std::exchange(outbox_, {});
                }
            }
        }
        dispatch([completion = std::move(completion), error] { completion(error); });
        if (read) dispatch([read = std::move(read), answer = std::move(answer)] { read(answer, false, std::nullopt); });
        std::lock_guard lock(mutex_);
        log_.push_back("send returned");
    }

    void receive(ReceiveCompletion completion) override {
        std::optional<NearbyAuthorizationTransportError> refusal;
        Bytes answer;
        {
            std::lock_guard lock(mutex_);
            ++receivesAsked_;
            if (closed_ || pendingRead_) {
                refusal = NearbyAuthorizationTransportError{closed_ ? "closed" : "readAlreadyOutstanding"};
            } else if (threads_ && !outbox_.empty()) {
                answer = std::exchange(outbox_, {});
            } else {
                pendingRead_ = std::move(completion);
                return;
            }
        }
        if (refusal) {
            dispatch([completion = std::move(completion), refusal] { completion(std::nullopt, true, refusal); });
        } else {
            dispatch([completion = std::move(completion), answer = std::move(answer)] {
                completion(answer, false, std::nullopt);
            });
        }
    }

    // A read that is waiting completes with an error, as a cancelled connection's does.
    void close() override {
        ReceiveCompletion read;
        {
            std::lock_guard lock(mutex_);
            log_.push_back("close");
            if (closed_) return;
            closed_ = true;
            read = std::exchange(pendingRead_, nullptr);
        }
        if (read) {
            dispatch([read = std::move(read)] {
                read(std::nullopt, false, NearbyAuthorizationTransportError{"Operation canceled"});
            });
        }
    }

    // Completes the waiting read with everything the phone wrote since the
    // last one; false when no read is waiting.
    bool deliverFromPhone(bool endOfStream = false) {
        Bytes answer;
        {
            std::lock_guard lock(mutex_);
            answer = std::exchange(outbox_, {});
        }
        return deliver(std::move(answer), endOfStream);
    }
    // Completes the waiting read with exactly this; false when none is waiting.
    bool deliver(std::optional<Bytes> bytes, bool endOfStream = false,
                 std::optional<NearbyAuthorizationTransportError> error = std::nullopt) {
        ReceiveCompletion read;
        {
            std::lock_guard lock(mutex_);
            read = std::exchange(pendingRead_, nullptr);
        }
        if (!read) return false;
        read(std::move(bytes), endOfStream, std::move(error));
        return true;
    }
    // What the phone wrote and no read has taken yet.
    Bytes takeOutbox() {
        std::lock_guard lock(mutex_);
        return std::exchange(outbox_, {});
    }

    // Sends fail with this from now on, inside send().
    void failSendsWith(std::string description) {
        std::lock_guard lock(mutex_);
        failSendsWith_ = NearbyAuthorizationTransportError{std::move(description)};
    }
    // For the test's own entries among the transport's ("send", "send returned", "close").
    void note(std::string entry) {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(entry));
    }

    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<Bytes> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    bool isReadWaiting() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(pendingRead_);
    }
    std::size_t receivesAsked() const {
        std::lock_guard lock(mutex_);
        return receivesAsked_;
    }
    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Reads the phone's side under the transport's lock.
    template <typename Read>
    auto withPhone(Read read) const {
        std::lock_guard lock(mutex_);
        return read(*phone_);
    }

private:
    void dispatch(std::function<void()> work) {
        if (threads_) {
            threads_->post(std::move(work));
        } else {
            work();
        }
    }

    const Uuid id_;
    CompletionThreads* const threads_;
    mutable std::mutex mutex_;
    std::optional<ScriptedNearbyPhone::Connection> phone_;
    Bytes outbox_;
    ReceiveCompletion pendingRead_;
    std::optional<NearbyAuthorizationTransportError> failSendsWith_;
    std::vector<std::string> log_;
    std::vector<Bytes> sent_;
    std::size_t receivesAsked_ = 0;
    bool closed_ = false;
};

}  // namespace vesk
