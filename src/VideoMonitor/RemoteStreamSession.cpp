#include "VideoMonitor/RemoteStreamSession.hpp"

#include "ControllerCore/MainThread.hpp"

#include <QCoreApplication>

namespace vesk {

namespace {

// A picture is a block of a megabyte or more in a mapping of its own, and
// freeing it unmaps it, which waits for the address space while the decoder
// threads fault in new pictures: at their lower priority, on a busy machine,
// that held the main thread for tens of milliseconds whenever it dropped the
// picture replaced. Whoever lets go of it last, the session or the view that
// painted it, it is freed on the decode pool instead.
RemoteStreamSession::Picture pictureFreedOnPool(QImage picture) {
    auto held = std::make_shared<QImage>(std::move(picture));
    const QImage* shown = held.get();
    return {shown, [held = std::move(held)](const QImage*) mutable {
                VideoDecodePool::shared()->post([held = std::move(held)]() mutable { held.reset(); });
            }};
}

}  // namespace

std::shared_ptr<RemoteStreamSession> RemoteStreamSession::make(std::shared_ptr<RemoteStreamSessionLink> link,
                                                               std::shared_ptr<ControllerClock> clock,
                                                               std::shared_ptr<Scheduler> scheduler,
                                                               DecoderFactory decoderFactory) {
    auto session = std::make_shared<RemoteStreamSession>(MadeByMake(), std::move(link), std::move(clock),
                                                         std::move(scheduler), std::move(decoderFactory));
    session->installDecoder(session->machine_.streamGeneration());
    return session;
}

RemoteStreamSession::RemoteStreamSession(MadeByMake, std::shared_ptr<RemoteStreamSessionLink> link,
                                         std::shared_ptr<ControllerClock> clock, std::shared_ptr<Scheduler> scheduler,
                                         DecoderFactory decoderFactory)
    : link_(std::move(link)),
      clock_(std::move(clock)),
      scheduler_(std::move(scheduler)),
      decoderFactory_(std::move(decoderFactory)),
      decoder_(decoderFactory_()) {}

RemoteStreamSession::~RemoteStreamSession() {
    if (frameDeadlineTask_) frameDeadlineTask_->cancel();
}

void RemoteStreamSession::setTargetID(std::optional<std::string> targetID) {
    perform(machine_.setTargetID(std::move(targetID)));
}

void RemoteStreamSession::start() {
    perform(machine_.start(nowSeconds()));
}

void RemoteStreamSession::stop() {
    perform(machine_.stop());
}

void RemoteStreamSession::receiverDidConnect() {
    perform(machine_.receiverDidConnect(nowSeconds()));
}

void RemoteStreamSession::receiverDidDisconnect(std::optional<std::string> reason) {
    perform(machine_.receiverDidDisconnect(reason, nowSeconds()));
}

void RemoteStreamSession::handlePacket(const VideoPacket& packet) {
    if (!machine_.acceptsPackets()) return;
    if (const auto* config = packet.configPacket()) {
        decoder_->configure(*config);
    } else if (const auto* frame = packet.framePacket()) {
        decoder_->decode(*frame);
    }
}

void RemoteStreamSession::frameDecoded(QImage picture, std::uint64_t generation) {
    const RemoteStreamSessionEffects effects = machine_.frameDecoded(generation, nowSeconds());
    if (effects.empty()) return;
    perform(effects, pictureFreedOnPool(std::move(picture)));
}

void RemoteStreamSession::setPictureBounds(QSize bounds) {
    if (bounds == pictureBounds_) return;
    pictureBounds_ = bounds;
    decoder_->setPictureBounds(bounds);
}

void RemoteStreamSession::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    decoder_->setShown(shown);
}

bool RemoteStreamSession::isFrameLive(const std::optional<std::string>& targetID, std::uint64_t streamGeneration,
                                      std::uint64_t continuityGeneration) const {
    return machine_.isFrameLive(targetID, streamGeneration, continuityGeneration, nowSeconds());
}

