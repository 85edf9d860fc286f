#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vesk {

// Every failure of the trust store. It carries no text of its own: the layers above turn it into their
// sentences.
struct TrustStoreError {
    // A storage or the system random source failed; the status is that source's own code.
    struct StorageFailure {
        std::int32_t status;
        friend bool operator==(const StorageFailure&, const StorageFailure&) = default;
    };
    // A stored value cannot be read as what it should hold.
    struct InvalidStoredValue {
        friend bool operator==(const InvalidStoredValue&, const InvalidStoredValue&) = default;
    };
    // Sixteen random draws in a row were not usable as private keys.
    struct InvalidPrivateKey {
        friend bool operator==(const InvalidPrivateKey&, const InvalidPrivateKey&) = default;
    };
    // A randomness source cannot give what was asked.
    struct RandomnessExhausted {
        friend bool operator==(const RandomnessExhausted&, const RandomnessExhausted&) = default;
    };
    // Kept for completeness of the error set; nothing raises it.
    struct ReplayDetected {
        friend bool operator==(const ReplayDetected&, const ReplayDetected&) = default;
    };
    // A compare-and-swap lost, and the value it lost to was gone on re-reading.
    struct ConcurrentModification {
        friend bool operator==(const ConcurrentModification&, const ConcurrentModification&) = default;
    };

    using Reason = std::variant<StorageFailure, InvalidStoredValue, InvalidPrivateKey, RandomnessExhausted,
                                ReplayDetected, ConcurrentModification>;
    Reason reason;

    static TrustStoreError storageFailure(std::int32_t status) { return {StorageFailure{status}}; }
    static TrustStoreError invalidStoredValue() { return {InvalidStoredValue{}}; }
    static TrustStoreError invalidPrivateKey() { return {InvalidPrivateKey{}}; }
    static TrustStoreError randomnessExhausted() { return {RandomnessExhausted{}}; }
    static TrustStoreError replayDetected() { return {ReplayDetected{}}; }
    static TrustStoreError concurrentModification() { return {ConcurrentModification{}}; }

    // A diagnostic rendering of the value, e.g. `storageFailure(-25300)`, for texts that are logged and never parsed.
    std::string description() const;

    friend bool operator==(const TrustStoreError&, const TrustStoreError&) = default;
};

}  // namespace vesk
