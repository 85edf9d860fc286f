#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"

#include "ControllerCore/MainThread.hpp"

#include <utility>

namespace vesk {

namespace {

std::optional<NearbyAuthorizationTransportError> passedOn(const std::optional<LANConnectionError>& error) {
    if (!error) return std::nullopt;
    return NearbyAuthorizationTransportError{error->description};
}

NearbyAuthorizationTransportError refusal(LANAuthorizationTransportError error) {
    return {describe(error)};
}

// Runs work later on the process's shared worker threads.
void later(std::function<void()> work) {
    startOnThreadPool(std::move(work));
}

}  // namespace

std::string describe(LANAuthorizationTransportError error) {
    switch (error) {
        case LANAuthorizationTransportError::readAlreadyOutstanding:
            return "readAlreadyOutstanding";
        case LANAuthorizationTransportError::closed:
            return "closed";
    }
    return "unknown";
}

std::shared_ptr<LANAuthorizationTransport> LANAuthorizationTransport::make(std::shared_ptr<LANConnection> connection) {
    return std::make_shared<LANAuthorizationTransport>(MadeByMake{}, std::move(connection));
}

LANAuthorizationTransport::LANAuthorizationTransport(MadeByMake, std::shared_ptr<LANConnection> connection)
    : id_(Uuid::random()), connection_(std::move(connection)) {}

Uuid LANAuthorizationTransport::id() const {
    return id_;
}

void LANAuthorizationTransport::send(Bytes bytes, SendCompletion completion) {
    bool closed;
    {
        std::lock_guard lock(lock_);
        closed = closed_;
    }
    if (closed) {
        later([completion = std::move(completion)] { completion(refusal(LANAuthorizationTransportError::closed)); });
        return;
    }
    connection_->send(std::move(bytes), [completion = std::move(completion)](std::optional<LANConnectionError> error) {
        completion(passedOn(error));
    });
}

void LANAuthorizationTransport::receive(ReceiveCompletion completion) {
    std::unique_lock lock(lock_);
    if (!closed_ && !hasOutstandingRead_) {
        hasOutstandingRead_ = true;
        lock.unlock();
        std::weak_ptr<LANAuthorizationTransport> weak = weak_from_this();
        connection_->receive(1, maximumReadLength,
                             [weak, completion = std::move(completion)](std::optional<Bytes> content, bool isComplete,
                                                                        std::optional<LANConnectionError> error) {
                                 // Cleared before the completion runs, so that it may ask for the next read at once.
                                 if (auto self = weak.lock()) {
                                     std::lock_guard relock(self->lock_);
                                     self->hasOutstandingRead_ = false;
                                 }
                                 completion(std::move(content), isComplete, passedOn(error));
                             });
        return;
    }
    const bool closed = closed_;
    lock.unlock();
    const auto error =
        closed ? LANAuthorizationTransportError::closed : LANAuthorizationTransportError::readAlreadyOutstanding;
    later([completion = std::move(completion), error] { completion(std::nullopt, true, refusal(error)); });
}

void LANAuthorizationTransport::close() {
    {
        std::lock_guard lock(lock_);
        if (closed_) return;
        closed_ = true;
    }
    connection_->cancel();
}

}  // namespace vesk
