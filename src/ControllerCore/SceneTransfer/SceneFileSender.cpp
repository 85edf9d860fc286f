/*
 * Sends one scene file to a phone as a chain of asynchronous steps. The send first hashes the file
 * on a thread pool, then tries the routes one after another until a phone delivers its challenge,
 * and then hands socket, file and digest to a SceneFileTransfer. The returned task owns the
 * Operation that carries the state between these steps, and each step finds it again through a
 * weak pointer. A send that ends by itself or by cancel reports through finish, while destroying
 * the task ends it without a report.
 */
#include "ControllerCore/SceneTransfer/SceneFileSender.hpp"

#include "ControllerCore/MainThread.hpp"
#include "ControllerCore/SceneTransfer/SceneFileReadHandle.hpp"
#include "ControllerCore/SceneTransfer/SceneFileSocket.hpp"
#include "Foundation/Deleter.hpp"
#include "OperatorAuthorization/MainThreadScheduler.hpp"


#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vesk {
namespace {

// The limit passed to readMessage for the phone's first message, a quarter of the general
// maxMessageBytes.
constexpr std::size_t challengeLimit = 1'024;

}  // namespace

// Everything one send holds, on the Qt main thread. Asynchronous steps hold it weakly: once its task is gone, no
// step runs.
struct SceneFileSendTask::Operation : std::enable_shared_from_this<Operation> {
    // Phases only move forward, though a send can jump to finished from any of them. The phase
    // checking lasts from send until the posted run.
    enum class Phase { checking, digesting, connecting, transferring, finished };

    struct Connected {
        std::shared_ptr<SceneFileSocket> socket;
        SceneFileChannel::Challenge challenge;
    };
    using ConnectCompletion = std::function<void(std::optional<Connected>)>;

    Operation(std::filesystem::path fileURL, std::string sceneID, std::string receiverID,
              std::vector<SceneFileRoute> routes, OperatorIdentity identity, std::string kind,
              SceneFileSendCallbacks callbacks, SceneFileSender::Completion completion, bool kindAccepted,
              std::shared_ptr<Scheduler> scheduler)
        : fileURL(std::move(fileURL)),
          sceneID(std::move(sceneID)),
          receiverID(std::move(receiverID)),
          routes(std::move(routes)),
          identity(std::move(identity)),
          kind(std::move(kind)),
          callbacks(std::move(callbacks)),
          completion(std::move(completion)),
          kindAccepted(kindAccepted),
          scheduler(std::move(scheduler)) {}

    // Wraps a callback so that it is dropped once the operation is gone or finished, and keeps the
    // operation alive while the step runs. Steps may therefore use the operation's members without
    // checking for a late call. It needs a shared_ptr owner to exist already, so it can't be used
    // in the constructor.
    template <typename Step>
    auto weakly(Step step) {
        return [weak = weak_from_this(), step = std::move(step)](auto&&... arguments) {
            if (auto self = weak.lock(); self && self->phase != Phase::finished) {
                step(*self, std::forward<decltype(arguments)>(arguments)...);
            }
        };
    }

    void run() {
        if (phase != Phase::checking) return;
        // Tested before the cancel flag, so a send with a refused kind reports invalidHeader even
        // if it was also cancelled.
        if (!kindAccepted) return finish(Unexpected(SceneFileTransferError{SceneFileError::invalidHeader()}));
        if (cancelled) return finish(Unexpected(SceneFileTransferError{SceneFileTransferError::Cancelled{}}));
        digest();
    }

    void digest() {
        phase = Phase::digesting;
        digestStop = std::make_shared<std::atomic<bool>>(false);
        const std::uint64_t generation = ++digestGeneration;
        // The worker gets its own copy of the path and a share of the stop flag, so it can outlive
        // the operation. It never touches the operation itself; the result goes back to the main
        // thread first.
        startOnThreadPool([path = fileURL, stop = digestStop, weak = weak_from_this(), generation] {
            auto result = SceneFileSender::fileDigest(path, *stop);
            postToMainThread(
                weak, [generation, result = std::move(result)](Operation& self) { self.digested(generation, result); });
        });
    }

