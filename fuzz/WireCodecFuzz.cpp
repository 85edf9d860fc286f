/*
 * Reads the input as a stream of length-prefixed frames, once for each sender role, and aborts
 * when two ways of handling the same frame disagree. readStream steps from frame to frame by the
 * announced length, and for each whole frame compares the framed decoder, the bare body decoder,
 * the encoders and the relay's verdict. The decoders, the table encoder and the relay all get the
 * one set from tables(), so a difference between them cannot come from differing tables.
 */
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireRelayPolicy.hpp"
#include "support/WireExtensionSamples.hpp"

#include <algorithm>
#include <cstdlib>
#include <variant>

namespace {

using namespace vesk;

void require(bool condition) {
    if (!condition) std::abort();
}

const WireTableSet& tables() {
    static const WireTableSet set = [] {
        auto made = WireTableSet::make(WireSchema::shared(), {vesk::testing::rigTable()});
        require(made.has_value());
        return std::move(*made);
    }();
    return set;
}

bool sameBytes(const Bytes& a, ByteView b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Compared byte for byte with the encoder's output, so the text must stay in the exact form the
// encoder writes.
const Bytes barePong = bytesOf(R"({"type":"pong"})");

bool isBarePong(const WireFrame& frame) {
    const auto* pong = std::get_if<WireFrame::Pong>(&frame.value);
    return pong != nullptr && !pong->answer;
}

bool isNearbyOnly(const WireFrame& frame) {
    const auto* request = std::get_if<WireFrame::ExtCommandRequest>(&frame.value);
    if (request == nullptr) return false;
    // A kind the tables do not hold gives a null variant, which counts as not nearby-only.
    const WireVariantDescriptor* variant =
        tables().descriptor(request->request.table, request->request.command.kind, false);
    return variant != nullptr && variant->lanOnly;
}

// Every frame the codec takes from the stream writes back as exactly the bytes
// it came in, but for a pong that lacks one of its readings; the relay lets
// through exactly the bodies the codec takes, but for nearby-only extension
// commands.
void readStream(ByteView stream, WireRole sender) {
    std::size_t offset = 0;
    while (true) {
        const ByteView rest = stream.subspan(offset);
        const auto framed = WireCodec::decodeFramedWithTables(rest, sender, tables());
        const auto announced = WireCodec::readLengthPrefix(rest);
        // Without a readable length the framed decoder may fail or wait for more bytes, but it
        // must not hand out a frame.
        if (!announced || !*announced) {
            require(!framed.has_value() || !framed->has_value());
            return;
        }
        const auto byteCount = WireCodec::lengthPrefixBytes + static_cast<std::size_t>(**announced);
        // The length is known but the body is cut short, say 10 bytes announced and 6 present.
        // That must read as no frame yet rather than as an error.
        if (rest.size() < byteCount) {
            require(framed.has_value() && !framed->has_value());
            return;
        }

        const ByteView body = rest.subspan(WireCodec::lengthPrefixBytes, byteCount - WireCodec::lengthPrefixBytes);
        const auto bare = WireCodec::decodeWithTables(body, sender, tables());
        require(framed.has_value() == bare.has_value());
        const bool forwarded = std::holds_alternative<WireRelayPolicy::Verdict::Forward>(
            WireRelayPolicy::verdict(body, sender, tables()).value);
        if (bare) {
            require((*framed)->byteCount == byteCount && (*framed)->frame == *bare);
            // A pong with only some of its readings reads as a bare pong.
            const ByteView expected = isBarePong(*bare) ? ByteView(barePong) : body;
            const auto written = WireCodec::encodeWithTables(*bare, tables());
            require(written.has_value() && sameBytes(*written, expected));
            const WireFrameType type = bare->type();
            // The plain encoder gets no tables, so the two extension types are left out of this
            // comparison.
            if (type != WireFrameType::extCommandRequest && type != WireFrameType::extState) {
                const auto base = WireCodec::encode(*bare);
                require(base.has_value() && sameBytes(*base, expected));
            }
            require(forwarded != isNearbyOnly(*bare));
        } else {
            require(framed.error() == bare.error());
            require(!forwarded);
        }
        // A refused body is stepped over too, so the frames behind it are still checked. The
        // offset cannot pass the end, because rest held at least byteCount bytes.
        offset += byteCount;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (WireRole sender : allCases<WireRole>()) readStream(ByteView(data, size), sender);
    return 0;
}
