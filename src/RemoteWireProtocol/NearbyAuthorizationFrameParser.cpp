#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"

#include <limits>

namespace vesk {
namespace {

template <typename Outcome>
bool isAccepted(const Outcome& outcome) {
    return outcome.kind() == Outcome::Kind::accepted;
}

}  // namespace

bool matches(NearbyAuthorizationHandoff handoff, const NearbyAuthorizationFrame& frame) {
    switch (handoff) {
        case NearbyAuthorizationHandoff::never:
            return false;
        case NearbyAuthorizationHandoff::acceptedCommandResult: {
            const auto* result = frame.get<NearbyAuthorizationResult>();
            return result && isAccepted(result->outcome);
        }
        case NearbyAuthorizationHandoff::acceptedVideoResult: {
            const auto* result = frame.get<NearbyVideoAuthorizationResult>();
            return result && isAccepted(result->outcome);
        }
    }
    return false;
}

Expected<NearbyAuthorizationFrameParser, NearbyAuthorizationError> NearbyAuthorizationFrameParser::make(
    std::uint64_t startedAtMilliseconds, std::uint64_t deadlineDurationMilliseconds) {
    if (deadlineDurationMilliseconds == 0) {
        return Unexpected(NearbyAuthorizationError::invalidField("deadlineDurationMilliseconds"));
    }
    if (startedAtMilliseconds > std::numeric_limits<std::uint64_t>::max() - deadlineDurationMilliseconds) {
        return Unexpected(NearbyAuthorizationError::invalidField("deadlineAtMilliseconds"));
    }
    return NearbyAuthorizationFrameParser(startedAtMilliseconds, startedAtMilliseconds + deadlineDurationMilliseconds);
}

Expected<void, NearbyAuthorizationError> NearbyAuthorizationFrameParser::checkUsable(
    std::uint64_t nowMilliseconds) const {
    if (didHandOff_) return Unexpected(NearbyAuthorizationError::parserAlreadyHandedOff());
    if (nowMilliseconds < startedAtMilliseconds_) {
        return Unexpected(NearbyAuthorizationError::invalidField("nowMilliseconds"));
    }
    if (nowMilliseconds >= deadlineAtMilliseconds_) {
        return Unexpected(NearbyAuthorizationError::prefaceDeadlineExceeded());
    }
    return {};
}

Expected<NearbyAuthorizationParseResult, NearbyAuthorizationError> NearbyAuthorizationFrameParser::feed(
    ByteView bytes, NearbyAuthorizationHandoff handoff, std::uint64_t nowMilliseconds) {
    if (auto usable = checkUsable(nowMilliseconds); !usable) return Unexpected(std::move(usable).error());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());

    // Frames are consumed by advancing an offset and the buffer is trimmed
    // once, so a chunk of many small frames costs one move, not one per frame.
    NearbyAuthorizationParseResult result;
    std::size_t offset = 0;
    for (;;) {
        const ByteView rest = ByteView(buffer_).subspan(offset);
        // Judged on the four length bytes alone, so that a bad length never
        // makes the parser wait for (or buffer) a frame that cannot be valid.
        auto length = NearbyAuthorizationCodec::readLengthPrefix(rest);
        if (!length) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
            return Unexpected(std::move(length).error());
        }
        if (!*length || rest.size() < NearbyAuthorizationCodec::lengthPrefixByteCount + **length) break;

        auto decoded = NearbyAuthorizationCodec::decode(rest);
        if (!decoded) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
            return Unexpected(std::move(decoded).error());
        }
        offset += static_cast<std::size_t>(decoded->consumedByteCount);
        const bool handsOff = matches(handoff, decoded->frame);
        result.frames.push_back(std::move(decoded->frame));
        if (handsOff) {
            result.unconsumedSuffix.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(offset), buffer_.end());
            buffer_.clear();
            didHandOff_ = true;
            return result;
        }
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    return result;
}

Expected<NearbyAuthorizationParseResult, NearbyAuthorizationError> NearbyAuthorizationFrameParser::finish(
    std::uint64_t nowMilliseconds) const {
    if (auto usable = checkUsable(nowMilliseconds); !usable) return Unexpected(std::move(usable).error());
    if (buffer_.empty()) return NearbyAuthorizationParseResult{};
    const auto buffered = static_cast<std::int64_t>(buffer_.size());
    constexpr auto prefixSize = static_cast<std::int64_t>(NearbyAuthorizationCodec::lengthPrefixByteCount);
    // Unchecked: after a failed feed the buffer may start with a refused length.
    const auto length = NearbyAuthorizationCodec::announcedLength(buffer_);
    if (!length) return Unexpected(NearbyAuthorizationError::truncatedFrame(prefixSize, buffered));
    return Unexpected(NearbyAuthorizationError::truncatedFrame(prefixSize + *length, buffered));
}

}  // namespace vesk
