#include "ControllerCore/Nearby/LANDialFailure.hpp"

#include <ostream>

namespace vesk {

void PrintTo(const LANDialFailure& failure, std::ostream* out) {
    if (const auto* authorization = failure.get<LANDialFailure::Authorization>()) {
        *out << "authorization(";
        PrintTo(authorization->failure, out);
        *out << ")";
    } else if (const auto* transport = failure.get<LANDialFailure::Transport>()) {
        *out << "transport(\"" << transport->text << "\")";
    } else if (const auto* unavailable = failure.get<LANDialFailure::Unavailable>()) {
        *out << "unavailable(\"" << unavailable->text << "\")";
    }
}

}  // namespace vesk
