#include "VideoMonitor/RemoteStreamSessionMachine.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using StreamEffect = RemoteStreamSessionEffect;

StreamEffect streamSessionEffect(StreamEffect::Kind kind, double delaySeconds = 0, std::uint64_t generation = 0) {
    return StreamEffect{kind, delaySeconds, generation};
}

// A reason made only of blanks would show the operator an empty error line.
std::optional<std::string> streamSessionShownReason(const std::optional<std::string>& reason) {
    if (!reason) return std::nullopt;
    const bool blank = std::all_of(reason->begin(), reason->end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    if (blank) return std::nullopt;
    return reason;
}

}  // namespace

double RemoteStreamSessionMachine::retryDelay(int attemptCount) {
    const int exponent = std::min(std::max(attemptCount - 1, 0), 4);
    return std::min(firstAttemptDelay * std::pow(2.0, exponent), 2.0);
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::setTargetID(std::optional<std::string> targetID) {
    if (targetID == targetID_) return {};
    RemoteStreamSessionEffects effects = stop();
    targetID_ = std::move(targetID);
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::start(double now) {
    if (streamRequested_ || !targetID_) return {};
    RemoteStreamSessionEffects effects;
    replaceDecoder(effects);
    streamRequested_ = true;
    streamCommandSent_ = true;
    receiverConnected_ = false;
    connectionAttemptCount_ = 0;
    automaticRestarts_ = 0;
    ++connectionScheduleGeneration_;
    streamStartedAt_ = now;
    stoppedReason_.reset();
    state_ = RemoteStreamSessionState::starting();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::requestStart));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::scheduleConnectionAttempt, firstAttemptDelay,
                                          connectionScheduleGeneration_));
    armFrameDeadline(now, effects);
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::stop() {
    RemoteStreamSessionEffects effects;
    replaceDecoder(effects);
    effects.push_back(streamSessionEffect(StreamEffect::Kind::cancelFrameDeadline));
    if (streamCommandSent_) effects.push_back(streamSessionEffect(StreamEffect::Kind::requestStop));
    streamRequested_ = false;
    streamCommandSent_ = false;
    receiverConnected_ = false;
    connectionAttemptCount_ = 0;
    ++connectionScheduleGeneration_;
    streamStartedAt_.reset();
    lastFrameAt_.reset();
    stoppedReason_.reset();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::clearPicture));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::disconnectReceiver));
    state_ = RemoteStreamSessionState::stopped();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::connectionAttemptDue(std::uint64_t generation) {
    if (!streamRequested_ || generation != connectionScheduleGeneration_ || receiverConnected_) return {};
    ++connectionAttemptCount_;
    return {streamSessionEffect(StreamEffect::Kind::connectReceiver)};
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::connectionRefused(double now) {
    // The owner may have stopped the stream from inside connectReceiver.
    if (!streamRequested_) return {};
    RemoteStreamSessionEffects effects;
    if (withinConnectionWindow(now)) {
        scheduleRetry(effects);
    } else {
        fail(unavailableText, effects);
    }
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::receiverDidConnect(double now) {
    if (!streamRequested_) return {};
    RemoteStreamSessionEffects effects;
    receiverConnected_ = true;
    streamStartedAt_ = now;
    state_ = RemoteStreamSessionState::noFramesYet();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
    armFrameDeadline(now, effects);
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::receiverDidDisconnect(const std::optional<std::string>& reason,
                                                                             double now) {
    if (!streamRequested_) return {};
    RemoteStreamSessionEffects effects;
    const std::optional<std::string> shownReason = streamSessionShownReason(reason);
    if (receiverConnected_) {
        if (automaticRestarts_ < automaticRestartLimit) {
            restartAutomatically(now, effects);
        } else if (shownReason) {
            fail(*shownReason, effects);
        } else {
            effects = stop();
        }
    } else if (withinConnectionWindow(now)) {
        scheduleRetry(effects);
    } else {
        fail(shownReason.value_or(unavailableText), effects);
    }
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::frameDecoded(std::uint64_t generation, double now) {
    if (!streamRequested_ || generation != streamGeneration_) return {};
    RemoteStreamSessionEffects effects;
    if (lastFrameAt_ && std::max(now - *lastFrameAt_, 0.0) >= continuityGap) ++frameContinuityGeneration_;
    lastFrameAt_ = now;
    effects.push_back(streamSessionEffect(StreamEffect::Kind::showPicture));
    if (automaticRestarts_ > 0 && streamStartedAt_ && now - *streamStartedAt_ >= restartCountResetAfter) {
        automaticRestarts_ = 0;
    }
    if (state_.kind != RemoteStreamSessionState::Kind::streaming) {
        state_ = RemoteStreamSessionState::streaming();
        effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
    }
    armFrameDeadline(now, effects);
    return effects;
}

RemoteStreamSessionEffects RemoteStreamSessionMachine::frameDeadlineDue(double now) {
    if (!streamRequested_) return {};
    RemoteStreamSessionEffects effects;
    switch (state_.kind) {
    case RemoteStreamSessionState::Kind::starting:
        if (streamStartedAt_ && now - *streamStartedAt_ < startingFrameDeadline) return {};
        if (streamCommandSent_) effects.push_back(streamSessionEffect(StreamEffect::Kind::requestStop));
        effects.push_back(streamSessionEffect(StreamEffect::Kind::disconnectReceiver));
        streamRequested_ = false;
        streamCommandSent_ = false;
        state_ = RemoteStreamSessionState::failed(couldNotConnectText);
        effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
        break;
    case RemoteStreamSessionState::Kind::noFramesYet:
    case RemoteStreamSessionState::Kind::streaming:
    case RemoteStreamSessionState::Kind::stalled:
        if (!lastFrameAt_ || now - *lastFrameAt_ >= stallThreshold) {
            state_ = RemoteStreamSessionState::stalled();
            effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
        }
        break;
    case RemoteStreamSessionState::Kind::stopped:
    case RemoteStreamSessionState::Kind::failed:
        break;
    }
    return effects;
}

bool RemoteStreamSessionMachine::isFrameLive(const std::optional<std::string>& targetID,
                                             std::uint64_t streamGeneration, std::uint64_t continuityGeneration,
                                             double now) const {
    return targetID && targetID == targetID_ && streamRequested_ && streamGeneration == streamGeneration_ &&
           continuityGeneration == frameContinuityGeneration_ &&
           state_.kind == RemoteStreamSessionState::Kind::streaming && lastFrameAt_ &&
           std::max(now - *lastFrameAt_, 0.0) < livePictureAge;
}

std::optional<double> RemoteStreamSessionMachine::secondsSinceLastFrame(double now) const {
    if (!lastFrameAt_) return std::nullopt;
    return std::max(now - *lastFrameAt_, 0.0);
}

void RemoteStreamSessionMachine::replaceDecoder(RemoteStreamSessionEffects& effects) {
    ++streamGeneration_;
    effects.push_back(streamSessionEffect(StreamEffect::Kind::replaceDecoder, 0, streamGeneration_));
}

void RemoteStreamSessionMachine::fail(std::string reason, RemoteStreamSessionEffects& effects) {
    effects.push_back(streamSessionEffect(StreamEffect::Kind::cancelFrameDeadline));
    if (streamCommandSent_) effects.push_back(streamSessionEffect(StreamEffect::Kind::requestStop));
    streamRequested_ = false;
    streamCommandSent_ = false;
    receiverConnected_ = false;
    ++connectionScheduleGeneration_;
    streamStartedAt_.reset();
    lastFrameAt_.reset();
    stoppedReason_ = reason;
    effects.push_back(streamSessionEffect(StreamEffect::Kind::clearPicture));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::disconnectReceiver));
    state_ = RemoteStreamSessionState::failed(std::move(reason));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
}

void RemoteStreamSessionMachine::restartAutomatically(double now, RemoteStreamSessionEffects& effects) {
    // The phone is asked again without a stop first; the stream stays wanted.
    ++automaticRestarts_;
    replaceDecoder(effects);
    effects.push_back(streamSessionEffect(StreamEffect::Kind::cancelFrameDeadline));
    receiverConnected_ = false;
    connectionAttemptCount_ = 0;
    ++connectionScheduleGeneration_;
    streamStartedAt_ = now;
    lastFrameAt_.reset();
    stoppedReason_.reset();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::clearPicture));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::disconnectReceiver));
    state_ = RemoteStreamSessionState::starting();
    effects.push_back(streamSessionEffect(StreamEffect::Kind::publish));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::requestStart));
    effects.push_back(streamSessionEffect(StreamEffect::Kind::scheduleConnectionAttempt,
                                          firstAttemptDelayAfterRestart, connectionScheduleGeneration_));
    armFrameDeadline(now, effects);
}

void RemoteStreamSessionMachine::scheduleRetry(RemoteStreamSessionEffects& effects) {
    effects.push_back(streamSessionEffect(StreamEffect::Kind::scheduleConnectionAttempt,
                                          retryDelay(connectionAttemptCount_), connectionScheduleGeneration_));
}

void RemoteStreamSessionMachine::armFrameDeadline(double now, RemoteStreamSessionEffects& effects) const {
    const double reference = lastFrameAt_.value_or(streamStartedAt_.value_or(now));
    const double deadline =
        state_.kind == RemoteStreamSessionState::Kind::starting ? startingFrameDeadline : frameDeadline;
    effects.push_back(
        streamSessionEffect(StreamEffect::Kind::armFrameDeadline, std::max(deadline - (now - reference), 0.0)));
}

bool RemoteStreamSessionMachine::withinConnectionWindow(double now) const {
    return streamStartedAt_ && now - *streamStartedAt_ < connectionWindow;
}

}  // namespace vesk
