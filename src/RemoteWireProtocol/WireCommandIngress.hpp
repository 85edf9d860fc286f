#pragma once

#include "RemoteWireProtocol/WireCommandDeduplicator.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The answering side's door for command requests: it runs each command id at
// most once through the deduplicator, gives every command kind its answer
// lifetime, refuses cues that arrive too late or before the clocks agree, and
// answers requests that could not be decoded but whose id could be read.
//
// Calling order for the owner: every arriving request goes to decide (or
// decideExtension); an undecodable one that names its id to decideUndecodable;
// an `apply` is run and then ended with complete (or completeExtension), whose
// receipt, if any, is sent, or with abandon when it ends without an outcome;
// expireOverdue answers the attempts that ran out of time, whenever called.
namespace vesk::WireCommandIngress {

using AttemptToken = WireCommandDeduplicator::AttemptToken;

// When an operation runs. With clockNow, a reading of the phone's clock in
// the time base into which a cue's pressedAt + phoneOffset maps a press, the
// deduplicator's time is that reading too. Without it the time is the date
// (seconds since 2001-01-01 UTC), and a cue cannot be judged: cue-timed
// commands are refused until the clocks are synchronised.
struct Now {
    std::optional<double> clockNow;
    WireCommandDeduplicator::Date date{};

    static Now phoneClock(double clockNow) { return Now{clockNow, {}}; }
    static Now wallClock(WireCommandDeduplicator::Date date) { return Now{std::nullopt, date}; }

    double seconds() const;
};

struct Decision {
    // Run the request as this attempt, then complete or abandon the token.
    struct Apply {
        AttemptToken token;
        WireCommandRequest request;
        friend bool operator==(const Apply&, const Apply&) = default;
    };
    // Send this answer now; nothing is run.
    struct Reply {
        WireReceipt receipt;
        friend bool operator==(const Reply&, const Reply&) = default;
    };
    // An attempt for the id is still running; nothing to send yet.
    struct InFlight {
        std::string commandID;
        friend bool operator==(const InFlight&, const InFlight&) = default;
    };

    std::variant<Apply, Reply, InFlight> value;

    friend bool operator==(const Decision&, const Decision&) = default;
};

struct ExtensionDecision {
    struct Apply {
        AttemptToken token;
        WireExtensionCommandRequest request;
        friend bool operator==(const Apply&, const Apply&) = default;
    };
    using Reply = Decision::Reply;
    using InFlight = Decision::InFlight;

    std::variant<Apply, Reply, InFlight> value;

    friend bool operator==(const ExtensionDecision&, const ExtensionDecision&) = default;
};

// Answer lifetimes of the commands that may take long to carry out.
inline constexpr double recordTakeLifetime = 60;
inline constexpr double finishTakeLifetime = 180;
inline constexpr double resetLifetime = 180;

Decision decide(const WireCommandRequest& request, WireCommandDeduplicator& deduplicator, const Now& now);

// The answer to a request the codec refused with a schema error that still
// names the command id; none for every other error.
std::optional<Decision> decideUndecodable(const WireError& error, WireCommandDeduplicator& deduplicator,
                                          const Now& now);

// The receipt for the attempt's outcome (one that does not fit the command
// becomes the invalid-answer rejection), or none when the attempt is no longer
// the id's pending one: its late answer is not sent.
std::optional<WireReceipt> complete(const AttemptToken& token, const WireCommandRequest& request, WireOutcome outcome,
                                    WireCommandDeduplicator& deduplicator, const Now& now);

// Ends the attempt without an answer; a repeat of the id may run again unless
// its cue window has passed.
void abandon(const AttemptToken& token, WireCommandDeduplicator& deduplicator, const Now& now);

// "No result" receipts of the attempts that ran out of time, ascending by id.
std::vector<WireReceipt> expireOverdue(WireCommandDeduplicator& deduplicator, const Now& now);

// The same door for extension commands. now is the phone's clock, as clockNow
// above; a command whose variant is not durable needs fresh cue timing.
ExtensionDecision decideExtension(const WireExtensionCommandRequest& request, const WireVariantDescriptor& descriptor,
                                  WireCommandDeduplicator& deduplicator, double now);

std::optional<WireReceipt> completeExtension(const AttemptToken& token, const WireExtensionCommandRequest& request,
                                             const WireVariantDescriptor& descriptor, WireOutcome outcome, double now,
                                             WireCommandDeduplicator& deduplicator);

}  // namespace vesk::WireCommandIngress
