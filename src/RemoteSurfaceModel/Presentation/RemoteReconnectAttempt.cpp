#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"

namespace vesk {
namespace {

struct RemoteReconnectAttemptWording {
    const std::string& time;

    std::string operator()(const RemoteReconnectAttempt::InProgress& p) const {
        return p.label + " (started " + time + ")";
    }
    std::string operator()(const RemoteReconnectAttempt::Failed& f) const {
        return "Failed (" + f.reason + ") at " + time;
    }
    std::string operator()(const RemoteReconnectAttempt::Succeeded&) const { return "Connected at " + time; }
    std::string operator()(const RemoteReconnectAttempt::NoNewPhone&) const {
        return "No new device connected (rescan at " + time + ")";
    }
};

}  // namespace

std::string RemoteReconnectAttempt::statusText() const {
    static RemoteTimeFormatter::UseSite time;
    const std::string formatted = time.text(date);
    return std::visit(RemoteReconnectAttemptWording{formatted}, outcome);
}

std::string RemoteReconnectAttempt::statusText(const RemoteTimeFormatter& time) const {
    const std::string formatted = time.text(date);
    return std::visit(RemoteReconnectAttemptWording{formatted}, outcome);
}

}  // namespace vesk
