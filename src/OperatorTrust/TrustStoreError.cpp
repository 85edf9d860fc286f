#include "OperatorTrust/TrustStoreError.hpp"

#include "Foundation/Overloaded.hpp"

namespace vesk {

std::string TrustStoreError::description() const {
    return std::visit(Overloaded{
                          [](const StorageFailure& e) { return "storageFailure(" + std::to_string(e.status) + ")"; },
                          [](const InvalidStoredValue&) { return std::string("invalidStoredValue"); },
                          [](const InvalidPrivateKey&) { return std::string("invalidPrivateKey"); },
                          [](const RandomnessExhausted&) { return std::string("randomnessExhausted"); },
                          [](const ReplayDetected&) { return std::string("replayDetected"); },
                          [](const ConcurrentModification&) { return std::string("concurrentModification"); },
                      },
                      reason);
}

}  // namespace vesk
