#pragma once

#include "ControllerCore/SceneTransfer/SceneFileChannel.hpp"
#include "ControllerCore/SceneTransfer/SceneFileReadHandle.hpp"
#include "ControllerCore/SceneTransfer/SceneFileSocket.hpp"
#include "ControllerCore/SceneTransfer/SceneFileTransferError.hpp"
#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/OperatorIdentity.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// A scene file's exact length and its SHA-256 digest.
struct SceneFileDigest {
    std::int64_t byteLength = 0;
    Bytes sha256;

    friend bool operator==(const SceneFileDigest&, const SceneFileDigest&) = default;
};

// What a send reports while it runs, on the Qt main thread, in the order of the events. Each may be empty.
struct SceneFileSendCallbacks {
    // After each uploaded chunk: the bytes sent so far and the file's length.
    std::function<void(std::int64_t sent, std::int64_t total)> onProgress;
    // When the upload has ended, and on each "processing" reply.
    std::function<void()> onProcessing;
    // On each "savingMaps" or "savingTake" reply.
    std::function<void(const SceneFilePhoneWait&)> onPhoneWait;
};

// The conversation with one phone on a connected socket, from its challenge to "opened" or a failure: answer a
// busy phone, offer the signed header, upload the file, then follow the phone's replies. After a refusing or
// failing reply the done byte is written before the send fails, so the phone knows nothing more comes.
class SceneFileTransfer : public std::enable_shared_from_this<SceneFileTransfer> {
public:
    using Completion = std::function<void(Expected<void, SceneFileTransferError>)>;

    struct Inputs {
        std::shared_ptr<SceneFileSocket> socket;
        SceneFileChannel::Challenge challenge;
        std::shared_ptr<SceneFileReadHandle> file;
        SceneFileDigest digest;
        std::string sceneID;
        std::string receiverID;
        OperatorIdentity identity;
        std::string kind;
        SceneFileSendCallbacks callbacks;
        // Asked before each chunk and between replies.
        std::function<bool()> isCancelled;
    };

    static constexpr std::string_view refusedText = "The phone refused the scene.";
    static constexpr std::string_view notOpenedText = "The phone could not open the scene.";

    // Begins from the event loop; the completion is called once unless the conversation is abandoned first.
    static std::shared_ptr<SceneFileTransfer> start(Inputs inputs, Completion done);

    // Ends the conversation without a completion; nothing of the inputs is touched afterwards.
    void abandon();

private:
    SceneFileTransfer(Inputs inputs, Completion done) : in_(std::move(inputs)), done_(std::move(done)) {}

    void begin();
    void answerBusyPhone();
    void offer();
    void uploadNextChunk();
    void endUpload();
    void followPhone();
    // Writes the done byte after a refusing or failing reply, then fails with the reply's error (or with the
    // write's, when the byte cannot be written).
    void refuse(SceneFileError error);
    void fail(SceneFileTransferError error);
    void succeed();

    Inputs in_;
    Completion done_;
    bool finished_ = false;
    std::int64_t sent_ = 0;
};

}  // namespace vesk
