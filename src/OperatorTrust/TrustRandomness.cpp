#include "OperatorTrust/TrustRandomness.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>

namespace vesk {

Expected<Bytes, TrustStoreError> SystemTrustRandomness::randomBytes(int count) {
    if (count < 0) return Unexpected(TrustStoreError::randomnessExhausted());
    Bytes bytes(static_cast<std::size_t>(count));
    if (count == 0) return bytes;
    if (RAND_bytes(bytes.data(), count) != 1) {
        const unsigned long error = ERR_get_error();
        ERR_clear_error();
        const int reason = ERR_GET_REASON(error);
        return Unexpected(TrustStoreError::storageFailure(reason != 0 ? reason : -1));
    }
    return bytes;
}

Expected<Uuid, TrustStoreError> SystemTrustRandomness::randomUUID() {
    auto bytes = randomBytes(static_cast<int>(Uuid::Bytes{}.size()));
    if (!bytes) return Unexpected(bytes.error());
    Uuid::Bytes uuid{};
    std::copy(bytes->begin(), bytes->end(), uuid.begin());
    return Uuid(uuid);
}

void releaseThreadRandomnessState() {
    OPENSSL_thread_stop();
}

DeterministicTrustRandomness::DeterministicTrustRandomness(std::vector<Bytes> byteChunks, std::vector<Uuid> uuids)
    : byteChunks_(std::make_move_iterator(byteChunks.begin()), std::make_move_iterator(byteChunks.end())),
      uuids_(uuids.begin(), uuids.end()) {}

Expected<Bytes, TrustStoreError> DeterministicTrustRandomness::randomBytes(int count) {
    std::lock_guard guard(lock_);
    if (byteChunks_.empty()) return Unexpected(TrustStoreError::randomnessExhausted());
    Bytes chunk = std::move(byteChunks_.front());
    byteChunks_.pop_front();
    if (count < 0 || chunk.size() != static_cast<std::size_t>(count)) {
        return Unexpected(TrustStoreError::randomnessExhausted());
    }
    return chunk;
}

Expected<Uuid, TrustStoreError> DeterministicTrustRandomness::randomUUID() {
    std::lock_guard guard(lock_);
    if (uuids_.empty()) return Unexpected(TrustStoreError::randomnessExhausted());
    const Uuid uuid = uuids_.front();
    uuids_.pop_front();
    return uuid;
}

Expected<Bytes, TrustStoreError> FailingTrustRandomness::randomBytes(int) {
    return Unexpected(TrustStoreError::randomnessExhausted());
}

Expected<Uuid, TrustStoreError> FailingTrustRandomness::randomUUID() {
    return Unexpected(TrustStoreError::randomnessExhausted());
}

}  // namespace vesk
