#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "OperatorTrust/TrustStorage.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// The public key each nearby device first proved itself with, by its advertised device id. A device id is only
// advertised, so without a pin any host that advertises a known id and completes a handshake is taken for that
// device; with one, the next dial expects the same key. Kept in a trust storage next to the operator identity so
// that it outlives a restart. One account holds every pin, oldest first.
class PinnedTargetKeyRepository {
public:
    static constexpr std::string_view account = "pins.target.v1";
    // Each pin follows a completed handshake, but the device ids come from the network: the oldest pins give way
    // beyond this many.
    static constexpr std::size_t maximumPins = 1024;
    static constexpr std::size_t maximumKeyBytes = 133;

    using Pins = std::map<std::string, Bytes>;

    explicit PinnedTargetKeyRepository(std::shared_ptr<TrustStorage> storage);

    // Every pin; none stored is an empty set, unreadable stored bytes are invalidStoredValue.
    Expected<Pins, TrustStoreError> load() const;
    // Pins the key for the device, replacing any earlier pin of it.
    Expected<void, TrustStoreError> pin(const std::string& deviceID, ByteView key) const;
    // Pins every key in one read and one write of the storage, in the map's order.
    Expected<void, TrustStoreError> pin(const Pins& pins) const;
    // Forgets the device's pin; no pin is no error.
    Expected<void, TrustStoreError> forget(const std::string& deviceID) const;

private:
    std::shared_ptr<TrustStorage> storage_;
};

}  // namespace vesk
