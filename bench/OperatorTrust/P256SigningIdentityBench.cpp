#include "OperatorTrust/P256SigningIdentity.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace vesk;

// A fixed scalar, so that every run signs and checks with the same key.
const P256SigningIdentity& phoneKey() {
    static const P256SigningIdentity identity = [] {
        Bytes scalar(P256SigningIdentity::rawPrivateKeySize, 0x5a);
        auto made = P256SigningIdentity::fromRawPrivateKey(scalar);
        if (!made) std::abort();
        return *made;
    }();
    return identity;
}

// About the size of a handshake transcript.
const Bytes& transcript() {
    static const Bytes bytes = [] {
        const std::string text(300, 't');
        return Bytes(text.begin(), text.end());
    }();
    return bytes;
}

const Bytes& phoneSignature() {
    static const Bytes signature = [] {
        auto made = phoneKey().sign(transcript());
        if (!made) std::abort();
        return *made;
    }();
    return signature;
}

// Importing a phone's key from the 65 bytes of its challenge.
void BM_P256PublicKeyImport(benchmark::State& state) {
    const Bytes& point = phoneKey().publicKeyX963();
    for (auto _ : state) {
        auto key = P256PublicKey::fromX963(point);
        if (!key) std::abort();
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_P256PublicKeyImport);

// Checking one of the phone's signatures with its imported key.
void BM_P256PublicKeyVerify(benchmark::State& state) {
    const auto key = P256PublicKey::fromX963(phoneKey().publicKeyX963());
    if (!key) std::abort();
    for (auto _ : state) {
        if (!key->isValidSignature(phoneSignature(), transcript())) std::abort();
    }
}
BENCHMARK(BM_P256PublicKeyVerify);

// The operator's proof.
void BM_P256SigningIdentitySign(benchmark::State& state) {
    for (auto _ : state) {
        auto signature = phoneKey().sign(transcript());
        if (!signature) std::abort();
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(BM_P256SigningIdentitySign);

// The signing identity from its stored scalar, as every attempt loads it.
void BM_P256SigningIdentityFromScalar(benchmark::State& state) {
    const Bytes scalar = phoneKey().rawPrivateKey();
    for (auto _ : state) {
        auto identity = P256SigningIdentity::fromRawPrivateKey(scalar);
        if (!identity) std::abort();
        benchmark::DoNotOptimize(identity);
    }
}
BENCHMARK(BM_P256SigningIdentityFromScalar);

// The crypto of one command handshake on the main thread: the phone's key imported, its challenge and its result
// checked, the proof signed.
void BM_P256CommandHandshakeCrypto(benchmark::State& state) {
    const Bytes& point = phoneKey().publicKeyX963();
    for (auto _ : state) {
        auto key = P256PublicKey::fromX963(point);
        if (!key || !key->isValidSignature(phoneSignature(), transcript())) std::abort();
        auto proof = phoneKey().sign(transcript());
        if (!proof || !key->isValidSignature(phoneSignature(), transcript())) std::abort();
    }
}
BENCHMARK(BM_P256CommandHandshakeCrypto);

}  // namespace
