#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"

#include "Foundation/Overloaded.hpp"

#include <ostream>

namespace vesk {
namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::string NearbyAuthorizationError::description() const {
    using std::to_string;
    return std::visit(
        Overloaded{
            [](const InvalidFrameLength& e) { return "invalidFrameLength(" + to_string(e.length) + ")"; },
            [](const FrameTooLarge& e) { return "frameTooLarge(" + to_string(e.length) + ")"; },
            [](const TruncatedFrame& e) {
                return "truncatedFrame(expected: " + to_string(e.expected) + ", actual: " + to_string(e.actual) + ")";
            },
            [](const UnsupportedVersion& e) { return "unsupportedVersion(" + to_string(e.version) + ")"; },
            [](const UnknownKind& e) { return "unknownKind(" + to_string(e.kindByte) + ")"; },
            [](const InvalidField& e) { return "invalidField(" + quoted(e.field) + ")"; },
            [](const InvalidSequence& e) {
                return "invalidSequence(expected: " + quoted(e.expected) +
                       ", received: " + std::string(nameOf(e.received)) + ")";
            },
            [](const RecoveryMismatch& e) { return "recoveryMismatch(" + quoted(e.what) + ")"; },
            [](const MalformedPayload&) { return std::string("malformedPayload"); },
            [](const Expired&) { return std::string("expired"); },
            [](const CurrentTimeRequired&) { return std::string("currentTimeRequired"); },
            [](const PrefaceDeadlineExceeded&) { return std::string("prefaceDeadlineExceeded"); },
            [](const ParserAlreadyHandedOff&) { return std::string("parserAlreadyHandedOff"); },
        },
        value);
}

void PrintTo(const NearbyAuthorizationError& error, std::ostream* out) {
    *out << error.description();
}

}  // namespace vesk
