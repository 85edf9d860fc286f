#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int64_t wireDepth = 8;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const ByteView bytes(data, size);

    // Canonical bytes are the one form of their value.
    const std::optional<WireJSONValue> strict = WireCanonicalJSON::parse(bytes, wireDepth, false);
    if (strict) {
        const std::optional<Bytes> written = WireCanonicalJSON::canonicalData(*strict, wireDepth);
        require(written && std::equal(written->begin(), written->end(), bytes.begin(), bytes.end()));
    }

    // Read into the tree of the inputs before, the lenient reading gives the
    // same value as one read afresh, or none when that gives none.
    static WireJSONValue reused;
    const bool read = WireCanonicalJSON::parse(bytes, wireDepth, true, reused);

    // Relaxed number text still yields a value whose writing is canonical.
    const std::optional<WireJSONValue> lenient = WireCanonicalJSON::parse(bytes, wireDepth, true);
    require(!strict || (lenient && *lenient == *strict));
    require(read == lenient.has_value() && (lenient ? reused == *lenient : reused.isNull()));
    if (lenient) {
        const std::optional<Bytes> written = WireCanonicalJSON::canonicalData(*lenient, wireDepth);
        require(written.has_value());
        const std::optional<WireJSONValue> reparsed = WireCanonicalJSON::parse(*written, wireDepth, false);
        require(reparsed && *reparsed == *lenient);

        // A bare number reads as the standard library reads it.
        if (const double* number = lenient->number()) {
            const char* text = reinterpret_cast<const char*>(data);
            double expected = 0;
            const auto result = std::from_chars(text, text + size, expected);
            if (result.ec == std::errc()) require(result.ptr == text + size && expected == *number);
        }
    }

    // The writer takes a string exactly when it is UTF-8, and the parser gives it back.
    const WireJSONValue text(std::string(data, data + size));
    if (const std::optional<Bytes> written = WireCanonicalJSON::canonicalData(text, wireDepth)) {
        const std::optional<WireJSONValue> reparsed = WireCanonicalJSON::parse(*written, wireDepth, false);
        require(reparsed && *reparsed == text);
    }
    return 0;
}
