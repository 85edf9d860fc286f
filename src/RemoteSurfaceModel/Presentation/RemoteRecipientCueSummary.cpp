#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"

#include "ControllerCore/Engine/RemoteCueCaption.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vesk {

namespace {

const RemotePeer* cueSummaryPeer(const std::string& id, const std::vector<RemotePeer>& peers) {
    for (const RemotePeer& peer : peers) {
        if (peer.id == id) return &peer;
    }
    return nullptr;
}

// The first peer of each id, looked up once per target: with two hundred
// targets a search of the peers for each one made every summary quadratic.
class CueSummaryPeers {
public:
    explicit CueSummaryPeers(const std::vector<RemotePeer>& peers) {
        firstByID_.reserve(peers.size());
        for (const RemotePeer& peer : peers) firstByID_.try_emplace(peer.id, &peer);
    }
    const RemotePeer* find(const std::string& id) const {
        const auto found = firstByID_.find(id);
        return found == firstByID_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, const RemotePeer*> firstByID_;
};

// A beat as its rundown row names it; "next beat" when the rundown does not hold it.
std::string cueSummaryBeatLabel(const RemotePeer& peer, std::string_view beatId) {
    if (peer.rundown) {
        if (const auto index = peer.rundown->indexOfBeat(beatId)) {
            return RemoteBeatRowPresentation::make(static_cast<std::int64_t>(*index), peer.rundown->beats[*index])
                .primaryLabel;
        }
    }
    return "next beat";
}

RemoteRecipientCueDescriptor cueSummaryAction(std::string text) {
    return {RemoteRecipientCueDescriptor::Action{std::move(text)}};
}

}  // namespace

RemoteRecipientCueDescriptor RemoteRecipientCueDescriptor::forNextAction(const std::string& id,
                                                                         const std::vector<RemotePeer>& peers) {
    const RemotePeer* peer = cueSummaryPeer(id, peers);
    if (!peer) return {WaitingForState{}};
    return forNextAction(*peer);
}

RemoteRecipientCueDescriptor RemoteRecipientCueDescriptor::forNextAction(const RemotePeer& target) {
    const RemotePeer* peer = &target;
    if (!peer->state) return {WaitingForState{}};
    const WireState& state = *peer->state;
    if (state.heldDecline) {
        // Appended: GCC 12 misreads "literal" + a temporary string as an overlapping copy.
        std::string text = "Retry or skip ";
        text += cueSummaryBeatLabel(*peer, state.heldDecline->beatId);
        return cueSummaryAction(std::move(text));
    }
    if (!state.timelineRevision) return cueSummaryAction("Open a scene on the device");
    if (!state.nextBeatId) return cueSummaryAction("End of scene");
    std::string next = cueSummaryBeatLabel(*peer, *state.nextBeatId);
    if (const auto further = RemoteCueCaption::nextStepCaption(state, peer->rundown.toOptional())) {
        return cueSummaryAction(RemoteCueCaption::splitViewSuffix(next, cueSummaryBeatLabel(*peer, *further)));
    }
    return cueSummaryAction(std::move(next));
}

RemoteRecipientCueSummary RemoteRecipientCueSummary::forNextAction(const std::vector<std::string>& ids,
                                                                   const std::vector<RemotePeer>& peers) {
    std::vector<RemoteRecipientCueDescriptor> descriptors;
    descriptors.reserve(ids.size());
    const CueSummaryPeers index(peers);
    for (const std::string& id : ids) {
        const RemotePeer* peer = index.find(id);
        descriptors.push_back(peer ? RemoteRecipientCueDescriptor::forNextAction(*peer)
                                   : RemoteRecipientCueDescriptor{RemoteRecipientCueDescriptor::WaitingForState{}});
    }
    return make(descriptors);
}

RemoteRecipientCueSummary RemoteRecipientCueSummary::forBackAction(const std::vector<std::string>& ids,
                                                                   const std::vector<RemotePeer>& peers) {
    std::vector<RemoteRecipientCueDescriptor> descriptors;
    descriptors.reserve(ids.size());
    const CueSummaryPeers index(peers);
    for (const std::string& id : ids) {
        const RemotePeer* peer = index.find(id);
        if (!peer || !peer->state) {
            descriptors.push_back({RemoteRecipientCueDescriptor::WaitingForState{}});
            continue;
        }
        switch (RemoteCueCaption::backLanding(*peer->state, peer->rundown.toOptional())) {
            case RemoteCueCaption::BackLanding::nothing:
                descriptors.push_back(cueSummaryAction("Nothing before this"));
                break;
            case RemoteCueCaption::BackLanding::start:
                descriptors.push_back(cueSummaryAction("Back to start"));
                break;
            case RemoteCueCaption::BackLanding::previousStep:
                descriptors.push_back(cueSummaryAction("Undo last step"));
                break;
        }
    }
    return make(descriptors);
}

RemoteRecipientCueSummary RemoteRecipientCueSummary::make(
    const std::vector<RemoteRecipientCueDescriptor>& descriptors) {
    if (descriptors.empty()) return {None{}};
    std::optional<std::string_view> first;
    bool mixed = false;
    for (const RemoteRecipientCueDescriptor& descriptor : descriptors) {
        const auto* action = std::get_if<RemoteRecipientCueDescriptor::Action>(&descriptor.value);
        if (!action) return {Waiting{}};
        const std::string_view caption = WireText::trimmedOfUnicodeWhiteSpace(action->text);
        if (caption.empty()) return {Waiting{}};
        if (!first) {
            first = caption;
        } else if (*first != caption) {
            mixed = true;
        }
    }
    if (mixed) return {Mixed{}};
    return {Shared{std::string(*first)}};
}

std::optional<std::string> RemoteRecipientCueSummary::text() const {
    if (const auto* shared = std::get_if<Shared>(&value)) return shared->text;
    if (std::holds_alternative<Mixed>(value)) return "Mixed next actions";
    if (std::holds_alternative<Waiting>(value)) return "Waiting for target state";
    return std::nullopt;
}

}  // namespace vesk