    void digested(std::uint64_t generation, const Expected<SceneFileDigest, SceneFileTransferError>& result) {
        // A cancelled digest's late result is not this send's any more.
        if (phase != Phase::digesting || generation != digestGeneration) return;
        if (!result) return finish(Unexpected(result.error()));
        if (cancelled) return finish(Unexpected(SceneFileTransferError{SceneFileTransferError::Cancelled{}}));
        fileDigest = *result;

        // The digest used a handle of its own, already closed, so this one starts at the first
        // byte. Opening it before connecting means an unreadable file is reported without
        // contacting the phone.
        auto handle = SceneFileReadHandle::open(fileURL);
        if (!handle) return finish(Unexpected(SceneFileTransferError{handle.error()}));
        file = std::make_shared<SceneFileReadHandle>(std::move(*handle));

        phase = Phase::connecting;
        routeIndex = 0;
        tryNextRoute();
    }

    // Starts the next route and is called again by each one that fails. With two failing routes,
    // the third call finds routeIndex at 2 and finishes as unreachable; an empty list does so on
    // the first call.
    void tryNextRoute() {
        if (cancelled) return finish(Unexpected(SceneFileTransferError{SceneFileTransferError::Cancelled{}}));
        if (routeIndex >= routes.size())
            return finish(Unexpected(SceneFileTransferError{SceneFileError::unreachable()}));
        const SceneFileRoute route = routes[routeIndex++];
        connect(route, weakly([](Operation& self, std::optional<Connected> connected) {
                    // On success the Connected value holds its own share of the socket, so this
                    // reset doesn't drop it.
                    self.connecting.reset();
                    if (!connected) return self.tryNextRoute();
                    self.transfer(std::move(*connected));
                }));
    }

    // A route proves itself by a connection that is ready in time and a challenge that arrives in time. A failed
    // route leaves nothing open behind it.
    void connect(const SceneFileRoute& route, ConnectCompletion done) {
        if (const auto* hostPort = std::get_if<LANHostPortEndpoint>(&route.endpoint)) {
            // The host comes from the endpoint but the port from the route; the endpoint's own
            // port plays no part.
            return connectToListener(hostPort->host, route.port, std::move(done));
        }
        // A service is reached at its own port only to learn the address it resolves to.
        auto probe = makeSocket(route.endpoint);
        probe->start(weakly([port = route.port, done](Operation& self, Expected<void, SceneFileError> started) {
            // Taking the probe out of the member keeps it alive in this block and leaves the
            // member free for the socket that connectToListener makes. The remote address is read
            // before the probe is closed. If the service answers at port 5000 and route.port is
            // 6000, the second connection goes to the same host at 6000.
            const auto probe = std::move(self.connecting);
            const auto remote = started ? probe->remoteEndpoint() : std::nullopt;
            probe->close();
            if (!remote) return done(std::nullopt);
            self.connectToListener(remote->host, port, done);
        }));
    }

    void connectToListener(const std::string& host, std::uint16_t port, ConnectCompletion done) {
        // No listener can be reached at port 0, so the route fails at once. This calls done
        // directly, and the next route then starts from inside this call.
        if (port == 0) return done(std::nullopt);
        auto socket = makeSocket(LANHostPortEndpoint{host, port});
        // The callbacks reach the socket through the connecting member instead of capturing it, so
        // they don't own the socket they are given to. The weakly guard makes that valid, because
        // releaseResources marks the send finished before it clears the member.
        socket->start(weakly([done](Operation& self, Expected<void, SceneFileError> started) {
            if (!started) {
                self.connecting->close();
                return done(std::nullopt);
            }
            self.connecting->readMessage<SceneFileChannel::Challenge>(
                challengeLimit, self.weakly([done](Operation& self,
                                                   Expected<SceneFileChannel::Challenge, SceneFileTransferError> read) {
                    if (!read) {
                        self.connecting->close();
                        return done(std::nullopt);
                    }
                    done(Connected{self.connecting, std::move(*read)});
                }));
        }));
    }

    // Each new socket, probe or listener, is stored in connecting, which is how cancel and
    // releaseResources find the one in use.
    std::shared_ptr<SceneFileSocket> makeSocket(LANEndpoint endpoint) {
        connecting = std::make_shared<SceneFileSocket>(std::move(endpoint), scheduler);
        connecting->setTimeout(SceneFileSender::connectTimeout);
        connecting->setFailsWhenWaiting(true);
        return connecting;
    }

