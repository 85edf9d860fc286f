#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

// Brightness holds: a pressed level stands for each target until the device
// reports it, or at most a few seconds, so the control does not jump back to
// the old report while the command travels. Times are the engine's clock.
class RemoteBrightnessHolds {
public:
    // A device reporting within this of the held level has taken it.
    static constexpr double tolerance = 0.001;
    // A hold older than this no longer stands, in seconds.
    static constexpr double limit = 3.0;
    // Later than the limit, so every hold of the latest press has aged out when the owner prunes then.
    static constexpr double releaseDelay = 3.1;

    // A screen level as the wire sends it; a non-finite level is 0.
    static double clampedLevel(double level);
    // The hold of device `id` still stands against these peers at `now`.
    static bool isPending(const std::string& id, double level, ControllerInstant at,
                          const std::vector<RemotePeer>& peers, ControllerInstant now);

    // A press: the level held for each target, as the wire sends it.
    void record(const std::vector<PhoneID>& targets, double level, ControllerInstant now);
    // Drops the holds the devices took or that aged out.
    void prune(const std::vector<RemotePeer>& peers, ControllerInstant now);
    std::optional<double> heldOrReported(const RemotePeer& peer) const;
    // What the control shows: the targets' held or reported levels, else the
    // selected device's, else full brightness.
    RemoteBrightnessReadout readout(const std::vector<RemotePeer>& targets,
                                    const std::optional<RemotePeer>& selected) const;
    std::size_t count() const { return holds_.size(); }

private:
    struct Hold {
        double level;
        ControllerInstant at;
    };
    // One open hold per device, by its PhoneID text.
    std::unordered_map<std::string, Hold> holds_;
};

}  // namespace vesk
