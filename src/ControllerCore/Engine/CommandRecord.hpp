#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireRequestPolicy.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// Why a command did not run, as the operator reads it.
struct CommandRejection {
    // The phone refused it with its own code.
    struct Phone {
        WireRejection::Code code = WireRejection::Code::failed;
        friend bool operator==(const Phone&, const Phone&) = default;
    };
    // The engine refused to send it.
    struct NotSent {
        friend bool operator==(const NotSent&, const NotSent&) = default;
    };
    // The engine found nothing to do.
    struct NothingToDo {
        friend bool operator==(const NothingToDo&, const NothingToDo&) = default;
    };
    using Code = std::variant<Phone, NotSent, NothingToDo>;

    Code code = NotSent{};
    // Shown to the operator as is: the phone's cleaned detail or the engine's own sentence.
    std::string detail;

    friend bool operator==(const CommandRejection&, const CommandRejection&) = default;
};

// Why a command's outcome is not known. None of these means the command failed.
enum class CommandUnknown { noAnswer, linkLost, invalidAnswer, relayPhoneOffline, relayBusy };

// The full sentence for an unknown outcome; each ends by telling the operator to check the device.
std::string_view sentence(CommandUnknown reason);
// The relay's part of the sentence, lower-case and without a full stop, for embedding in
// longer sentences; only for the two relay reasons.
std::optional<std::string_view> relayDetail(CommandUnknown reason);

// What the relay said about passing a command on.
enum class RelayRefusal { recipientOffline, rateLimited };

struct CommandReceiptState {
    struct Pending {
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Applied {
        // Where a beat-moving command left the phone's timeline.
        std::optional<WireBeatPosition> position;
        friend bool operator==(const Applied&, const Applied&) = default;
    };
    struct Declined {
        std::string beatId;
        WireDecline reason;
        friend bool operator==(const Declined&, const Declined&) = default;
    };
    struct Rejected {
        CommandRejection rejection;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Unknown {
        CommandUnknown reason = CommandUnknown::noAnswer;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<Pending, Applied, Declined, Rejected, Unknown> value;

    bool isPending() const { return std::holds_alternative<Pending>(value); }
    // A final state takes no further receipt. An unknown outcome is final only when the
    // answer was invalid: any other unknown may still be answered late.
    bool isFinal() const;

    // The short text the operator reads for this state.
    std::string text() const;

    friend bool operator==(const CommandReceiptState&, const CommandReceiptState&) = default;
};

// One command for one phone, sent or refused before sending.
struct CommandRecord {
    // The request id, or for a command refused before sending "local-<n>-<press UUID>".
    std::string id = {};
    Uuid press = {};
    PhoneID phone = {};
    // Absent for extension commands.
    std::optional<WireCommandKind> kind = std::nullopt;
    // Kept for resending; absent when the command was refused before sending.
    std::optional<WireExtensionCommandRequest> extensionRequest = std::nullopt;
    std::optional<WireVariantDescriptor> extensionDescriptor = std::nullopt;
    // Present exactly for extension commands.
    std::optional<std::string> extensionTable = std::nullopt;
    std::optional<std::string> extensionKind = std::nullopt;
    // Kept for resending; absent for extension commands and local refusals.
    std::optional<WireCommandRequest> request = std::nullopt;
    // The timeline revision the command was aimed at.
    std::optional<std::string> aimedRevision = std::nullopt;
    // Answer time-outs count from the first send; resends never move it.
    ControllerInstant firstSentAt = {};
    // Resend spacing counts from here.
    ControllerInstant lastSentAt = {};
    // 1 for a sent command, 0 for one refused before sending; one more per resend.
    std::int64_t sendCount = 0;
    CommandReceiptState state = {};
    std::optional<ControllerInstant> settledAt = std::nullopt;
    // The settling receipt came after the record had been marked unknown.
    bool answeredLate = false;
    bool linkDroppedWhilePending = false;
    std::optional<RelayRefusal> relayRefusal = std::nullopt;
    // An answer time-out the sender chose for this one command, in seconds.
    std::optional<double> answerLifetime = std::nullopt;

    // The delivery rules this record follows: its extension's descriptor, else its kind
    // (a record without either counts as resync).
    WireRequestPolicy requestPolicy() const;

    // The text shown for this record: the state's text, except that a text-size step the
    // phone refused shows the phone's detail alone.
    std::string outcomeText() const;
    // A refusal that only means there was nothing to do, which the operator need not be
    // warned about.
    bool isNothingToDoRefusal() const;

    friend bool operator==(const CommandRecord&, const CommandRecord&) = default;
};

// A record as the ledger shares it with snapshots and results: copying one shares the
// record, and the ledger replaces a shared record instead of changing it. Never empty.
// Compares by the record's value.
class CommandRecordRef {
public:
    explicit CommandRecordRef(CommandRecord record)
        : record_(std::make_shared<const CommandRecord>(std::move(record))) {}

    const CommandRecord& operator*() const { return *record_; }
    const CommandRecord* operator->() const { return record_.get(); }
    const CommandRecord& get() const { return *record_; }

    friend bool operator==(const CommandRecordRef& a, const CommandRecordRef& b) {
        return a.record_ == b.record_ || *a.record_ == *b.record_;
    }

private:
    std::shared_ptr<const CommandRecord> record_;
};

}  // namespace vesk
