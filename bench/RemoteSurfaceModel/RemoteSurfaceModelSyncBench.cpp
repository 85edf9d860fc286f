#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/WireCommandSamples.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int surfaceSyncBenchPhones = 200;
constexpr int surfaceSyncBenchBeats = 64;

// A phone as a show has it: hello, a full state with grading and VFX, a
// 64-beat rundown and its last five commands; half nearby, half relay.
PhoneSnapshot surfaceSyncBenchSnapshot(int n) {
    const bool relay = n % 2 == 1;
    const PhoneID id{relay ? PhoneID::Route::relay : PhoneID::Route::lan, "phone-" + std::to_string(n)};
    const std::string name = "Player " + std::to_string(n);
    WireState state{.stateSeq = 40,
                    .deviceName = name,
                    .sceneName = "Opening night — act two",
                    .timelineRevision = "rev-" + std::to_string(n % 7),
                    .step = 12,
                    .beatIndex = 11,
                    .beatCount = surfaceSyncBenchBeats,
                    .currentBeatId = "beat-11",
                    .nextBeatId = "beat-12",
                    .surface = "messages",
                    .textSizePercent = 110,
                    .batteryLevel = 0.8,
                    .isCharging = false,
                    .keyboardClicks = true};
    state.colorGrading.contrast = 0.1;
    state.vfxSettings = WireVFXSettings{};
    std::vector<WireBeatSummary> beats;
    for (int b = 0; b < surfaceSyncBenchBeats; ++b) {
        beats.push_back(WireBeatSummary{.id = "beat-" + std::to_string(b),
                                        .type = "message_received",
                                        .title = "A message arrives from the detective, beat " + std::to_string(b),
                                        .cueLabel = "Cue " + std::to_string(b)});
    }
    PhoneRundown rundown{
        .timelineRevision = *state.timelineRevision, .sceneName = state.sceneName, .beats = std::move(beats)};
    std::vector<CommandRecordRef> recent;
    for (int c = 0; c < 5; ++c) {
        CommandRecord record;
        record.id = "C0FFEE00-0000-4000-8000-" + std::to_string(100000000000 + n * 10 + c);
        recent.emplace_back(std::move(record));
    }
    PhoneSnapshot snapshot = PhoneSnapshot::make(
        id, PhoneLinkStatus{PhoneLinkStatus::Connected{}},
        WireHello::make(WireRole::phone, "device-" + std::to_string(n), name, "ios", "3.2", {}, std::nullopt,
                        WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion()),
        state, rundown, name, ControllerInstant(100), !relay, std::move(recent));
    snapshot.physicalDeviceID = "device-" + std::to_string(n / 2);
    return snapshot;
}

std::vector<PhoneSnapshotList::Row> surfaceSyncBenchRows() {
    std::vector<PhoneSnapshotList::Row> rows;
    for (int n = 0; n < surfaceSyncBenchPhones; ++n)
        rows.push_back(std::make_shared<const PhoneSnapshot>(surfaceSyncBenchSnapshot(n)));
    return rows;
}

// Three devices checked as the operator checks them, or every connected one
// (Check All Connected), so that a sync has recipients to keep.
void surfaceSyncBenchCheck(RemoteControllerSurfaceModel& model, std::int64_t checked) {
    if (checked >= surfaceSyncBenchPhones) {
        model.syncControlGroupTargets();
        return;
    }
    for (const char* id : {"lan:phone-0", "lan:phone-2", "relay:phone-5"}) model.setControlled(id, true);
}

// The engine republished 200 phones and none changed for the surface (a
// heartbeat moved a last-contact time): as the engine does, every other phone
// keeps its row. Goal: under 100 µs, with 3 or all 200 checked.
void BM_SurfaceSyncPeersUnchanged(benchmark::State& state) {
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    std::vector<PhoneSnapshotList::Row> rows = surfaceSyncBenchRows();
    model->syncPeers(PhoneSnapshotList(rows));
    surfaceSyncBenchCheck(*model, state.range(0));
    double seen = 100;
    for (auto _ : state) {
        auto heard = std::make_shared<PhoneSnapshot>(*rows[7]);
        heard->lastSeen = ControllerInstant(seen += 1);
        rows[7] = std::move(heard);
        model->syncPeers(PhoneSnapshotList(rows));
    }
}
BENCHMARK(BM_SurfaceSyncPeersUnchanged)->Arg(3)->Arg(surfaceSyncBenchPhones)->Unit(benchmark::kMicrosecond);

// One of 200 phones reports a new battery level. Goal: under 200 µs, with 3
// or all 200 checked.
void BM_SurfaceSyncPeersOneChanged(benchmark::State& state) {
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    std::vector<PhoneSnapshotList::Row> rows = surfaceSyncBenchRows();
    model->syncPeers(PhoneSnapshotList(rows));
    surfaceSyncBenchCheck(*model, state.range(0));
    double level = 0.5;
    for (auto _ : state) {
        level = level == 0.5 ? 0.4 : 0.5;
        auto reported = std::make_shared<PhoneSnapshot>(*rows[101]);
        reported->state->batteryLevel = level;
        rows[101] = std::move(reported);
        model->syncPeers(PhoneSnapshotList(rows));
    }
}
BENCHMARK(BM_SurfaceSyncPeersOneChanged)->Arg(3)->Arg(surfaceSyncBenchPhones)->Unit(benchmark::kMicrosecond);

// One of 200 checked phones answers a GO: its row's last commands change, as
// each of a press's receipts changes one row.
void BM_SurfaceSyncPeersOneAnswered(benchmark::State& state) {
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    std::vector<PhoneSnapshotList::Row> rows = surfaceSyncBenchRows();
    model->syncPeers(PhoneSnapshotList(rows));
    surfaceSyncBenchCheck(*model, surfaceSyncBenchPhones);
    int n = 0;
    for (auto _ : state) {
        auto answered = std::make_shared<PhoneSnapshot>(*rows[57]);
        CommandRecord record;
        record.id = "C0FFEE00-0000-4000-8000-" + std::to_string(200000000000 + ++n);
        answered->recentCommands.insert(answered->recentCommands.begin(), CommandRecordRef(std::move(record)));
        answered->recentCommands.pop_back();
        rows[57] = std::move(answered);
        model->syncPeers(PhoneSnapshotList(rows));
    }
}
BENCHMARK(BM_SurfaceSyncPeersOneAnswered)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