    void transfer(Connected connected) {
        phase = Phase::transferring;
        socket = std::move(connected.socket);
        // The short-lived connecting settings end here: the same socket goes on with the timeout
        // for the transfer.
        socket->setTimeout(SceneFileSender::transferTimeout);
        conversation = SceneFileSender::transfer(
            SceneFileTransfer::Inputs{
                .socket = socket,
                .challenge = std::move(connected.challenge),
                .file = file,
                .digest = fileDigest,
                .sceneID = sceneID,
                .receiverID = receiverID,
                .identity = identity,
                .kind = kind,
                .callbacks = callbacks,
                .isCancelled =
                    [weak = weak_from_this()] {
                        const auto self = weak.lock();
                        return !self || self->cancelled;
                    },
            },
            weakly([](Operation& self, Expected<void, SceneFileTransferError> result) {
                self.finish(std::move(result));
            }));
    }

    // Records the wish and interrupts whatever the current phase is waiting for. Only the
    // digesting phase finishes right here; in the others the step that is pending brings the send
    // to its end. A second call, or one after the finish, changes nothing.
    void cancel() {
        if (phase == Phase::finished || cancelled) return;
        cancelled = true;
        switch (phase) {
            case Phase::checking:
                // Nothing is open yet; the posted run sees the flag and finishes.
                return;
            case Phase::digesting:
                // A digest started as generation 1 no longer matches the counter, now 2, so its
                // late result is discarded.
                ++digestGeneration;
                return finish(Unexpected(SceneFileTransferError{SceneFileTransferError::Cancelled{}}));
            case Phase::connecting:
                // When the attempt reports back without a connection, tryNextRoute sees the flag
                // and finishes as cancelled instead of trying another route.
                if (connecting) connecting->close();
                return;
            case Phase::transferring:
                // The conversation learns through isCancelled that this close was asked for, and
                // its completion ends the send.
                socket->close();
                return;
            case Phase::finished:
                return;
        }
    }

    // Closes everything that was opened. The completion follows from the event loop.
    void finish(Expected<void, SceneFileTransferError> result) {
        if (phase == Phase::finished) return;
        releaseResources();
        postToMainThread(weak_from_this(), [result = std::move(result)](Operation& self) {
            // Moved to a local so that the callback stays alive while it runs, even if it destroys
            // the task.
            auto done = std::move(self.completion);
            if (done) done(result);
        });
    }

    // Ends the send without a report, for a task that is being destroyed.
    void abandon() {
        if (phase == Phase::finished) return;
        completion = nullptr;
        releaseResources();
    }

    void releaseResources() {
        // Set first, so that callbacks set off by the closing below are dropped by weakly. Each
        // resource is tested because a send can end in any phase, before some of them exist.
        phase = Phase::finished;
        if (digestStop) digestStop->store(true);
        // The conversation is told to stop before its socket is closed under it.
        if (conversation) conversation->abandon();
        conversation.reset();
        if (connecting) connecting->close();
        if (socket) socket->close();
        connecting.reset();
        socket.reset();
        file.reset();
    }

    const std::filesystem::path fileURL;
    const std::string sceneID;
    const std::string receiverID;
    const std::vector<SceneFileRoute> routes;
    const OperatorIdentity identity;
    const std::string kind;
    const SceneFileSendCallbacks callbacks;
    SceneFileSender::Completion completion;
    // Decided in send, reported by run.
    const bool kindAccepted;
    const std::shared_ptr<Scheduler> scheduler;

    Phase phase = Phase::checking;
    bool cancelled = false;
    // Shared with the worker thread, hence atomic and separately owned.
    std::shared_ptr<std::atomic<bool>> digestStop;
    std::uint64_t digestGeneration = 0;
    // Holds a real value only once digested has accepted a result.
    SceneFileDigest fileDigest;
    std::shared_ptr<SceneFileReadHandle> file;
    // Index of the next route to try, already past the one in progress.
    std::size_t routeIndex = 0;
    // The socket of the current attempt; after a challenge has arrived it moves to the socket
    // member below.
    std::shared_ptr<SceneFileSocket> connecting;
    std::shared_ptr<SceneFileSocket> socket;
    std::shared_ptr<SceneFileTransfer> conversation;
};

SceneFileSendTask::~SceneFileSendTask() {
    operation_->abandon();
}

void SceneFileSendTask::cancel() {
    operation_->cancel();
}

