// What GO and Back would do on the checked devices, from the peers they report.

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Descriptor = RemoteRecipientCueDescriptor;
using Summary = RemoteRecipientCueSummary;

WireBeatSummary cueBeat(std::string id, std::string type, std::optional<std::string> title, bool disabled = false) {
    return WireBeatSummary{
        .id = std::move(id), .type = std::move(type), .title = std::move(title), .isDisabled = disabled};
}

// A thread whose third beat goes back to the list, then a disabled beat, then a call.
PhoneRundown cueRundown() {
    return PhoneRundown{.timelineRevision = "rev-1",
                        .sceneName = "Scene",
                        .beats = {cueBeat("b0", "message", "Hello"), cueBeat("b1", "incoming_call", "Incoming call"),
                                  cueBeat("b2", "back", "Back to list"), cueBeat("b3", "message", "Skipped", true),
                                  cueBeat("b4", "message", "  Reply  ")}};
}

WireState cueState(const std::function<void(WireState&)>& change = nullptr) {
    WireState state{.stateSeq = 1,
                    .deviceName = "Phone",
                    .timelineRevision = "rev-1",
                    .step = 1,
                    .beatIndex = 0,
                    .currentBeatId = "b0",
                    .nextBeatId = "b1",
                    .surface = "messages"};
    if (change) change(state);
    return state;
}

RemotePeer cuePeer(std::string id, std::optional<WireState> state, std::optional<PhoneRundown> rundown = cueRundown()) {
    return RemotePeer::make(std::move(id), std::nullopt, "Phone", std::nullopt,
                            RemotePeer::ConnectionStatus{RemotePeer::ConnectionStatus::Connected{}}, std::nullopt,
                            std::move(state), std::move(rundown), RemotePeer::ConnectionKind::localNetwork, {},
                            std::nullopt);
}

Descriptor action(std::string text) {
    return {Descriptor::Action{std::move(text)}};
}
const Descriptor waiting{Descriptor::WaitingForState{}};

TEST(RemoteRecipientCueDescriptor, WhatGoWouldDoOnOneDevice) {
    struct Case {
        const char* what;
        std::optional<RemotePeer> peer;
        Descriptor expected;
    };
    const Case cases[] = {
        {"no such device", std::nullopt, waiting},
        {"no state yet", cuePeer("lan:a", std::nullopt), waiting},
        {"a held declined beat",
         cuePeer("lan:a", cueState([](WireState& s) { s.heldDecline = WireHeldDecline::make("b1", 1, {}); })),
         action("Retry or skip Incoming call")},
        {"a held beat missing from the rundown",
         cuePeer("lan:a", cueState([](WireState& s) { s.heldDecline = WireHeldDecline::make("gone", 9, {}); })),
         action("Retry or skip next beat")},
        {"a held beat comes before the missing scene", cuePeer("lan:a", cueState([](WireState& s) {
                                                                   s.heldDecline = WireHeldDecline::make("b1", 1, {});
                                                                   s.timelineRevision.reset();
                                                               })),
         action("Retry or skip Incoming call")},
        {"no scene", cuePeer("lan:a", cueState([](WireState& s) { s.timelineRevision.reset(); })),
         action("Open a scene on the device")},
        {"end of scene", cuePeer("lan:a", cueState([](WireState& s) { s.nextBeatId.reset(); })),
         action("End of scene")},
        {"the next beat", cuePeer("lan:a", cueState()), action("Incoming call")},
        {"a beat title is trimmed", cuePeer("lan:a", cueState([](WireState& s) { s.nextBeatId = "b4"; })),
         action("Reply")},
        {"no rundown", cuePeer("lan:a", cueState(), std::nullopt), action("next beat")},
        {"a next beat not in the rundown", cuePeer("lan:a", cueState([](WireState& s) { s.nextBeatId = "zz"; })),
         action("next beat")},
        {"a thread's way back, passing over the disabled beat", cuePeer("lan:a", cueState([](WireState& s) {
                                                                            s.surface = "messagesThread";
                                                                            s.nextBeatId = "b2";
                                                                        })),
         action("Back to list (split view may go on to Reply)")},
        {"the way back outside a thread", cuePeer("lan:a", cueState([](WireState& s) { s.nextBeatId = "b2"; })),
         action("Back to list")},
    };
    for (const Case& c : cases) {
        std::vector<RemotePeer> peers;
        if (c.peer) peers.push_back(*c.peer);
        peers.push_back(cuePeer("lan:other", cueState([](WireState& s) { s.nextBeatId.reset(); })));
        EXPECT_EQ(Descriptor::forNextAction("lan:a", peers), c.expected) << c.what;
    }
}

