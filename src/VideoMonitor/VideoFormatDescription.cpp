#include "VideoMonitor/VideoFormatDescription.hpp"

#include "VideoMonitor/VideoAnnexB.hpp"

#include <cstdint>
#include <vector>

namespace vesk {

namespace {

constexpr std::size_t formatRecordMaximumUnitLength = 0xFFFF;
constexpr std::uint8_t formatH264SequenceParameterSet = 7;
constexpr std::uint8_t formatH264PictureParameterSet = 8;
constexpr std::uint8_t formatHevcVideoParameterSet = 32;
constexpr std::uint8_t formatHevcSequenceParameterSet = 33;
constexpr std::uint8_t formatHevcPictureParameterSet = 34;

std::uint8_t formatUnitType(VideoCodec codec, ByteView unit) {
    if (unit.empty()) return 0xFF;
    return codec == VideoCodec::h264 ? (unit[0] & 0x1F) : ((unit[0] >> 1) & 0x3F);
}

// The decoder needs every kind of parameter set of its codec before a picture.
bool formatHasEveryParameterSet(VideoCodec codec, const std::vector<ByteView>& units) {
    auto has = [&](std::uint8_t type) {
        for (const ByteView unit : units) {
            if (formatUnitType(codec, unit) == type) return true;
        }
        return false;
    };
    if (codec == VideoCodec::h264) return has(formatH264SequenceParameterSet) && has(formatH264PictureParameterSet);
    return has(formatHevcVideoParameterSet) && has(formatHevcSequenceParameterSet) &&
           has(formatHevcPictureParameterSet);
}

void formatAppendUnit(Bytes& record, ByteView unit) {
    record.push_back(static_cast<std::uint8_t>(unit.size() >> 8));
    record.push_back(static_cast<std::uint8_t>(unit.size()));
    record.insert(record.end(), unit.begin(), unit.end());
}

std::optional<Bytes> formatAvcRecord(const std::vector<ByteView>& units) {
    std::vector<ByteView> sequenceSets;
    std::vector<ByteView> otherSets;
    for (const ByteView unit : units) {
        if (formatUnitType(VideoCodec::h264, unit) == formatH264SequenceParameterSet) {
            sequenceSets.push_back(unit);
        } else {
            otherSets.push_back(unit);
        }
    }
    // The record's header repeats the profile and level of the first sequence set.
    if (sequenceSets.empty() || sequenceSets.front().size() < 4) return std::nullopt;
    if (sequenceSets.size() > 31 || otherSets.size() > 255) return std::nullopt;
    const ByteView first = sequenceSets.front();
    Bytes record{1, first[1], first[2], first[3], 0xFC | 3, static_cast<std::uint8_t>(0xE0 | sequenceSets.size())};
    for (const ByteView unit : sequenceSets) formatAppendUnit(record, unit);
    record.push_back(static_cast<std::uint8_t>(otherSets.size()));
    for (const ByteView unit : otherSets) formatAppendUnit(record, unit);
    return record;
}

std::optional<Bytes> formatHevcRecord(const std::vector<ByteView>& units) {
    if (units.size() > 255) return std::nullopt;
    // Version 1; the profile fields are left zero, since only our own decoder
    // reads this record and it takes them from the parameter sets. Byte 21 holds
    // the NAL length size less one.
    Bytes record(23, 0);
    record[0] = 1;
    record[21] = 3;
    record[22] = static_cast<std::uint8_t>(units.size());
    // One array per unit keeps the units in stream order.
    for (const ByteView unit : units) {
        record.push_back(unit.empty() ? 0 : formatUnitType(VideoCodec::hevc, unit));
        record.push_back(0);
        record.push_back(1);
        formatAppendUnit(record, unit);
    }
    return record;
}

}  // namespace

std::optional<VideoFormatDescription> VideoFormatDescription::make(const VideoConfigPacket& config) {
    const auto units = splitAnnexB(config.parameterSets);
    if (units.empty()) return std::nullopt;
    for (const ByteView unit : units) {
        if (unit.size() > formatRecordMaximumUnitLength) return std::nullopt;
    }
    if (!formatHasEveryParameterSet(config.codec, units)) return std::nullopt;
    auto record = config.codec == VideoCodec::h264 ? formatAvcRecord(units) : formatHevcRecord(units);
    if (!record) return std::nullopt;
    return VideoFormatDescription{config.codec, std::move(*record)};
}

}  // namespace vesk
