#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

struct RemotePeer;

// One checked device's next cue: the caption of what GO (or Back) would do
// on it, or that it has not reported state yet.
struct RemoteRecipientCueDescriptor {
    struct Action {
        std::string text;
        friend bool operator==(const Action&, const Action&) = default;
    };
    struct WaitingForState {
        friend bool operator==(const WaitingForState&, const WaitingForState&) = default;
    };

    std::variant<Action, WaitingForState> value;

    // What GO would do on the device `id` among `peers` (the first peer with
    // that id): retry or skip a declined beat, say there is no scene or no
    // next beat, or name the next beat (and where a split view may run on to).
    static RemoteRecipientCueDescriptor forNextAction(const std::string& id, const std::vector<RemotePeer>& peers);
    // The same for a peer already found.
    static RemoteRecipientCueDescriptor forNextAction(const RemotePeer& peer);

    friend bool operator==(const RemoteRecipientCueDescriptor&, const RemoteRecipientCueDescriptor&) = default;
};

// The next cue across the checked devices.
struct RemoteRecipientCueSummary {
    struct Shared {
        std::string text;
        friend bool operator==(const Shared&, const Shared&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    struct Mixed {
        friend bool operator==(const Mixed&, const Mixed&) = default;
    };
    struct Waiting {
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };

    std::variant<Shared, None, Mixed, Waiting> value;

    // Captions are compared trimmed; one device still waiting for state, or
    // with a blank caption, makes the whole summary wait.
    static RemoteRecipientCueSummary make(const std::vector<RemoteRecipientCueDescriptor>& descriptors);

    // What GO would do across the devices `ids` (the command targets).
    static RemoteRecipientCueSummary forNextAction(const std::vector<std::string>& ids,
                                                   const std::vector<RemotePeer>& peers);
    // What Back would do across them: nothing, back to the start, or undo a step.
    static RemoteRecipientCueSummary forBackAction(const std::vector<std::string>& ids,
                                                   const std::vector<RemotePeer>& peers);

    // The shared caption, "Mixed next actions" or "Waiting for target state";
    // none without descriptors.
    std::optional<std::string> text() const;

    friend bool operator==(const RemoteRecipientCueSummary&, const RemoteRecipientCueSummary&) = default;
};

}  // namespace vesk
