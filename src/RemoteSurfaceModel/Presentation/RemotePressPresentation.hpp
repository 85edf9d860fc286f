#pragma once

#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteResultTone.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vesk {

// The dock's text about the result of one press: which devices applied,
// skipped, are still being sent to or refused it, and which checked devices
// were offline. A pure function of the press's records, its verb, the
// offline names, the press time and the device names.
struct RemotePressPresentation {
    using Date = std::chrono::system_clock::time_point;
    using Naming = std::function<std::string(const PhoneID&)>;
    // The time as the press line shows it; the model passes the shared formatter.
    using TimeText = std::function<std::string(Date)>;

    using Tone = RemoteResultTone;

    std::string label;
    std::string headline;
    Tone tone = Tone::pending;
    std::vector<std::string> lines;

    static RemotePressPresentation make(const PressSummary& summary, const std::string& verb,
                                        const std::vector<std::string>& offlineNames, Date date, const Naming& name,
                                        const TimeText& time = pressTime);
    // Names by the table, else by the device's text form.
    static RemotePressPresentation forOperatorPress(const PressSummary& summary, const std::string& verb,
                                                    const std::vector<std::string>& offlineNames, Date date,
                                                    const std::map<PhoneID, std::string>& names,
                                                    const TimeText& time = pressTime);
    static std::string deviceLine(const CommandRecord& record, const std::string& name, const std::string& verb);
    // Applied, passing over a declined beat to get there.
    static bool isSkipped(const CommandRecord& record);
    // Hour and minutes in the user's locale, from one shared formatter.
    static std::string pressTime(Date date);

    friend bool operator==(const RemotePressPresentation&, const RemotePressPresentation&) = default;
};

}  // namespace vesk
