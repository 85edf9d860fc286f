#pragma once

#include "OperatorTrust/TrustStorage.hpp"

#include <cstdint>
#include <string>

namespace vesk {

// A trust storage in the Secret Service of the session (gnome-keyring, KWallet, KeePassXC and the like). Every
// value is one item found by two attributes, "service" (this storage's service) and "account"; new items go into
// the Secret Service's default collection. The calls block until the Secret Service answers.
//
// A Secret Service that cannot be reached, or a collection or item that is locked, is a storageFailure: this
// storage never asks the user to unlock anything and never falls back to a file.
//
// The statuses of storageFailure: libsecret's own error codes as they are (lockedStatus for something locked,
// noSuchObjectStatus when there is no default collection to add an item to), GLib's D-Bus error codes plus 1000
// (no Secret Service on the bus, a call that timed out), GLib's I/O error codes plus 2000 (no session bus,
// errors the Secret Service named itself), and otherStatus for anything else.
class KeychainTrustStorage final : public TrustStorage {
public:
    // The service under which the operator identity is kept.
    static constexpr std::string_view operatorTrustService = "com.trellimond.operator-trust-kit";

    static constexpr std::int32_t lockedStatus = 2;
    static constexpr std::int32_t noSuchObjectStatus = 3;
    static constexpr std::int32_t dbusErrorBase = 1000;
    static constexpr std::int32_t ioErrorBase = 2000;
    static constexpr std::int32_t otherStatus = 9999;

    explicit KeychainTrustStorage(std::string service);

    Expected<std::optional<Bytes>, TrustStoreError> read(std::string_view account) override;
    Expected<void, TrustStoreError> write(ByteView bytes, std::string_view account) override;
    Expected<void, TrustStoreError> remove(std::string_view account) override;
    // Serialised against every other compare-and-swap of this process by one lock shared by all instances. The
    // Secret Service has no transactions, so another process writing the same item in between is not excluded.
    Expected<bool, TrustStoreError> compareAndSwap(const std::optional<Bytes>& expected, ByteView replacement,
                                                   std::string_view account) override;

    // Deletes every item of this service, whatever its account.
    Expected<void, TrustStoreError> removeAll();

private:
    std::string service_;
};

}  // namespace vesk