// A null scheduler is replaced by one for the main thread, so each send has one to give its
// sockets.
SceneFileSender::SceneFileSender(SceneFileChannel::KindRegistry kinds, std::shared_ptr<Scheduler> scheduler)
    : kinds_(std::move(kinds)),
      scheduler_(scheduler ? std::move(scheduler) : std::make_shared<MainThreadScheduler>()) {}

std::unique_ptr<SceneFileSendTask> SceneFileSender::send(std::filesystem::path fileURL, std::string sceneID,
                                                         std::string receiverID, std::vector<SceneFileRoute> routes,
                                                         const OperatorIdentity& identity, std::string kind,
                                                         SceneFileSendCallbacks callbacks,
                                                         Completion completion) const {
    const bool kindAccepted = kinds_.contains(kind);
    auto operation = std::make_shared<SceneFileSendTask::Operation>(
        std::move(fileURL), std::move(sceneID), std::move(receiverID), std::move(routes), identity, std::move(kind),
        std::move(callbacks), std::move(completion), kindAccepted, scheduler_);
    // Even a refused kind is reported only from the event loop, so the caller holds the task
    // before the completion can run. The weak pointer leaves the task as the sole owner.
    postToMainThread(std::weak_ptr(operation), [](SceneFileSendTask::Operation& operation) { operation.run(); });
    return std::unique_ptr<SceneFileSendTask>(new SceneFileSendTask(std::move(operation)));
}

// Hashes exactly the length measured at the start and fails if the file turns out shorter or
// longer, so size and digest describe the same bytes. It runs on a pool thread and uses only its
// arguments.
Expected<SceneFileDigest, SceneFileTransferError> SceneFileSender::fileDigest(const std::filesystem::path& fileURL,
                                                                              const std::atomic<bool>& cancelled) {
    auto handle = SceneFileReadHandle::open(fileURL);
    if (!handle) return Unexpected(SceneFileTransferError{handle.error()});
    auto size = handle->size();
    if (!size) return Unexpected(SceneFileTransferError{size.error()});
    if (*size <= 0) return Unexpected(SceneFileTransferError{SceneFileError::invalidHeader()});
    // A file of exactly 524,288,000 bytes still passes.
    if (*size > SceneFileChannel::maxSceneBytes) return Unexpected(SceneFileTransferError{SceneFileError::tooLarge()});

    const std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
    // Only an OpenSSL without its default provider fails here, and then nothing can be hashed at all.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) std::abort();

    const auto lengthChanged =
        Unexpected(SceneFileTransferError{SceneFileFileError{SceneFileFileError::Kind::lengthChanged}});
    Bytes chunk(SceneFileChannel::chunkBytes);
    std::int64_t hashed = 0;
    while (hashed < *size) {
        // Checked before each chunk, so a cancelled digest reads at most one more.
        if (cancelled.load()) return Unexpected(SceneFileTransferError{SceneFileTransferError::Cancelled{}});
        // A file of 600,000 bytes is read as 262,144, 262,144 and 75,712. The last chunk stops at
        // the measured size, so bytes added since then are left for the check after the loop.
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(*size - hashed, static_cast<std::int64_t>(SceneFileChannel::chunkBytes)));
        auto filled = handle->readInto(std::span(chunk).first(wanted));
        if (!filled) return Unexpected(SceneFileTransferError{filled.error()});
        // readInto falls short only at the end of the file, so the file has shrunk since it was
        // measured.
        if (*filled != wanted) return lengthChanged;
        if (EVP_DigestUpdate(context.get(), chunk.data(), wanted) != 1) std::abort();
        hashed += static_cast<std::int64_t>(wanted);
    }
    // One byte past the measured size is enough to show that the file has grown.
    auto beyond = handle->readInto(std::span(chunk).first(1));
    if (!beyond) return Unexpected(SceneFileTransferError{beyond.error()});
    if (*beyond != 0) return lengthChanged;

    // Sized for the largest digest OpenSSL makes, then cut to the 32 bytes of SHA-256.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) std::abort();
    digest.resize(length);
    return SceneFileDigest{*size, std::move(digest)};
}

std::shared_ptr<SceneFileTransfer> SceneFileSender::transfer(SceneFileTransfer::Inputs inputs,
                                                             SceneFileTransfer::Completion done) {
    return SceneFileTransfer::start(std::move(inputs), std::move(done));
}

}  // namespace vesk
