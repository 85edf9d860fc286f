#pragma once

#include "ControllerCore/Nearby/LANEndpoint.hpp"
#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileTransfer.hpp"
#include "ControllerCore/SceneTransfer/SceneFileTransferError.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/Scheduler.hpp"
#include "OperatorTrust/OperatorIdentity.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// One way to a phone's scene-transfer listener: where the phone is (an address, or a discovered service whose
// connection tells the address) and the port its listener advertises. Only the endpoint's host counts.
struct SceneFileRoute {
    LANEndpoint endpoint;
    std::uint16_t port = 0;

    friend bool operator==(const SceneFileRoute&, const SceneFileRoute&) = default;
};

// A send under way. Cancelling ends it with Cancelled at its next check point, or closes the connection in use
// (a transfer then ends with connectionClosed). Destroying the task stops the send without a completion.
class SceneFileSendTask {
public:
    ~SceneFileSendTask();
    SceneFileSendTask(const SceneFileSendTask&) = delete;
    SceneFileSendTask& operator=(const SceneFileSendTask&) = delete;

    void cancel();

private:
    friend class SceneFileSender;
    struct Operation;
    explicit SceneFileSendTask(std::shared_ptr<Operation> operation) : operation_(std::move(operation)) {}
    std::shared_ptr<Operation> operation_;
};

// Sends one scene file to one phone: checks the kind, measures and hashes the file on a worker thread, connects
// over the first route whose phone answers with a challenge, and holds the conversation there. It makes no
// second attempt by itself. Used on the Qt main thread.
class SceneFileSender {
public:
    using Completion = std::function<void(Expected<void, SceneFileTransferError>)>;

    // Seconds a route has to connect and to send its challenge, and then a phone has for each reply and write.
    static constexpr double connectTimeout = 6.0;
    static constexpr double transferTimeout = 30.0;

    // Without a scheduler, time-outs run on the Qt main thread.
    explicit SceneFileSender(SceneFileChannel::KindRegistry kinds = SceneFileChannel::KindRegistry::standard(),
                             std::shared_ptr<Scheduler> scheduler = nullptr);

    const SceneFileChannel::KindRegistry& kinds() const { return kinds_; }

    // Routes are tried in order. The completion is called once, from the event loop, unless the task is destroyed
    // first.
    std::unique_ptr<SceneFileSendTask> send(std::filesystem::path fileURL, std::string sceneID, std::string receiverID,
                                            std::vector<SceneFileRoute> routes, const OperatorIdentity& identity,
                                            std::string kind, SceneFileSendCallbacks callbacks,
                                            Completion completion) const;

    // The file's length and SHA-256 digest, read in chunks. Exactly the measured length is hashed: a file that is
    // shorter or longer by the end fails with lengthChanged. Stops with Cancelled once cancelled is set. Runs on
    // any thread.
    static Expected<SceneFileDigest, SceneFileTransferError> fileDigest(const std::filesystem::path& fileURL,
                                                                        const std::atomic<bool>& cancelled);

    // The conversation on a connected socket.
    static std::shared_ptr<SceneFileTransfer> transfer(SceneFileTransfer::Inputs inputs,
                                                       SceneFileTransfer::Completion done);

private:
    SceneFileChannel::KindRegistry kinds_;
    std::shared_ptr<Scheduler> scheduler_;
};

}  // namespace vesk
