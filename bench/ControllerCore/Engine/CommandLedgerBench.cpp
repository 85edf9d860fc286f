#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "support/WireCommandSamples.hpp"

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int commandLedgerBenchPhones = 200;

PhoneID commandLedgerBenchPhone(int n) {
    return PhoneID{n % 2 ? PhoneID::Route::relay : PhoneID::Route::lan, "phone-" + std::to_string(n)};
}

std::string commandLedgerBenchCommandID(int n) {
    return "C0FFEE00-0000-4000-8000-" + std::to_string(100000000000 + n);
}

// A full ledger as a busy show leaves it: 1,024 records over 200 phones, a cue press to
// every phone now and then and mostly answered; the last few presses still pending.
CommandLedger fullCommandLedgerForBench(double& now) {
    CommandLedger ledger;
    const WireCommand go = vesk::testing::sampleCommand(WireCommandKind::go);
    const WireCommand mute = vesk::testing::sampleCommand(WireCommandKind::setMute);
    const WireOutcome applied{WireOutcome::Applied{}};
    Uuid press = Uuid::random();
    for (int n = 0; n < static_cast<int>(CommandLedger::capacity); ++n) {
        if (n % commandLedgerBenchPhones == 0) press = Uuid::random();
        now += 0.01;
        WireCommandRequest request{.id = commandLedgerBenchCommandID(n), .command = n % 3 ? mute : go};
        ledger.initForCommand(request, commandLedgerBenchPhone(n % commandLedgerBenchPhones), press,
                              ControllerInstant(now));
        if (n < 900 && n % 3) {
            ledger.applyReceipt(WireReceipt{request.id, applied}, commandLedgerBenchPhone(n % commandLedgerBenchPhones),
                                ControllerInstant(now));
        }
    }
    return ledger;
}

// Appending to a full ledger, which evicts its oldest settled record each time.
void BM_CommandLedgerAppend(benchmark::State& state) {
    double now = 0;
    CommandLedger ledger = fullCommandLedgerForBench(now);
    const WireCommand mute = vesk::testing::sampleCommand(WireCommandKind::setMute);
    const Uuid press = Uuid::random();
    int n = 1 << 20;
    for (auto _ : state) {
        now += 0.001;
        ++n;
        WireCommandRequest request{.id = commandLedgerBenchCommandID(n), .command = mute};
        benchmark::DoNotOptimize(ledger.initRefusedLocally(WireCommandKind::setMute,
                                                           commandLedgerBenchPhone(n % commandLedgerBenchPhones), press,
                                                           ControllerInstant(now), "Not controlled", false));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandLedgerAppend);

// Matching a receipt that settles a pending record: the lookup by id, the check of its
// phone and outcome, and the settled record stored back. Each receipt settles another
// record of a ledger of 1,024 pending ones; a fresh ledger is made, untimed, when all are.
void BM_CommandLedgerReceiptMatch(benchmark::State& state) {
    const WireCommand mute = vesk::testing::sampleCommand(WireCommandKind::setMute);
    const WireOutcome applied{WireOutcome::Applied{}};
    const Uuid press = Uuid::random();
    std::vector<WireReceipt> receipts;
    for (int n = 0; n < static_cast<int>(CommandLedger::capacity); ++n) {
        receipts.push_back(WireReceipt{commandLedgerBenchCommandID(n), applied});
    }
    const auto pendingLedger = [&] {
        CommandLedger ledger;
        for (int n = 0; n < static_cast<int>(CommandLedger::capacity); ++n) {
            ledger.initForCommand(WireCommandRequest{.id = commandLedgerBenchCommandID(n), .command = mute},
                                  commandLedgerBenchPhone(n % commandLedgerBenchPhones), press, ControllerInstant(1));
        }
        return ledger;
    };
    CommandLedger ledger = pendingLedger();
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == receipts.size()) {
            state.PauseTiming();
            ledger = pendingLedger();
            next = 0;
            state.ResumeTiming();
        }
        const int n = static_cast<int>(next);
        benchmark::DoNotOptimize(ledger.applyReceipt(
            receipts[next++], commandLedgerBenchPhone(n % commandLedgerBenchPhones), ControllerInstant(1.5)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandLedgerReceiptMatch);

// The unmatched answers a ledger shrugs off: an unknown id and a duplicate.
void BM_CommandLedgerReceiptUnmatched(benchmark::State& state) {
    double now = 0;
    CommandLedger ledger = fullCommandLedgerForBench(now);
    const WireReceipt unknown{"NOT-A-COMMAND-OF-THIS-LEDGER-000000000", WireOutcome{WireOutcome::Applied{}}};
    const WireReceipt duplicate{commandLedgerBenchCommandID(10), WireOutcome{WireOutcome::Applied{}}};
    const PhoneID phone = commandLedgerBenchPhone(10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger.applyReceipt(unknown, phone, ControllerInstant(now)));
        benchmark::DoNotOptimize(ledger.applyReceipt(duplicate, phone, ControllerInstant(now)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CommandLedgerReceiptUnmatched);

// What the engine's tick does with the ledger: sweep it for time-outs and old settled
// records, then list the recent and cue histories of every phone.
void BM_CommandLedgerTickSweepAndHistories(benchmark::State& state) {
    double now = 0;
    CommandLedger ledger = fullCommandLedgerForBench(now);
    std::vector<std::set<PhoneID>> devices;
    for (int n = 0; n < commandLedgerBenchPhones; ++n) devices.push_back({commandLedgerBenchPhone(n)});
    const auto& notRecent = PhoneSnapshot::excludedFromRecentCommands();
    const auto& notCue = PhoneSnapshot::excludedFromRecentCueCommands();
    // Before any pending record runs out: the usual tick, where the sweep changes nothing.
    const ControllerInstant tick(now + 0.5);
    std::size_t listed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger.expireUnanswered(tick));
        benchmark::DoNotOptimize(ledger.pruneSettled(tick));
        for (const auto& device : devices) {
            const auto recent = ledger.recentRecords(device, notRecent, PhoneSnapshot::recentCount);
            const auto cues = ledger.recentRecords(device, notCue, PhoneSnapshot::recentCount);
            listed += recent.size() + cues.size();
        }
    }
    benchmark::DoNotOptimize(listed);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandLedgerTickSweepAndHistories);

// The engine sweeps a copy of its ledger and keeps it only when something changed.
void BM_CommandLedgerCopy(benchmark::State& state) {
    double now = 0;
    const CommandLedger ledger = fullCommandLedgerForBench(now);
    for (auto _ : state) {
        CommandLedger copy = ledger;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CommandLedgerCopy);

// The tick on which every pending record runs out at once, on a copy of the ledger as the
// engine's tick makes it (compare BM_CommandLedgerCopy for the copy alone).
void BM_CommandLedgerCopyAndExpireAllPending(benchmark::State& state) {
    double now = 0;
    const CommandLedger full = fullCommandLedgerForBench(now);
    std::size_t expired = 0;
    for (auto _ : state) {
        CommandLedger ledger = full;
        expired = ledger.expireUnanswered(ControllerInstant(now + 30)).size();
    }
    state.counters["expired"] = static_cast<double>(expired);
}
BENCHMARK(BM_CommandLedgerCopyAndExpireAllPending);

}  // namespace
}  // namespace vesk
