/*
 * Carries the sending side of a scene transfer over a connected socket whose challenge has been
 * read. A ready challenge leads to a signed header, the phone's reply, the file in chunks and a
 * done byte; then the phone's replies are followed until it has opened the scene or refused. Each
 * step starts the next from its socket completion, so one socket operation runs at a time. The
 * steps share finished_ and done_: whatever ends the transfer sets the one and uses up the other,
 * so an outcome is reported at most once.
 */
#include "ControllerCore/SceneTransfer/SceneFileTransfer.hpp"

#include "ControllerCore/MainThread.hpp"
#include "Foundation/Uuid.hpp"

#include <algorithm>

namespace vesk {
namespace {

using SceneFileChannel::Reply;

// Replies read before the upload are short; the ones after it may carry the phone's longer sentences.
constexpr std::size_t earlyReplyLimit = 1'024;
constexpr std::size_t lateReplyLimit = SceneFileChannel::maxMessageBytes;

// Runs the step of a live conversation: one that was abandoned or has finished takes no more steps.
template <typename Step>
auto step(const std::shared_ptr<SceneFileTransfer>& transfer, Step step) {
    // The transfer is held weakly, so whoever called start() must keep the pointer; once it is
    // dropped, the next completion does nothing and no outcome is reported. An abandoned transfer
    // may still be alive, which is why the steps test finished_ themselves.
    return [weak = std::weak_ptr<SceneFileTransfer>(transfer), step = std::move(step)](auto result) {
        if (auto self = weak.lock()) step(*self, std::move(result));
    };
}

}  // namespace

std::shared_ptr<SceneFileTransfer> SceneFileTransfer::start(Inputs inputs, Completion done) {
    std::shared_ptr<SceneFileTransfer> transfer(new SceneFileTransfer(std::move(inputs), std::move(done)));
    // Posted, so start() has returned the transfer before an early failure can reach its
    // completion.
    postToMainThread(std::weak_ptr(transfer), [](SceneFileTransfer& self) { self.begin(); });
    return transfer;
}

void SceneFileTransfer::abandon() {
    // The socket is left open here; an operation under way on it still completes, into a step that
    // sees finished_ and stops.
    finished_ = true;
    done_ = nullptr;
}

void SceneFileTransfer::begin() {
    if (finished_) return;
    const auto& challenge = in_.challenge;
    // A busy phone sends a further message that says why. A ready one must supply a nonce of
    // exactly nonceBytes, which goes into the header before it is signed.
    if (challenge.state == "busy") return answerBusyPhone();
    if (challenge.state != "ready" || !challenge.nonce || challenge.nonce->size() != SceneFileChannel::nonceBytes) {
        return fail({SceneFileError::invalidHeader()});
    }
    offer();
}

void SceneFileTransfer::answerBusyPhone() {
    in_.socket->readMessage<Reply>(
        earlyReplyLimit,
        step(shared_from_this(), [](SceneFileTransfer& self, Expected<Reply, SceneFileTransferError> reply) {
            if (self.finished_) return;
            if (!reply) return self.fail(reply.error());
            self.refuse(SceneFileError::forReply(reply->reason, reply->message, SceneFileError::busy().description()));
        }));
}

void SceneFileTransfer::offer() {
    SceneFileChannel::Header header{
        .transferID = Uuid::random(),
        .receiverID = in_.receiverID,
        .sceneID = in_.sceneID,
        .kind = in_.kind,
        .byteLength = in_.digest.byteLength,
        .sha256 = in_.digest.sha256,
        .senderPublicKey = in_.identity.publicKeyX963(),
        .nonce = *in_.challenge.nonce,
        .signature = {},
    };
    // The signing input is taken once the other fields are filled in, so a new header field has to
    // be set above this line.
    auto signature = in_.identity.sign(header.signingInput());
    if (!signature) return fail({signature.error()});
    header.signature = std::move(*signature);

    in_.socket->writeMessage(
        header, step(shared_from_this(), [](SceneFileTransfer& self, Expected<void, SceneFileTransferError> written) {
            if (self.finished_) return;
            if (!written) return self.fail(written.error());
            self.in_.socket->readMessage<Reply>(
                earlyReplyLimit, step(self.shared_from_this(), [](SceneFileTransfer& self,
                                                                  Expected<Reply, SceneFileTransferError> reply) {
                    if (self.finished_) return;
                    if (!reply) return self.fail(reply.error());
                    if (reply->state != "ready") {
                        return self.refuse(SceneFileError::forReply(reply->reason, reply->message, refusedText));
                    }
                    self.uploadNextChunk();
                }));
        }));
}

void SceneFileTransfer::uploadNextChunk() {
    const std::int64_t byteLength = in_.digest.byteLength;
    // An empty file gets here with 0 >= 0 and goes straight to the done byte, without a chunk or a
    // progress call.
    if (sent_ >= byteLength) return endUpload();
    if (in_.isCancelled && in_.isCancelled()) return fail({SceneFileTransferError::Cancelled{}});

    // For 600,000 bytes the chunks are 262,144, 262,144 and 75,712. The next one is read only
    // after the last was written, so no more than one is queued at a time.
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(byteLength - sent_, static_cast<std::int64_t>(SceneFileChannel::chunkBytes)));
    auto chunk = in_.file->read(wanted);
    if (!chunk) return fail({chunk.error()});
    // The file is shorter than it was when it was measured and hashed: what would arrive could not match.
    if (chunk->size() != wanted) return fail({SceneFileFileError{SceneFileFileError::Kind::lengthChanged}});

