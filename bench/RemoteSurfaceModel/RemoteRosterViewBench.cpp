#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int rosterViewBenchDevices = 200;

// 200 links as a show has them: a quarter of the devices reachable both
// nearby and through the relay, every tenth name shared by two devices, one
// in five checked, and 20 saved group members missing.
struct RosterViewBenchState {
    std::vector<RemotePeer> peers;
    std::optional<std::string> selectedID = "lan:phone-3";
    std::set<std::string> controlledIDs;
    std::vector<RemotePeer> placeholders;

    RosterViewBenchState() {
        for (int n = 0; n < rosterViewBenchDevices; ++n) {
            const bool relay = n % 4 == 3;
            const std::string id = std::string(relay ? "relay:phone-" : "lan:phone-") + std::to_string(n);
            // Links n and n+1 of every fourth pair share a device.
            const std::string stable = "device-" + std::to_string(n % 4 >= 2 ? n - n % 2 : n);
            const std::string name = n % 10 == 0 ? "Hero phone" : "Player " + std::to_string(n);
            peers.push_back(RemotePeer::make(
                id, stable, name, "ios", RemotePeer::ConnectionStatus{RemotePeer::ConnectionStatus::Connected{}},
                std::nullopt, std::nullopt, std::nullopt,
                relay ? RemotePeer::ConnectionKind::relay : RemotePeer::ConnectionKind::localNetwork, {},
                std::nullopt));
            if (n % 5 == 0) controlledIDs.insert(id);
        }
        for (int m = 0; m < 20; ++m) {
            placeholders.push_back(RemotePeer::savedPlaceholder(
                "missing:saved-" + std::to_string(m), "saved-" + std::to_string(m), "Saved player " + std::to_string(m),
                RemotePeer::ConnectionKind::localNetwork));
        }
    }
};

// What the devices pane does once per change: the roster with placeholders,
// then every row's display name.
void BM_RosterWithPlaceholdersAndDisplayNames(benchmark::State& state) {
    const RosterViewBenchState roster;
    const RemoteRosterView view{roster.peers, roster.selectedID, roster.controlledIDs, roster.controlledIDs,
                                roster.placeholders};
    for (auto _ : state) {
        const std::vector<RemotePeer> rows = RemoteRoster::rosterPeersWithPlaceholders(view);
        const RemoteRoster::RemoteDisplayNames names(rows);
        std::size_t length = 0;
        for (const RemotePeer& row : rows) length += names.displayName(row).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_RosterWithPlaceholdersAndDisplayNames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
