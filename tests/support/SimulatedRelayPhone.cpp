#include "support/SimulatedRelayPhone.hpp"

#include "ControllerCore/Relay/RelayDeviceProof.hpp"
#include "support/RelayDeviceTestSigner.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

namespace vesk {

namespace {

// The wire session reads length-prefixed frames; the relay carries bare bodies.
Bytes simulatedRelayPhoneFramed(const std::string& body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    Bytes framed{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    framed.insert(framed.end(), body.begin(), body.end());
    return framed;
}

}  // namespace

SimulatedRelayPhone::SimulatedRelayPhone(TestRelay& relay, std::string code, std::string controllerPeerID,
                                         Options options)
    : relay_(relay),
      code_(std::move(code)),
      peerID_(relay.joinPhone(code_)),
      profile_(provenProfile(options, code_, controllerPeerID, peerID_)),
      scene_(std::move(options.scene)),
      session_(std::make_unique<SimulatedPhoneWireSession>(profile_, scene_)) {}

SimulatedPhoneProfile SimulatedRelayPhone::provenProfile(Options options, const std::string& code,
                                                         const std::string& controllerPeerID,
                                                         const std::string& peerID) {
    SimulatedPhoneProfile profile = std::move(options.profile);
    // In the room a phone says hello as its seat; its device id travels in the proof.
    const std::string deviceID = std::exchange(profile.deviceId, peerID);
    if (!options.deviceKey) return profile;
    const RelayDeviceTestSigner signer(deviceID, *options.deviceKey);
    const std::optional<RelayDeviceProof> proof = RelayDeviceProof::make(signer, code, controllerPeerID, peerID);
    if (!proof) throw std::runtime_error("The simulated relay phone could not sign its device proof");
    const std::vector<std::string> fields = proof->encodedFields();
    profile.features.insert(profile.features.end(), fields.begin(), fields.end());
    return profile;
}

std::size_t SimulatedRelayPhone::pump(double now) {
    const std::optional<TestRelay::Phone> phone = relay_.phone(code_, peerID_);
    if (!phone) return 0;
    std::size_t taken = 0;
    for (; framesTaken_ < phone->frames.size(); ++framesTaken_, ++taken) {
        const std::string& body = phone->frames[framesTaken_];
        const nlohmann::json frame = nlohmann::json::parse(body, nullptr, false);
        const bool hello = frame.is_object() && frame.value("type", "") == "hello";
        if (hello && session_->phase() != SimulatedPhoneWireSession::Phase::awaitingHello) {
            session_ = std::make_unique<SimulatedPhoneWireSession>(profile_, scene_);
            ++sessionCount_;
        }
        const Bytes answer = session_->receive(simulatedRelayPhoneFramed(body), now);
        // Back to bodies, one relayed message each.
        std::size_t at = 0;
        while (at + 4 <= answer.size()) {
            const std::size_t size = (std::size_t{answer[at]} << 24) | (std::size_t{answer[at + 1]} << 16) |
                                     (std::size_t{answer[at + 2]} << 8) | std::size_t{answer[at + 3]};
            relay_.phoneSends(code_, peerID_,
                              std::string(answer.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                          answer.begin() + static_cast<std::ptrdiff_t>(at + 4 + size)));
            at += 4 + size;
        }
    }
    return taken;
}

}  // namespace vesk
