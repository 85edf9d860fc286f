#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorTrust/TrustStoreError.hpp"

#include <deque>
#include <mutex>
#include <vector>

namespace vesk {

// The one source of random bytes and identifiers for keys, nonces and attempt ids.
class TrustRandomness {
public:
    virtual ~TrustRandomness() = default;

    // Exactly `count` random bytes.
    virtual Expected<Bytes, TrustStoreError> randomBytes(int count) = 0;
    virtual Expected<Uuid, TrustStoreError> randomUUID() = 0;
};

// The system's cryptographically secure generator. Its UUIDs are 128 random bits, without the version and
// variant bits of a standard random UUID.
class SystemTrustRandomness final : public TrustRandomness {
public:
    Expected<Bytes, TrustStoreError> randomBytes(int count) override;
    Expected<Uuid, TrustStoreError> randomUUID() override;
};

// Frees the calling thread's generator state now instead of when the thread ends. Worker threads of a pool
// can still be ending while the crypto library cleans up at process exit, and their state then stays behind.
void releaseThreadRandomnessState();

// Fixed queues for repeatable runs. Each byte request takes the next chunk, which must have the asked length;
// a chunk of another length is used up all the same and the request fails.
class DeterministicTrustRandomness final : public TrustRandomness {
public:
    DeterministicTrustRandomness(std::vector<Bytes> byteChunks, std::vector<Uuid> uuids);

    Expected<Bytes, TrustStoreError> randomBytes(int count) override;
    Expected<Uuid, TrustStoreError> randomUUID() override;

private:
    std::mutex lock_;
    std::deque<Bytes> byteChunks_;
    std::deque<Uuid> uuids_;
};

// Fails every request.
class FailingTrustRandomness final : public TrustRandomness {
public:
    Expected<Bytes, TrustStoreError> randomBytes(int count) override;
    Expected<Uuid, TrustStoreError> randomUUID() override;
};

}  // namespace vesk
