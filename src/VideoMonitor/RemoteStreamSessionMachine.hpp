#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What one monitored phone's stream is doing, as the monitor tiles show it.
struct RemoteStreamSessionState {
    enum class Kind { failed, stopped, starting, noFramesYet, streaming, stalled };

    Kind kind = Kind::stopped;
    // Why the stream was abandoned; only for `failed`.
    std::string failureReason;

    static RemoteStreamSessionState failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    static RemoteStreamSessionState stopped() { return {Kind::stopped, {}}; }
    static RemoteStreamSessionState starting() { return {Kind::starting, {}}; }
    static RemoteStreamSessionState noFramesYet() { return {Kind::noFramesYet, {}}; }
    static RemoteStreamSessionState streaming() { return {Kind::streaming, {}}; }
    static RemoteStreamSessionState stalled() { return {Kind::stalled, {}}; }

    // A stream is wanted and not given up: every state but stopped and failed.
    bool isActive() const { return kind != Kind::stopped && kind != Kind::failed; }

    friend bool operator==(const RemoteStreamSessionState&, const RemoteStreamSessionState&) = default;
};

// One thing the session's owner must do, in the order the machine returns them.
struct RemoteStreamSessionEffect {
    enum class Kind {
        // Reset the current decoder and install a new one whose pictures carry `generation`.
        replaceDecoder,
        requestStart,
        requestStop,
        // Begin opening the video connection; report a refusal with connectionRefused.
        connectReceiver,
        disconnectReceiver,
        // Run connectionAttemptDue(`generation`) after `delaySeconds`.
        scheduleConnectionAttempt,
        // Drop any pending deadline check and run frameDeadlineDue after `delaySeconds`.
        armFrameDeadline,
        cancelFrameDeadline,
        // Show the picture just handed to frameDecoded.
        showPicture,
        clearPicture,
        // The machine's state or stopped reason may have changed: publish them.
        publish,
    };

    Kind kind;
    double delaySeconds = 0;
    std::uint64_t generation = 0;

    friend bool operator==(const RemoteStreamSessionEffect&, const RemoteStreamSessionEffect&) = default;
};

using RemoteStreamSessionEffects = std::vector<RemoteStreamSessionEffect>;

// The decisions of one phone's live video monitor: when the phone is asked to
// start and stop streaming, when the video connection is opened, retried,
// restarted or given up, and whether the picture is live, not there yet,
// frozen or failed. A plain value: time comes in as seconds on one monotonic
// clock, and everything that touches the phone, the connection, the decoder or
// a timer goes out as effects.
//
// Stale work is cut off by generations the effects carry: scheduled attempts by
// `connectionScheduleGeneration`, decoded pictures by `streamGeneration`. The
// owner cancels the deadline check when told, so at most one is pending.
class RemoteStreamSessionMachine {
public:
    static constexpr double firstAttemptDelay = 0.2;
    static constexpr double firstAttemptDelayAfterRestart = 0.5;
    static constexpr double connectionWindow = 15;
    static constexpr double startingFrameDeadline = 15;
    static constexpr double frameDeadline = 3;
    static constexpr double stallThreshold = 3;
    static constexpr double continuityGap = 3;
    static constexpr double livePictureAge = 3;
    // Restarts are made while fewer than this many were made in a row.
    static constexpr int automaticRestartLimit = 3;
    static constexpr double restartCountResetAfter = 10;

    static constexpr const char* unavailableText = "The selected VeskPlayer video channel is unavailable.";
    static constexpr const char* couldNotConnectText =
        "Could not connect to the VeskPlayer video channel. Stop and try again.";

    // 0.2 s doubling after each attempt, held at 2 s from the sixth on.
    static double retryDelay(int attemptCount);

    RemoteStreamSessionEffects setTargetID(std::optional<std::string> targetID);
    RemoteStreamSessionEffects start(double now);
    RemoteStreamSessionEffects stop();
    RemoteStreamSessionEffects connectionAttemptDue(std::uint64_t generation);
    // connectReceiver could not begin.
    RemoteStreamSessionEffects connectionRefused(double now);
    RemoteStreamSessionEffects receiverDidConnect(double now);
    RemoteStreamSessionEffects receiverDidDisconnect(const std::optional<std::string>& reason, double now);
    RemoteStreamSessionEffects frameDecoded(std::uint64_t generation, double now);
    RemoteStreamSessionEffects frameDeadlineDue(double now);

    // Whether a picture kept with these values is still the live one.
    bool isFrameLive(const std::optional<std::string>& targetID, std::uint64_t streamGeneration,
                     std::uint64_t continuityGeneration, double now) const;
    std::optional<double> secondsSinceLastFrame(double now) const;
    // Configuration and frame packets go to the decoder only while a stream is wanted.
    bool acceptsPackets() const { return streamRequested_; }

    const RemoteStreamSessionState& state() const { return state_; }
    const std::optional<std::string>& stoppedReason() const { return stoppedReason_; }
    const std::optional<std::string>& targetID() const { return targetID_; }
    std::uint64_t streamGeneration() const { return streamGeneration_; }
    std::uint64_t frameContinuityGeneration() const { return frameContinuityGeneration_; }
    bool streamRequested() const { return streamRequested_; }
    bool streamCommandSent() const { return streamCommandSent_; }
    int connectionAttemptCount() const { return connectionAttemptCount_; }
    int automaticRestarts() const { return automaticRestarts_; }

private:
    void replaceDecoder(RemoteStreamSessionEffects& effects);
    void fail(std::string reason, RemoteStreamSessionEffects& effects);
    void restartAutomatically(double now, RemoteStreamSessionEffects& effects);
    void scheduleRetry(RemoteStreamSessionEffects& effects);
    void armFrameDeadline(double now, RemoteStreamSessionEffects& effects) const;
    bool withinConnectionWindow(double now) const;

    RemoteStreamSessionState state_;
    std::optional<std::string> stoppedReason_;
    std::uint64_t streamGeneration_ = 0;
    std::uint64_t frameContinuityGeneration_ = 0;
    std::optional<std::string> targetID_;
    bool streamRequested_ = false;
    bool streamCommandSent_ = false;
    bool receiverConnected_ = false;
    int connectionAttemptCount_ = 0;
    std::uint64_t connectionScheduleGeneration_ = 0;
    int automaticRestarts_ = 0;
    std::optional<double> streamStartedAt_;
    std::optional<double> lastFrameAt_;
};

}  // namespace vesk