TEST(RemoteRecipientCueDescriptor, TheFirstPeerWithTheIdSpeaks) {
    const std::vector<RemotePeer> peers{cuePeer("lan:a", std::nullopt), cuePeer("lan:a", cueState())};
    EXPECT_EQ(Descriptor::forNextAction("lan:a", peers), waiting);
}

TEST(RemoteRecipientCueSummary, GoAndBackAcrossTheTargets) {
    const RemotePeer atNext = cuePeer("lan:a", cueState());
    const RemotePeer alsoAtNext = cuePeer("lan:b", cueState());
    const RemotePeer atEnd = cuePeer("lan:c", cueState([](WireState& s) { s.nextBeatId.reset(); }));
    const RemotePeer silent = cuePeer("lan:d", std::nullopt);
    const RemotePeer onward = cuePeer("lan:e", cueState([](WireState& s) {
                                          s.beatIndex = 4;
                                          s.currentBeatId = "b4";
                                          s.nextBeatId.reset();
                                      }));
    // Only a disabled beat lies before the second one, so Back lands on the start.
    const RemotePeer nearStart =
        cuePeer("lan:f", cueState([](WireState& s) {
                    s.beatIndex = 1;
                    s.currentBeatId = "b1";
                    s.hasAdvancedFromSceneStart = true;
                }),
                PhoneRundown{.timelineRevision = "rev-1",
                             .beats = {cueBeat("b0", "message", "Off", true), cueBeat("b1", "message", "On")}});
    const std::vector<RemotePeer> peers{atNext, alsoAtNext, atEnd, silent, onward, nearStart};

    struct Case {
        const char* what;
        std::vector<std::string> ids;
        Summary next;
        Summary back;
    };
    const Case cases[] = {
        {"no targets", {}, {Summary::None{}}, {Summary::None{}}},
        {"two at the same beat",
         {"lan:a", "lan:b"},
         {Summary::Shared{"Incoming call"}},
         {Summary::Shared{"Nothing before this"}}},
        {"one at the end", {"lan:a", "lan:c"}, {Summary::Mixed{}}, {Summary::Shared{"Nothing before this"}}},
        {"one silent", {"lan:a", "lan:d"}, {Summary::Waiting{}}, {Summary::Waiting{}}},
        {"an id no peer has", {"lan:a", "lan:zz"}, {Summary::Waiting{}}, {Summary::Waiting{}}},
        {"past the start", {"lan:e"}, {Summary::Shared{"End of scene"}}, {Summary::Shared{"Undo last step"}}},
        {"only disabled beats behind", {"lan:f"}, {Summary::Shared{"On"}}, {Summary::Shared{"Back to start"}}},
        {"start and step", {"lan:e", "lan:f"}, {Summary::Mixed{}}, {Summary::Mixed{}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Summary::forNextAction(c.ids, peers), c.next) << c.what;
        EXPECT_EQ(Summary::forBackAction(c.ids, peers), c.back) << c.what;
    }
    EXPECT_EQ(Summary::forNextAction({"lan:a", "lan:c"}, peers).text(), "Mixed next actions");
    EXPECT_EQ(Summary::forBackAction({"lan:d"}, peers).text(), "Waiting for target state");
}

}  // namespace
}  // namespace vesk
