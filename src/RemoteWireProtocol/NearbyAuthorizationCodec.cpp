#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationPayloadJSON.hpp"

namespace vesk::NearbyAuthorizationCodec {
namespace {

namespace Limits = NearbyAuthorizationLimits;

constexpr std::size_t headerSize = 7;

template <typename Record>
Expected<NearbyAuthorizationFrame, NearbyAuthorizationError> readRecord(ByteView payload) {
    auto record = NearbyAuthorizationPayloadJSON::read<Record>(payload);
    if (!record) return Unexpected(std::move(record).error());
    return NearbyAuthorizationFrame(std::move(*record));
}

Expected<NearbyAuthorizationFrame, NearbyAuthorizationError> readPayload(NearbyAuthorizationFrameKind kind,
                                                                         ByteView payload) {
    switch (kind) {
        case NearbyAuthorizationFrameKind::operatorHello:
            return readRecord<NearbyOperatorHello>(payload);
        case NearbyAuthorizationFrameKind::targetChallenge:
            return readRecord<NearbyTargetChallenge>(payload);
        case NearbyAuthorizationFrameKind::operatorProof:
            return readRecord<NearbyOperatorProof>(payload);
        case NearbyAuthorizationFrameKind::authorizationCancel:
            return readRecord<NearbyAuthorizationCancel>(payload);
        case NearbyAuthorizationFrameKind::authorizationResult:
            return readRecord<NearbyAuthorizationResult>(payload);
        case NearbyAuthorizationFrameKind::videoHello:
            return readRecord<NearbyVideoHello>(payload);
        case NearbyAuthorizationFrameKind::videoChallenge:
            return readRecord<NearbyVideoChallenge>(payload);
        case NearbyAuthorizationFrameKind::videoProof:
            return readRecord<NearbyVideoProof>(payload);
        case NearbyAuthorizationFrameKind::videoAuthorizationResult:
            return readRecord<NearbyVideoAuthorizationResult>(payload);
    }
    return Unexpected(NearbyAuthorizationError::unknownKind(rawValue(kind)));
}

}  // namespace

std::optional<std::uint32_t> announcedLength(ByteView bytes) {
    if (bytes.size() < lengthPrefixByteCount) return std::nullopt;
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

Expected<std::optional<std::uint32_t>, NearbyAuthorizationError> readLengthPrefix(ByteView bytes) {
    const auto length = announcedLength(bytes);
    if (!length) return std::nullopt;
    if (*length < Limits::minimumFrameLength) return Unexpected(NearbyAuthorizationError::invalidFrameLength(*length));
    if (*length > Limits::maximumFrameLength) return Unexpected(NearbyAuthorizationError::frameTooLarge(*length));
    return length;
}

Expected<Bytes, NearbyAuthorizationError> encode(const NearbyAuthorizationFrame& frame) {
    if (auto checked = frame.validate(); !checked) return Unexpected(std::move(checked).error());
    auto payload =
        std::visit([](const auto& record) { return NearbyAuthorizationPayloadJSON::write(record); }, frame.record);
    if (!payload) return Unexpected(std::move(payload).error());

    const std::size_t length = payload->size() + (headerSize - lengthPrefixByteCount);
    if (length > Limits::maximumFrameLength) {
        return Unexpected(NearbyAuthorizationError::frameTooLarge(static_cast<std::int64_t>(length)));
    }
    Bytes out;
    out.reserve(lengthPrefixByteCount + length);
    out.push_back(static_cast<std::uint8_t>(length >> 24));
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(Limits::protocolVersion >> 8));
    out.push_back(static_cast<std::uint8_t>(Limits::protocolVersion));
    out.push_back(rawValue(frame.kind()));
    out.insert(out.end(), payload->begin(), payload->end());
    return out;
}

Expected<NearbyAuthorizationDecodedFrame, NearbyAuthorizationError> decode(ByteView bytes) {
    const auto available = static_cast<std::int64_t>(bytes.size());
    auto length = readLengthPrefix(bytes);
    if (!length) return Unexpected(std::move(length).error());
    if (!*length) return Unexpected(NearbyAuthorizationError::truncatedFrame(lengthPrefixByteCount, available));
    const std::size_t frameSize = lengthPrefixByteCount + **length;
    if (bytes.size() < frameSize) {
        return Unexpected(NearbyAuthorizationError::truncatedFrame(static_cast<std::int64_t>(frameSize), available));
    }

    const auto version = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    if (version != Limits::protocolVersion) return Unexpected(NearbyAuthorizationError::unsupportedVersion(version));
    const auto kind = nearbyAuthorizationFrameKind(bytes[6]);
    if (!kind) return Unexpected(NearbyAuthorizationError::unknownKind(bytes[6]));

    auto frame = readPayload(*kind, bytes.subspan(headerSize, frameSize - headerSize));
    if (!frame) return Unexpected(std::move(frame).error());
    if (auto checked = frame->validate(); !checked) return Unexpected(std::move(checked).error());
    return NearbyAuthorizationDecodedFrame{std::move(*frame), static_cast<std::int64_t>(frameSize)};
}

}  // namespace vesk::NearbyAuthorizationCodec
