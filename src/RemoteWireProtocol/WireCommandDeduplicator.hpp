#pragma once

#include "RemoteWireProtocol/WireOutcome.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vesk {

// The answering side's memory of command ids: each id is run by at most one
// attempt at a time, a repeat of an answered id gets the same answer again,
// and an attempt that never finishes is answered "no result" once its
// lifetime has passed. Settled ids are forgotten after a retention time; a
// full table refuses new ids.
//
// Times are seconds; only their differences matter, so one deduplicator must
// always be given times of the same base. The overloads taking a wall-clock
// date count seconds from 2001-01-01 00:00:00 UTC. A plain value: its owner
// serialises every call.
class WireCommandDeduplicator {
public:
    using Date = std::chrono::system_clock::time_point;

    static constexpr std::int64_t defaultCapacity = 100000;
    static constexpr double defaultInFlightLifetime = 15;
    static constexpr double defaultSettledRetention = 300;
    static constexpr double capacityWarningFraction = 0.8;
    // Lifetimes and retention are bounded to this many seconds (about 31
    // years), so that an infinite one still compares and prints as a number.
    static constexpr double longestLifetime = 1e9;
    // The answer to a repeat of a cue-timed command whose cue window has passed.
    static constexpr std::string_view cueExpiredText = "Cue expired — press again";

    // No default member initialisers here: the optional tokens below need the
    // type complete before the class is.
    struct AttemptToken {
        std::string commandID;
        std::int64_t attempt;
        friend bool operator==(const AttemptToken&, const AttemptToken&) = default;
    };

    // What became of an id's latest attempt.
    struct Disposition {
        // The outcome that was, or will be, sent.
        struct Answered {
            WireOutcome outcome;
            friend bool operator==(const Answered&, const Answered&) = default;
        };
        struct Pending {
            friend bool operator==(const Pending&, const Pending&) = default;
        };
        // Ended without an answer; a repeat of the id may run again.
        struct Abandoned {
            friend bool operator==(const Abandoned&, const Abandoned&) = default;
        };

        std::variant<Answered, Pending, Abandoned> value;

        bool isPending() const { return std::holds_alternative<Pending>(value); }

        friend bool operator==(const Disposition&, const Disposition&) = default;
    };

    struct Entry {
        std::string commandID;
        bool isExtension = false;
        std::int64_t attempt = 1;
        Disposition disposition{Disposition::Pending{}};
        // Kept across later attempts: a cue window counts from here.
        double firstAdmittedAt = 0;
        double admittedAt = 0;
        double answerLifetime = 0;
        // When the entry last left pending.
        std::optional<double> settledAt = std::nullopt;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Admission {
        // Run the command now as this attempt.
        struct Apply {
            AttemptToken token;
            friend bool operator==(const Apply&, const Apply&) = default;
        };
        // The id is settled; answer with this outcome.
        struct Duplicate {
            WireOutcome outcome;
            friend bool operator==(const Duplicate&, const Duplicate&) = default;
        };
        // The id was not admitted; answer with this outcome.
        struct Refused {
            WireOutcome outcome;
            friend bool operator==(const Refused&, const Refused&) = default;
        };
        // An attempt for the id is still running.
        struct InFlight {
            friend bool operator==(const InFlight&, const InFlight&) = default;
        };

        std::variant<Apply, Duplicate, Refused, InFlight> value;

        std::optional<AttemptToken> token() const;

        friend bool operator==(const Admission&, const Admission&) = default;
    };

    // A capacity below 1 is taken as 1; a negative or NaN lifetime or
    // retention as 0.
    explicit WireCommandDeduplicator(std::int64_t capacity = defaultCapacity,
                                     double inFlightLifetime = defaultInFlightLifetime,
                                     double settledRetention = defaultSettledRetention);

    // Admits an id. The cue window (seconds from the id's first admission)
    // stops an abandoned attempt from running again once the press is too
    // old; an attempt admitted without an answer lifetime gets
    // inFlightLifetime.
    Admission admit(const std::string& commandID, bool isExtension, std::optional<double> cueWindow,
                    std::optional<double> answerLifetime, double now);
    Admission admit(const std::string& commandID, bool isExtension, std::optional<double> cueWindow,
                    std::optional<double> answerLifetime, Date date);

    // Settles the token's attempt, only while it is the id's pending attempt;
    // a pending disposition changes nothing.
    void resolve(const AttemptToken& token, const Disposition& disposition, double now);
    void resolve(const AttemptToken& token, const Disposition& disposition, Date date);

    // Forgets the entries settled at least settledRetention ago.
    void prune(double now);
    void prune(Date date);

    // Answers every attempt whose lifetime has run out with "no result",
    // ascending by command id.
    std::vector<std::pair<std::string, WireOutcome>> expireOverdue(double now);
    std::vector<std::pair<std::string, WireOutcome>> expireOverdue(Date date);

    bool isPending(const AttemptToken& token) const;
    // False for an unknown id.
    bool isExtension(const std::string& commandID) const;
    std::optional<Disposition> disposition(const std::string& commandID) const;
    std::int64_t count() const { return static_cast<std::int64_t>(entries_.size()); }
    bool hasRoom() const { return count() < capacity_; }
    bool isFull() const { return !hasRoom(); }

    // True once in the deduplicator's life: at the first call that finds at
    // least capacityWarningFraction of the capacity in use.
    bool shouldWarnAboutCapacity();

    // The rejection for an attempt that got no result within the lifetime.
    static WireOutcome noResultOutcome(double lifetime);
    WireOutcome defaultNoResultOutcome() const { return noResultOutcome(inFlightLifetime_); }

    // Seconds of the date since 2001-01-01 00:00:00 UTC.
    static double secondsSinceReferenceDate(Date date);

    std::int64_t capacity() const { return capacity_; }
    double inFlightLifetime() const { return inFlightLifetime_; }
    double settledRetention() const { return settledRetention_; }
    bool hasWarnedAboutCapacity() const { return hasWarnedAboutCapacity_; }

    // The settled queue is bookkeeping and takes no part.
    friend bool operator==(const WireCommandDeduplicator& a, const WireCommandDeduplicator& b);

private:
    struct SettledItem {
        std::string commandID;
        double at = 0;
    };

    void settle(Entry& entry, Disposition disposition, double now);
    void readmit(Entry& entry, double now);

    std::unordered_map<std::string, Entry> entries_;
    std::vector<SettledItem> settledQueue_;
    std::size_t settledHead_ = 0;
    std::int64_t capacity_;
    double inFlightLifetime_;
    double settledRetention_;
    bool hasWarnedAboutCapacity_ = false;
};

}  // namespace vesk

template <>
struct std::hash<vesk::WireCommandDeduplicator::AttemptToken> {
    std::size_t operator()(const vesk::WireCommandDeduplicator::AttemptToken& token) const noexcept {
        const std::size_t id = std::hash<std::string>{}(token.commandID);
        return id ^ (std::hash<std::int64_t>{}(token.attempt) + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
    }
};
