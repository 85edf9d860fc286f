/*
 * Builds the state the dock tests start from and plays the phones' side of the conversation.
 * Phones are linked with live or offline, which leave the model holding a connected or dropped
 * peer; makeDock then puts a dock over that model, and settle lets pending model changes reach it.
 * Outgoing traffic collects in each phone's fake channel, where requestsTo reads it and answerAll
 * replies to it. A dock must exist before find is used, and a phone must have gone through live
 * before its requests are read.
 */
#pragma once

// A surface model over the real engine whose phones are live, clock-synchronised
// and mid-scene on fake channels, and a transport dock over it.

#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"
#include "RemoteSurfaceKit/RecordingAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

using Access = ControllerCoreTestAccess;

// A model whose phones are live and mid-scene, and a dock over it.
struct DockRig {
    // Declaration order matters here: the model is made from the rig, and the dock refers to the
    // model, so the dock is destroyed first and the rig last.
    SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model = rig.makeModel();
    std::map<PhoneID, std::shared_ptr<FakeLinkChannel>> channels;
    std::map<PhoneID, std::string> names;
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    std::unique_ptr<RemoteTransportDock> dock;
    // Incremented before use, so the first reported state carries 2 and each later one, for
    // whichever phone, a higher number.
    std::int64_t seq = 1;

    static WireState midScene(const std::string& name, std::int64_t seq) {
        return WireState{.stateSeq = seq,
                         .deviceName = name,
                         .timelineRevision = "rev-1",
                         .step = 2,
                         .beatIndex = 1,
                         .currentBeatId = "beat-2",
                         .nextBeatId = "beat-3",
                         .surface = "messages"};
    }

    void deliver(const PhoneID& phone, WireFrame frame) {
        Access::deliver(*rig.engine, phone, frame, rig.clock->now());
    }
    // The change runs last, on top of the mid-scene defaults, so it can override any field, the
    // sequence number included.
    void state(const PhoneID& phone, const std::function<void(WireState&)>& change) {
        WireState next = midScene(names.contains(phone) ? names.at(phone) : phone.value, ++seq);
        if (change) change(next);
        deliver(phone, WireFrame{WireFrame::State{next}});
    }
    // A phone that said hello, synchronised its clock and reported a state; checked unless told.
    void live(const PhoneID& phone, const std::function<void(WireState&)>& change = nullptr, bool check = true,
              const std::string& name = "") {
        // Recorded before state runs, because state looks the device name up here and falls back
        // to the phone's ID.
        if (!name.empty()) names[phone] = name;
        auto channel = rig.linkClockSyncedPhone(
            phone, name.empty() ? phone.value : name,
            {std::string(PeerSession::clockSyncFeature), std::string(WireOperatorControl::feature)});
        channels[phone] = channel;
        state(phone, change);
        // Forgets the frames of the link-up, so a test sees just what is sent from here on. The
        // check below comes after this, which is why requestsTo skips SetControlled.
        channel->sent.clear();
        model->setControlled(phone.description(), check);
    }
    // A checked phone whose link is gone.
    void offline(const PhoneID& phone, const std::string& name = "") {
        live(phone, nullptr, true, name);
        Access::dropLink(*rig.engine, phone, PeerSessionClose::local("gone"), true, false);
        rig.engine->publish();
    }

    void makeDock() {
        dock = std::make_unique<RemoteTransportDock>(*model,
                                                     RemoteTransportDock::Parts{rig.scheduler, rig.clock, announcer});
        dock->resize(1280, 320);
    }
    // The model tells its changes once per turn of the event loop.
    void settle() {
        // Queued model changes are delivered first, so the refresh draws the dock from the
        // finished state.
        QCoreApplication::processEvents();
        if (dock) dock->refresh();
    }

    template <class Widget = RemoteDockButton>
    Widget* find(const char* name) const {
        auto* widget = dock->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Returns the commands in sending order. A phone that was never linked makes at() throw.
    std::vector<WireCommandRequest> requestsTo(const PhoneID& phone) const {
        std::vector<WireCommandRequest> requests;
        for (const WireFrame& frame : channels.at(phone)->sent) {
            const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
            if (request && !std::holds_alternative<WireCommand::SetControlled>(request->request.command.payload)) {
                requests.push_back(request->request);
            }
        }
        return requests;
    }
    // Answers the newest request of each phone and leaves older ones open. Nothing is taken out of
    // the channel, so calling it again without a new request answers the same one twice.
    void answerAll(WireOutcome outcome) {
        for (const auto& [phone, channel] : channels) {
            const auto requests = requestsTo(phone);
            if (requests.empty()) continue;
            deliver(phone, WireFrame{WireFrame::CommandReceipt{WireReceipt{requests.back().id, outcome}}});
        }
    }
};

// Matches the revision and step that midScene reports.
inline const WireOutcome applied{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 2}}};

// Names the beat and step that midScene has coming next, so the decline fits the state the phones
// are in.
inline WireHeldDecline declined(const std::string& detail) {
    return WireHeldDecline::make("beat-3", 2, WireDecline::make(WireDecline::Code::requirementUnmet, detail));
}

}  // namespace vesk::testing