    in_.socket->write(std::move(*chunk), step(shared_from_this(), [wanted](SceneFileTransfer& self,
                                                                           Expected<void, SceneFileError> written) {
                          if (self.finished_) return;
                          if (!written) return self.fail({written.error()});
                          self.sent_ += static_cast<std::int64_t>(wanted);
                          if (self.in_.callbacks.onProgress)
                              self.in_.callbacks.onProgress(self.sent_, self.in_.digest.byteLength);
                          // The progress callback may have abandoned the transfer.
                          if (self.finished_) return;
                          self.uploadNextChunk();
                      }));
}

void SceneFileTransfer::endUpload() {
    // A file that grew since it was hashed would reach the phone cut short yet intact by its digest.
    auto size = in_.file->size();
    if (!size) return fail({size.error()});
    if (*size != in_.digest.byteLength) return fail({SceneFileFileError{SceneFileFileError::Kind::lengthChanged}});

    in_.socket->write(Bytes{SceneFileChannel::doneByte},
                      step(shared_from_this(), [](SceneFileTransfer& self, Expected<void, SceneFileError> written) {
                          if (self.finished_) return;
                          if (!written) return self.fail({written.error()});
                          if (self.in_.callbacks.onProcessing) self.in_.callbacks.onProcessing();
                          if (self.finished_) return;
                          if (self.in_.isCancelled && self.in_.isCancelled()) {
                              return self.fail({SceneFileTransferError::Cancelled{}});
                          }
                          self.followPhone();
                      }));
}

void SceneFileTransfer::followPhone() {
    in_.socket->readMessage<Reply>(
        lateReplyLimit,
        step(shared_from_this(), [](SceneFileTransfer& self, Expected<Reply, SceneFileTransferError> reply) {
            if (self.finished_) return;
            if (!reply) return self.fail(reply.error());
            const auto& callbacks = self.in_.callbacks;
            // Opened counts as success even if a cancellation came in meanwhile; in the waiting
            // states the cancellation is tested before the next read.
            if (reply->state == "opened") return self.succeed();
            if (reply->state == "savingTake") {
                if (callbacks.onPhoneWait) callbacks.onPhoneWait({SceneFilePhoneWait::SavingTake{}});
            } else if (reply->state == "savingMaps") {
                if (callbacks.onPhoneWait) callbacks.onPhoneWait({SceneFilePhoneWait::SavingMaps{reply->progress}});
            } else if (reply->state == "processing") {
                if (callbacks.onProcessing) callbacks.onProcessing();
            } else {
                return self.refuse(SceneFileError::forReply(reply->reason, reply->message, notOpenedText));
            }
            if (self.finished_) return;
            if (self.in_.isCancelled && self.in_.isCancelled()) return self.fail({SceneFileTransferError::Cancelled{}});
            // Each reply gets a read of its own with a fresh time-out, so a phone that keeps
            // reporting may take longer than one time-out in all.
            self.followPhone();
        }));
}

void SceneFileTransfer::refuse(SceneFileError error) {
    // The done byte goes out before the refusal is reported, because the completion may lead the
    // owner to drop the connection. If the byte cannot be written, that error is reported in place
    // of the phone's reason.
    in_.socket->write(Bytes{SceneFileChannel::doneByte},
                      step(shared_from_this(),
                           [error = std::move(error)](SceneFileTransfer& self, Expected<void, SceneFileError> written) {
                               if (self.finished_) return;
                               self.fail({written ? error : written.error()});
                           }));
}

void SceneFileTransfer::fail(SceneFileTransferError error) {
    if (finished_) return;
    finished_ = true;
    // The transfer is marked finished and the completion moved out before the call, because the
    // completion may abandon or release this transfer while it runs.
    auto done = std::move(done_);
    if (done) done(Unexpected(std::move(error)));
}

void SceneFileTransfer::succeed() {
    if (finished_) return;
    finished_ = true;
    auto done = std::move(done_);
    if (done) done({});
}

}  // namespace vesk
