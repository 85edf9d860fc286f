#pragma once

#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"
#include "VideoMonitor/RemoteStreamSessionMachine.hpp"
#include "VideoMonitor/VideoPacket.hpp"
#include "VideoMonitor/VideoStreamDecoder.hpp"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The phone and its video connection as one stream session reaches them. The
// previews implement it; a link should hold its owner weakly, since the owner
// keeps the session that keeps the link.
class RemoteStreamSessionLink {
public:
    virtual ~RemoteStreamSessionLink() = default;
    // Asks the phone to start streaming.
    virtual void requestStart() = 0;
    // Asks the phone to stop streaming.
    virtual void requestStop() = 0;
    // Begins opening the video connection; false when it cannot begin now. The
    // outcome arrives later through receiverDidConnect or receiverDidDisconnect.
    virtual bool connectReceiver() = 0;
    virtual void disconnectReceiver() = 0;
};

// One monitored phone's live video: carries out what RemoteStreamSessionMachine
// decides, on the Qt main thread. It owns the phone's decoder, feeds it the
// receiver's packets while a stream is wanted and publishes the newest picture
// of the current decoder whenever the main thread gets to it: pictures made
// meanwhile replace each other in the decoder's display slot. All timing goes
// through the clock and the scheduler.
class RemoteStreamSession : public std::enable_shared_from_this<RemoteStreamSession> {
    struct MadeByMake {
        explicit MadeByMake() = default;
    };

public:
    using State = RemoteStreamSessionState;
    using Picture = std::shared_ptr<const QImage>;
    using DecoderFactory = std::function<std::unique_ptr<VideoStreamDecoder>()>;

    static std::shared_ptr<RemoteStreamSession> make(std::shared_ptr<RemoteStreamSessionLink> link,
                                                     std::shared_ptr<ControllerClock> clock,
                                                     std::shared_ptr<Scheduler> scheduler,
                                                     DecoderFactory decoderFactory);

    RemoteStreamSession(MadeByMake, std::shared_ptr<RemoteStreamSessionLink> link,
                        std::shared_ptr<ControllerClock> clock, std::shared_ptr<Scheduler> scheduler,
                        DecoderFactory decoderFactory);
    ~RemoteStreamSession();
    RemoteStreamSession(const RemoteStreamSession&) = delete;
    RemoteStreamSession& operator=(const RemoteStreamSession&) = delete;

    const Published<State>& state() const { return state_; }
    const Published<Picture>& latestFrame() const { return latestFrame_; }
    // The reason of the last failure; none after a start or a stop.
    const Published<std::optional<std::string>>& stoppedReason() const { return stoppedReason_; }
    [[nodiscard]] Published<State>::Subscription subscribeToState(Published<State>::Handler handler) {
        return state_.subscribe(std::move(handler));
    }
    [[nodiscard]] Published<Picture>::Subscription subscribeToLatestFrame(Published<Picture>::Handler handler) {
        return latestFrame_.subscribe(std::move(handler));
    }
    const std::optional<std::string>& targetID() const { return machine_.targetID(); }
    std::uint64_t streamGeneration() const { return machine_.streamGeneration(); }
    std::uint64_t frameContinuityGeneration() const { return machine_.frameContinuityGeneration(); }
    VideoStreamDecoder& decoder() const { return *decoder_; }

    // The size, in device pixels, the view shows pictures at; the current
    // decoder and every later one scale to fit inside it, so the view paints
    // them without scaling on the main thread. Empty: the stream's own size.
    void setPictureBounds(QSize bounds);
    QSize pictureBounds() const { return pictureBounds_; }
    // Whether the view shows the picture now. Off screen, the decoders make a
    // picture only now and then, enough to keep the stream live (see
    // VideoStreamDecoder); true until a view says otherwise.
    void setShown(bool shown);
    bool isShown() const { return shown_; }

    // A different id (none counts) stops the stream first.
    void setTargetID(std::optional<std::string> targetID);
    // Ignored while a stream is wanted or without a target id.
    void start();
    void stop();

    // The video receiver's reports.
    void receiverDidConnect();
    void receiverDidDisconnect(std::optional<std::string> reason);
    void handlePacket(const VideoPacket& packet);

    // A picture made by the decoder installed under `generation`; pictures of
    // a replaced decoder are dropped. Main thread only: the decoder's display
    // slot wakes the main thread, which brings the newest picture here.
    void frameDecoded(QImage picture, std::uint64_t generation);

    bool isFrameLive(const std::optional<std::string>& targetID, std::uint64_t streamGeneration,
                     std::uint64_t continuityGeneration) const;
    std::optional<double> secondsSinceLastFrame() const;

private:
    double nowSeconds() const { return clock_->now().seconds(); }
    void perform(const RemoteStreamSessionEffects& effects, const Picture& picture = nullptr);
    void installDecoder(std::uint64_t generation);
    void connectionAttemptDue(std::uint64_t generation);
    void frameDeadlineDue();

    const std::shared_ptr<RemoteStreamSessionLink> link_;
    const std::shared_ptr<ControllerClock> clock_;
    const std::shared_ptr<Scheduler> scheduler_;
    const DecoderFactory decoderFactory_;

    RemoteStreamSessionMachine machine_;
    Published<State> state_;
    Published<Picture> latestFrame_;
    Published<std::optional<std::string>> stoppedReason_;
    std::unique_ptr<VideoStreamDecoder> decoder_;
    std::shared_ptr<Cancellable> frameDeadlineTask_;
    QSize pictureBounds_;
    bool shown_ = true;
};

}  // namespace vesk
