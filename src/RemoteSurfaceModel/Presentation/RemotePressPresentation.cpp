#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <cstddef>
#include <utility>

namespace vesk {

namespace {

std::string pressPresentationJoined(const std::vector<std::string>& parts, const char* separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

bool pressPresentationIsProblem(const CommandRecord& record) {
    const auto& state = record.state.value;
    const bool problem = std::holds_alternative<CommandReceiptState::Declined>(state) ||
                         std::holds_alternative<CommandReceiptState::Rejected>(state) ||
                         std::holds_alternative<CommandReceiptState::Unknown>(state);
    return problem && !record.isNothingToDoRefusal();
}

}  // namespace

bool RemotePressPresentation::isSkipped(const CommandRecord& record) {
    const auto* applied = std::get_if<CommandReceiptState::Applied>(&record.state.value);
    return applied && applied->position && applied->position->didSkip.value_or(false);
}

std::string RemotePressPresentation::pressTime(Date date) {
    static RemoteTimeFormatter::UseSite site;
    return site.text(date);
}

std::string RemotePressPresentation::deviceLine(const CommandRecord& record, const std::string& name,
                                                const std::string& verb) {
    if (isSkipped(record)) return WireText::isolatedForAppending(name) + ": Skipped declined beat";
    if (const auto* unknown = std::get_if<CommandReceiptState::Unknown>(&record.state.value); unknown && verb == "GO") {
        // Without an answer the GO may well have run: pressing again could
        // advance the device twice, so the line asks for a look first.
        std::string reason;
        if (const auto detail = relayDetail(unknown->reason)) reason = " (" + std::string(*detail) + ")";
        return "GO may not have reached " + WireText::isolatedForAppending(name) + reason +
               " \u2014 check the device before pressing again";
    }
    return WireText::isolatedForAppending(name) + ": " + record.outcomeText();
}

RemotePressPresentation RemotePressPresentation::make(const PressSummary& summary, const std::string& verb,
                                                      const std::vector<std::string>& offlineNames, Date date,
                                                      const Naming& name, const TimeText& time) {
    const std::size_t applied = summary.appliedCount();
    const std::size_t pending = summary.pendingCount();
    std::size_t skipped = 0;
    bool anyProblem = false;
    for (const CommandRecordRef& record : summary.records) {
        if (isSkipped(*record)) ++skipped;
        if (pressPresentationIsProblem(*record)) anyProblem = true;
    }

    std::vector<std::string> parts;
    if (skipped < applied) parts.push_back(std::to_string(applied - skipped) + " done");
    if (skipped > 0) parts.push_back(std::to_string(skipped) + " skipped");
    if (pending > 0) parts.push_back(std::to_string(pending) + " sending");
    for (const CommandRecordRef& record : summary.records) {
        if (pressPresentationIsProblem(*record)) parts.push_back(deviceLine(*record, name(record->phone), verb));
    }
    std::vector<std::string> offlineLines;
    for (const std::string& offline : offlineNames) {
        offlineLines.push_back(offline + " offline \u2014 " + verb + " not sent");
    }
    parts.insert(parts.end(), offlineLines.begin(), offlineLines.end());
    for (const CommandRecordRef& record : summary.records) {
        if (record->isNothingToDoRefusal()) parts.push_back(deviceLine(*record, name(record->phone), verb));
    }

    const std::string when = time(date);
    RemotePressPresentation result;
    result.headline = verb + " \u00b7 " + when;
    if (summary.records.empty()) {
        result.label = verb + " reached no devices";
        if (!parts.empty()) result.label += " \u00b7 " + pressPresentationJoined(parts, " \u00b7 ");
        result.label += " \u00b7 " + when;
        result.tone = Tone::attention;
        result.lines = std::move(offlineLines);
        return result;
    }
    result.label = verb + ": " + pressPresentationJoined(parts, " \u00b7 ") + " \u00b7 " + when;
    if (anyProblem || skipped > 0 || !offlineNames.empty()) {
        result.tone = Tone::attention;
    } else if (pending > 0) {
        result.tone = Tone::pending;
    } else if (applied > 0) {
        result.tone = Tone::ok;
    } else {
        result.tone = Tone::neutral;
    }
    for (const CommandRecordRef& record : summary.records) {
        result.lines.push_back(deviceLine(*record, name(record->phone), verb));
    }
    result.lines.insert(result.lines.end(), offlineLines.begin(), offlineLines.end());
    return result;
}

RemotePressPresentation RemotePressPresentation::forOperatorPress(const PressSummary& summary, const std::string& verb,
                                                                  const std::vector<std::string>& offlineNames,
                                                                  Date date,
                                                                  const std::map<PhoneID, std::string>& names,
                                                                  const TimeText& time) {
    return make(
        summary, verb, offlineNames, date,
        [&](const PhoneID& phone) {
            const auto found = names.find(phone);
            return found != names.end() ? found->second : phone.description();
        },
        time);
}

}  // namespace vesk
