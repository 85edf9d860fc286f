#pragma once

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vesk {

// What applyReceipt made of a receipt. Only the first three changed the ledger.
struct ReceiptResult {
    struct Settled {
        CommandRecordRef record;
        friend bool operator==(const Settled&, const Settled&) = default;
    };
    // The record had been marked unknown and is now settled after all.
    struct LateAnswer {
        CommandRecordRef record;
        friend bool operator==(const LateAnswer&, const LateAnswer&) = default;
    };
    // The outcome is not one the command permits; the record is now unknown for good.
    struct InvalidAnswer {
        CommandRecordRef record;
        friend bool operator==(const InvalidAnswer&, const InvalidAnswer&) = default;
    };
    struct Duplicate {
        friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };
    struct UnknownCommand {
        friend bool operator==(const UnknownCommand&, const UnknownCommand&) = default;
    };
    // The command was sent over another phone link than the one that answered.
    struct WrongPhone {
        friend bool operator==(const WrongPhone&, const WrongPhone&) = default;
    };

    std::variant<Settled, LateAnswer, InvalidAnswer, Duplicate, UnknownCommand, WrongPhone> value;

    friend bool operator==(const ReceiptResult&, const ReceiptResult&) = default;
};

// One operator press and what became of it on each phone.
struct PressSummary {
    Uuid press;
    // In ledger order.
    std::vector<CommandRecordRef> records;

    std::size_t pendingCount() const;
    std::size_t appliedCount() const;
    std::size_t declinedCount() const;
    std::size_t rejectedCount() const;
    std::size_t unknownCount() const;

    friend bool operator==(const PressSummary&, const PressSummary&) = default;
};

// The engine's memory of every command it sent to a phone or refused before sending:
// one record per command per phone, settled by the phone's receipt, marked unknown when
// the answer does not come in time, and kept small (at most `capacity` records; settled
// ones go `settledRetention` seconds after settling).
//
// A plain value with no clock of its own: every operation that needs the time takes it.
// Records are shared, so copying the ledger (as the engine does on every tick) copies
// handles, not records. Besides the records it keeps an index by command id and one by
// phone, so that receipts and the per-phone lists the engine publishes on every tick cost
// a lookup rather than a pass over the whole ledger.
class CommandLedger {
public:
    static constexpr std::size_t capacity = 1024;
    static constexpr double settledRetention = 300;

    // Every kept record, oldest first, in the order appended.
    const std::deque<CommandRecordRef>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    std::int64_t localSequence() const { return localSequence_; }
    // Moves whenever a record is added, replaced or removed.
    std::uint64_t changeCount() const { return changeCount_; }
    // The change count at the last change to one of the phone's records; 0 when none ever changed.
    std::uint64_t phoneChangedAt(const PhoneID& phone) const {
        const auto found = phoneChangedAt_.find(phone);
        return found == phoneChangedAt_.end() ? 0 : found->second;
    }

    // Records a command about to be sent: pending, sent once.
    CommandRecordRef initForCommand(const WireCommandRequest& request, const PhoneID& phone, Uuid press,
                                    ControllerInstant now, std::optional<std::string> aimedRevision = std::nullopt,
                                    std::optional<double> answerLifetime = std::nullopt);
    // Records an extension command: pending, or with a refusal detail, refused before sending.
    CommandRecordRef initForExtension(const WireExtensionCommandRequest& request,
                                      std::optional<WireVariantDescriptor> descriptor, const PhoneID& phone, Uuid press,
                                      ControllerInstant now, std::optional<std::string> refusalDetail = std::nullopt);
    // Records a command the engine refused before sending, under the next local id.
    CommandRecordRef initRefusedLocally(std::optional<WireCommandKind> kind, const PhoneID& phone, Uuid press,
                                        ControllerInstant now, std::string detail, bool nothingToDoRefusal);

    // Adds the record and trims the ledger to capacity. A record whose id is already
    // known is dropped and the stored one returned.
    CommandRecordRef append(CommandRecord record);

    std::optional<CommandRecordRef> record(std::string_view commandID) const;
    PressSummary pressSummary(Uuid press) const;
    std::vector<CommandRecordRef> allRecordsForPhone(const PhoneID& phone) const;
    // Whether any of the phone's records still waits for its answer.
    bool hasPending(const PhoneID& phone) const;
    // The last n of the phone's records whose kind is not excluded, in ledger order.
    // Extension records always pass the kind filter; an extension record whose
    // descriptor is unknown is never listed.
    std::vector<CommandRecordRef> recordsForPhone(const PhoneID& phone, const std::set<WireCommandKind>& excludedKinds,
                                                  std::size_t n) const;
    // The same over several phones: the last n of their records together.
    std::vector<CommandRecordRef> recentRecords(const std::set<PhoneID>& phones,
                                                const std::set<WireCommandKind>& excludedKinds, std::size_t n) const;
    std::optional<CommandRecordRef> latestRecord(const PhoneID& phone) const;

    // Settles the record the receipt answers, if the phone that delivered it is the one it was sent to.
    ReceiptResult applyReceipt(const WireReceipt& receipt, const PhoneID& deliveredBy, ControllerInstant now);
    // Marks every pending record past its answer time-out unknown, with the reason its
    // answer is missing; returns the changed records in ledger order.
    std::vector<CommandRecordRef> expireUnanswered(ControllerInstant now);
    // Drops records settled settledRetention seconds ago or more; true when any went.
    bool pruneSettled(ControllerInstant now);
    // Counts a resend of each listed record that is still pending.
    void noteResent(const std::vector<std::string>& commandIDs, ControllerInstant now);
    void markLinkDropped(const PhoneID& phone);
    // Notes the relay's refusal on pending relay records (of that phone only, when given).
    // Once a record is marked recipientOffline it stays so. True when a record changed.
    bool markRelayRefusal(RelayRefusal refusal, const std::optional<PhoneID>& phone = std::nullopt);

    // The v1 requests of the phone that should go out again now. A reset aimed at another
    // timeline revision than the current one is never sent again.
    std::vector<WireCommandRequest> commandRequestsToResend(const PhoneID& phone, bool ignoreSpacing,
                                                            const std::optional<std::string>& currentRevision,
                                                            ControllerInstant now) const;
    std::vector<WireExtensionCommandRequest> extensionRequestsToResend(const PhoneID& phone, bool ignoreSpacing,
                                                                       ControllerInstant now) const;

private:
    // Records are numbered in append order; positions shift on removal, numbers do not,
    // so the indexes hold numbers and a number finds its position by binary search.
    using Ordinal = std::uint64_t;

    std::optional<std::size_t> position(Ordinal ordinal) const;
    std::optional<std::size_t> position(std::string_view commandID) const;
    void replace(std::size_t position, CommandRecord record);
    void trimToCapacity();
    void removeAt(std::size_t position);
    void notePhoneChanged(const PhoneID& phone) { phoneChangedAt_[phone] = ++changeCount_; }
    // Each phone's records with their numbers, rising. The records are shared with
    // records_, so the per-phone lists read no positions.
    struct PhoneEntry {
        Ordinal ordinal;
        CommandRecordRef record;
    };
    const std::vector<PhoneEntry>* entriesOfPhone(const PhoneID& phone) const;
    // Visits the position of each of the phone's records, oldest first.
    template <class Visit>
    void forEachPositionOfPhone(const PhoneID& phone, Visit&& visit) const;

    struct TransparentStringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    // The numbers of records that are no longer pending, smallest on top, so that a full
    // ledger finds its oldest settled record without walking past the pending ones in
    // front of it. Numbers of records removed since are dropped when they reach the top.
    std::priority_queue<Ordinal, std::vector<Ordinal>, std::greater<>> settledOrdinals_;
    void noteSettled(Ordinal ordinal);

    // Double-ended: a full ledger drops its oldest record on every append.
    std::deque<CommandRecordRef> records_;
    // The number of each record, parallel to records_ and rising.
    std::deque<Ordinal> ordinals_;
    Ordinal nextOrdinal_ = 0;
    std::unordered_map<std::string, Ordinal, TransparentStringHash, std::equal_to<>> indexByID_;
    std::unordered_map<PhoneID, std::vector<PhoneEntry>> indexByPhone_;
    std::int64_t localSequence_ = 0;
    std::uint64_t changeCount_ = 0;
    // Lets a reader of the per-phone lists tell which phones' lists may differ
    // since it last read them; kept for every phone ever recorded.
    std::unordered_map<PhoneID, std::uint64_t> phoneChangedAt_;
};

}  // namespace vesk
