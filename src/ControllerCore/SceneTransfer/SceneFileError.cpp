/*
 * Turns a transfer error into the operator's sentence and translates it to and from the reason
 * carried in a phone's failure reply. The receiving side picks a reason with replyReason, and the
 * sending side rebuilds an error from it with forReply. Five reasons survive that round trip as
 * their own case, while a Failed error crosses as installFailed and depends on the reply's message
 * to keep its text.
 */
#include "ControllerCore/SceneTransfer/SceneFileError.hpp"

namespace vesk {

// Both visitors in this file list each alternative of Reason without a catch-all, so a new error
// case doesn't compile until it has a sentence here and an answer in replyReason.
std::string SceneFileError::description() const {
    struct Describe {
        std::string operator()(const Failed& failed) const { return failed.text; }
        std::string operator()(const InvalidHeader&) const {
            return "The phone didn\u2019t accept the transfer. Send again; if it keeps failing, update VeskPlayer and "
                   "VeskMaster to the latest version.";
        }
        std::string operator()(const TooLarge&) const {
            // The figure repeats SceneFileChannel::maxSceneBytes, 500 x 1,048,576 = 524,288,000
            // bytes, by hand, so a change of that limit has to be made here too.
            return "The scene is over 500 MB. Remove some large photos or audio from it, then send again.";
        }
        std::string operator()(const Busy&) const {
            return "That phone is already receiving a scene. Wait for it to finish, then send again.";
        }
        std::string operator()(const VersionMismatch&) const {
            return "VeskPlayer and VeskMaster are different versions. Update both to the latest version, then send "
                   "again.";
        }
        std::string operator()(const ConnectionClosed&) const {
            return "The connection closed before the scene arrived. Keep VeskPlayer open in front on the phone, then "
                   "send again.";
        }
        std::string operator()(const TimedOut&) const {
            return "The phone stopped responding. Wake it and keep VeskPlayer open in front, then send again.";
        }
        std::string operator()(const DigestMismatch&) const { return "The scene didn't arrive intact. Try again."; }
        std::string operator()(const Unreachable&) const {
            return "Couldn\u2019t reach the phone. Keep VeskPlayer open in front on it, then send again.";
        }
    };
    return std::visit(Describe{}, reason);
}

std::optional<SceneFileChannel::FailureReason> SceneFileError::replyReason() const {
    using SceneFileChannel::FailureReason;
    struct Reply {
        std::optional<FailureReason> operator()(const Failed&) const { return FailureReason::installFailed; }
        std::optional<FailureReason> operator()(const InvalidHeader&) const { return FailureReason::invalidHeader; }
        std::optional<FailureReason> operator()(const TooLarge&) const { return FailureReason::tooLarge; }
        std::optional<FailureReason> operator()(const Busy&) const { return FailureReason::busy; }
        std::optional<FailureReason> operator()(const VersionMismatch&) const { return FailureReason::versionMismatch; }
        // With the connection gone or never made, there is no peer left to send a reply to.
        std::optional<FailureReason> operator()(const ConnectionClosed&) const { return std::nullopt; }
        std::optional<FailureReason> operator()(const TimedOut&) const { return std::nullopt; }
        std::optional<FailureReason> operator()(const DigestMismatch&) const {
            return FailureReason::integrityMismatch;
        }
        std::optional<FailureReason> operator()(const Unreachable&) const { return std::nullopt; }
    };
    return std::visit(Reply{}, reason);
}

SceneFileError SceneFileError::forReply(std::optional<SceneFileChannel::FailureReason> reason,
                                        const std::optional<std::string>& message, std::string_view defaultText) {
    using SceneFileChannel::FailureReason;
    // The phone's message is ignored for a reason with its own case: a busy reply with a message
    // still shows the Busy sentence.
    if (reason) {
        switch (*reason) {
            case FailureReason::invalidHeader:
                return invalidHeader();
            case FailureReason::tooLarge:
                return tooLarge();
            case FailureReason::busy:
                return busy();
            case FailureReason::versionMismatch:
                return versionMismatch();
            case FailureReason::integrityMismatch:
                return digestMismatch();
            // The one reason without a fixed sentence leaves the switch and shares the path of a
            // reply that names no reason.
            case FailureReason::installFailed:
                break;
        }
    }
    // Only an absent message selects the default text; a message that is present is used as it
    // stands.
    return failed(message ? *message : std::string(defaultText));
}

}  // namespace vesk
