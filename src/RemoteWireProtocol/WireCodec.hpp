#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// A frame that JSON cannot express, refused before any check of the codec: a
// number that is not finite, or a text that is not UTF-8. The path names the
// member ("colorGrading.gamma", "beats[3].title").
struct WireWriterError {
    std::string path;
    std::string problem;

    std::string text() const { return path.empty() ? problem : path + ": " + problem; }

    friend bool operator==(const WireWriterError&, const WireWriterError&) = default;
};

// Why a frame gave no bytes: a refusal of the codec, of the JSON writer, or a
// member that did not read (an extension payload that is not JSON).
using WireFrameEncodingError = std::variant<WireError, WireWriterError, WireDecodingError>;

// The one way frames leave and enter: the canonical bytes of a frame body,
// with or without the 4-byte big-endian length in front, and back. Every
// decode takes the sender's role, so that one codec serves both ends of the
// wire. It holds no state and may run on any thread.
struct WireCodec {
    static constexpr std::size_t lengthPrefixBytes = 4;

    // The frame at the front of a buffer and the bytes it took, prefix and
    // body; whatever follows it is left for the next call.
    struct DecodedFrame {
        WireFrame frame;
        std::size_t byteCount = 0;

        friend bool operator==(const DecodedFrame&, const DecodedFrame&) = default;
    };

    // The canonical body of a frame of the base protocol. The sender's right
    // to send the frame is the receiver's to judge.
    static Expected<Bytes, WireFrameEncodingError> encode(const WireFrame& frame);
    // Extension frames too, checked against the tables as their receiver
    // would check them.
    static Expected<Bytes, WireFrameEncodingError> encodeWithTables(const WireFrame& frame, const WireTableSet& tables);
    static Expected<Bytes, WireFrameEncodingError> encodeFramed(const WireFrame& frame);
    static Expected<Bytes, WireFrameEncodingError> encodeFramedWithTables(const WireFrame& frame,
                                                                          const WireTableSet& tables);

    // The frame a body holds, accepted only in its canonical form and only
    // from a role that may send it.
    static Expected<WireFrame, WireFrameDecodingError> decode(ByteView body, WireRole sender);
    static Expected<WireFrame, WireFrameDecodingError> decodeWithTables(ByteView body, WireRole sender,
                                                                        const WireTableSet& tables);

    // The body length announced at the front of the buffer, or none while
    // fewer than 4 bytes are there. A length that no frame may have is
    // refused as soon as the prefix is in, before any body byte.
    static Expected<std::optional<std::int64_t>, WireError> readLengthPrefix(ByteView buffer);

    // The first frame of the buffer, or none while it is not complete. The
    // buffer is a view from the caller's read position: the caller moves
    // that position on by the byte count instead of copying what remains.
    static Expected<std::optional<DecodedFrame>, WireFrameDecodingError> decodeFramed(ByteView buffer, WireRole sender);
    static Expected<std::optional<DecodedFrame>, WireFrameDecodingError> decodeFramedWithTables(
        ByteView buffer, WireRole sender, const WireTableSet& tables);
};

}  // namespace vesk