std::optional<double> RemoteStreamSession::secondsSinceLastFrame() const {
    return machine_.secondsSinceLastFrame(nowSeconds());
}

void RemoteStreamSession::perform(const RemoteStreamSessionEffects& effects, const Picture& picture) {
    using Kind = RemoteStreamSessionEffect::Kind;
    // Hooks may call back into the session; keep it alive until the list is done.
    const auto keepAlive = shared_from_this();
    for (const RemoteStreamSessionEffect& effect : effects) {
        switch (effect.kind) {
            case Kind::replaceDecoder:
                decoder_->reset();
                decoder_ = decoderFactory_();
                installDecoder(effect.generation);
                break;
            case Kind::requestStart:
                link_->requestStart();
                break;
            case Kind::requestStop:
                link_->requestStop();
                break;
            case Kind::connectReceiver:
                if (!link_->connectReceiver()) perform(machine_.connectionRefused(nowSeconds()));
                break;
            case Kind::disconnectReceiver:
                link_->disconnectReceiver();
                break;
            case Kind::scheduleConnectionAttempt: {
                std::weak_ptr<RemoteStreamSession> weakSelf = weak_from_this();
                const std::uint64_t generation = effect.generation;
                // Stale attempts are cut off by their generation, so the handle is not kept.
                (void)scheduler_->schedule(effect.delaySeconds, [weakSelf, generation] {
                    if (auto self = weakSelf.lock()) self->connectionAttemptDue(generation);
                });
                break;
            }
            case Kind::armFrameDeadline: {
                if (frameDeadlineTask_) frameDeadlineTask_->cancel();
                std::weak_ptr<RemoteStreamSession> weakSelf = weak_from_this();
                frameDeadlineTask_ = scheduler_->schedule(effect.delaySeconds, [weakSelf] {
                    if (auto self = weakSelf.lock()) self->frameDeadlineDue();
                });
                break;
            }
            case Kind::cancelFrameDeadline:
                if (frameDeadlineTask_) frameDeadlineTask_->cancel();
                frameDeadlineTask_.reset();
                break;
            case Kind::showPicture:
                latestFrame_.set(picture);
                break;
            case Kind::clearPicture:
                latestFrame_.set(nullptr);
                break;
            case Kind::publish:
                // The reason first, so a state observer reads the reason that goes with it.
                stoppedReason_.set(machine_.stoppedReason());
                state_.set(machine_.state());
                break;
        }
    }
}

void RemoteStreamSession::installDecoder(std::uint64_t generation) {
    if (!pictureBounds_.isEmpty()) decoder_->setPictureBounds(pictureBounds_);
    decoder_->setShown(shown_);
    const std::weak_ptr<RemoteStreamSession> weakSelf = weak_from_this();
    const std::weak_ptr<VideoFrameSlot> weakSlot = decoder_->displaySlot();
    // Runs on the decoder's thread, which must never wait for the main thread,
    // and only when a picture lands in the empty slot: one wake-up at a time is
    // on its way, and it takes the newest picture. A busy main thread holds
    // one picture waiting, never a queue of them.
    decoder_->displaySlot()->setOnFrameWaiting([weakSelf, weakSlot, generation] {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        postQueued(application, [weakSelf, weakSlot, generation] {
            const auto self = weakSelf.lock();
            const auto slot = weakSlot.lock();
            if (!self || !slot) return;
            if (auto picture = slot->take()) self->frameDecoded(std::move(*picture), generation);
        });
    });
}

void RemoteStreamSession::connectionAttemptDue(std::uint64_t generation) {
    perform(machine_.connectionAttemptDue(generation));
}

void RemoteStreamSession::frameDeadlineDue() {
    perform(machine_.frameDeadlineDue(nowSeconds()));
}

}  // namespace vesk
