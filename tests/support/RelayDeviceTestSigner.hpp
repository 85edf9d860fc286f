#pragma once

#include "ControllerCore/Relay/RelayDeviceProof.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vesk {

// Signs relay device proofs with a P-256 key, as a phone's device key does.
class RelayDeviceTestSigner final : public RelayDeviceSigning {
public:
    RelayDeviceTestSigner(std::string deviceID, P256SigningIdentity key)
        : deviceID_(std::move(deviceID)), key_(std::move(key)) {}
    // A fixed key whose private scalar is 32 bytes of the given value.
    RelayDeviceTestSigner(std::string deviceID, std::uint8_t scalarByte)
        : RelayDeviceTestSigner(std::move(deviceID), *P256SigningIdentity::fromRawPrivateKey(Bytes(32, scalarByte))) {}

    std::string deviceID() const override { return deviceID_; }
    Bytes publicKey() const override { return key_.publicKeyX963(); }
    std::optional<Bytes> sign(ByteView data) const override {
        auto signature = key_.sign(data);
        if (!signature) return std::nullopt;
        return *signature;
    }

private:
    std::string deviceID_;
    P256SigningIdentity key_;
};

}  // namespace vesk
