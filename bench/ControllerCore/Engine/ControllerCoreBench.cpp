#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"
#include "support/WireCommandSamples.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int controllerCoreBenchPhones = 200;
constexpr int controllerCoreBenchBeats = 400;

PhoneID controllerCoreBenchPhone(int n) {
    return PhoneID{PhoneID::Route::lan, "phone-" + std::to_string(n)};
}

// An engine in the middle of a show: 200 nearby phones whose sessions are live
// and hold the scene's 400-beat rundown, and a full ledger of 1,024 records
// over them, mostly answered, the latest cue press still pending.
struct ControllerCoreBenchRig {
    std::shared_ptr<vesk::testing::CountingControllerClock> clock =
        std::make_shared<vesk::testing::CountingControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler;
    std::shared_ptr<ControllerCore> engine;
    std::vector<std::shared_ptr<vesk::testing::FakeLinkChannel>> channels;
    double now = 0;

    // With a scheduler, the engine's work waits for the turn to end as in the
    // application; without one, it publishes at once.
    explicit ControllerCoreBenchRig(std::shared_ptr<ManualScheduler> turns = nullptr) : scheduler(std::move(turns)) {
        engine =
            vesk::testing::makeTestEngine(clock, [this](ControllerCore::Parts& parts) { parts.scheduler = scheduler; });
        std::vector<WireBeatSummary> beats;
        for (int b = 0; b < controllerCoreBenchBeats; ++b) {
            beats.push_back(WireBeatSummary{.id = "beat-" + std::to_string(b),
                                            .type = "message",
                                            .title = "Beat " + std::to_string(b),
                                            .cueLabel = std::nullopt});
        }
        const auto pages = WireRundown::pages("rev-1", "Scene", beats);
        for (int n = 0; n < controllerCoreBenchPhones; ++n) {
            channels.push_back(std::make_shared<vesk::testing::FakeLinkChannel>());
            ControllerCoreTestAccess::addLivePhone(*engine, controllerCoreBenchPhone(n), channels.back(),
                                                   "Phone " + std::to_string(n), ControllerInstant(now));
            if (!pages) continue;
            for (const WireRundownPage& page : *pages) {
                ControllerCoreTestAccess::deliver(*engine, controllerCoreBenchPhone(n),
                                                  WireFrame{WireFrame::Rundown{page}}, ControllerInstant(now));
            }
        }
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*engine);
        const WireCommand go = vesk::testing::sampleCommand(WireCommandKind::go);
        const WireCommand mute = vesk::testing::sampleCommand(WireCommandKind::setMute);
        const WireOutcome applied{WireOutcome::Applied{}};
        Uuid press = Uuid::random();
        for (int n = 0; n < static_cast<int>(CommandLedger::capacity); ++n) {
            if (n % controllerCoreBenchPhones == 0) press = Uuid::random();
            const PhoneID phone = controllerCoreBenchPhone(n % controllerCoreBenchPhones);
            WireCommandRequest request{.id = "C0FFEE00-0000-4000-8000-" + std::to_string(100000000000 + n),
                                       .command = n % 3 ? mute : go};
            ledger.initForCommand(request, phone, press, ControllerInstant(now));
            if (n < 900) ledger.applyReceipt(WireReceipt{request.id, applied}, phone, ControllerInstant(now));
        }
        ControllerCoreTestAccess::noteLedgerChanged(*engine);
        engine->publish();
    }

    // Every phone answers the pings the engine sent it, through its channel,
    // as live phones do; returns how many answered.
    int answerPings() {
        int answered = 0;
        for (const auto& channel : channels) {
            std::vector<WireFrame> sent;
            sent.swap(channel->sent);
            for (const WireFrame& frame : sent) {
                if (!std::holds_alternative<WireFrame::Ping>(frame.value)) continue;
                channel->deliver(LinkEvent::frame(WireFrame{WireFrame::Pong{}}));
                ++answered;
            }
        }
        return answered;
    }
};

// One engine tick every half second of engine time, and the phones' answers to
// the pings it sent, each answer with the publish that follows it. The run is
// kept within the ledger's retention, so the ledger stays full throughout.
void BM_ControllerCoreTick(benchmark::State& state) {
    ControllerCoreBenchRig rig;
    std::int64_t answered = 0;
    for (auto _ : state) {
        rig.now += 0.5;
        rig.clock->set(rig.now);
        rig.engine->tick();
        answered += rig.answerPings();
    }
    state.counters["links"] = static_cast<double>(ControllerCoreTestAccess::links(*rig.engine).size());
    state.counters["records"] = static_cast<double>(rig.engine->ledger().size());
    state.counters["answers_per_tick"] = static_cast<double>(answered) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ControllerCoreTick)->Unit(benchmark::kMicrosecond)->Iterations(400);

// A publish with nothing changed since the last one.
void BM_ControllerCorePublishUnchanged(benchmark::State& state) {
    ControllerCoreBenchRig rig;
    int notified = 0;
    auto subscription = rig.engine->phones().subscribe([&](const auto&) { ++notified; });
    for (auto _ : state) rig.engine->publish();
    state.counters["notified"] = notified;
    state.counters["links"] = static_cast<double>(ControllerCoreTestAccess::links(*rig.engine).size());
}
BENCHMARK(BM_ControllerCorePublishUnchanged)->Unit(benchmark::kMicrosecond);

// One frame from one of the 200 phones, through its channel: the session's
// step, the phone's last contact, and the publish that follows every frame.
void BM_ControllerCoreFrameFromOnePhone(benchmark::State& state) {
    ControllerCoreBenchRig rig;
    int n = 0;
    for (auto _ : state) {
        rig.now += 0.001;
        rig.clock->set(rig.now);
        rig.channels[static_cast<std::size_t>(n++ % controllerCoreBenchPhones)]->deliver(
            LinkEvent::frame(WireFrame{WireFrame::Pong{}}));
    }
    state.counters["links"] = static_cast<double>(ControllerCoreTestAccess::links(*rig.engine).size());
}
BENCHMARK(BM_ControllerCoreFrameFromOnePhone)->Unit(benchmark::kMicrosecond);

// A GO's answers as they come back: every one of the 200 phones reports its
// new position within one turn of the event loop, and the turn ends.
void BM_ControllerCoreStatesOfEveryPhoneInOneTurn(benchmark::State& state) {
    ControllerCoreBenchRig rig(std::make_shared<ManualScheduler>());
    int notified = 0;
    auto subscription = rig.engine->phones().subscribe([&](const auto&) { ++notified; });
    std::int64_t seq = 1;
    for (auto _ : state) {
        ++seq;
        rig.now += 2;
        rig.clock->set(rig.now);
        for (int n = 0; n < controllerCoreBenchPhones; ++n) {
            WireState moved = vesk::testing::phoneStateFor("Phone " + std::to_string(n), seq);
            moved.step = seq % 2 + 1;
            rig.channels[static_cast<std::size_t>(n)]->deliver(LinkEvent::frame(WireFrame{WireFrame::State{moved}}));
        }
        rig.scheduler->advance(0);
    }
    state.counters["publishes_per_turn"] = static_cast<double>(notified) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ControllerCoreStatesOfEveryPhoneInOneTurn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
