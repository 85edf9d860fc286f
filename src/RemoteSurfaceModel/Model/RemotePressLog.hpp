#pragma once

#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressKind.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What the dock reports of the operator's presses: the last GO, the last
// reported press of any kind and the last take command, each with the names
// its devices had at press time. Fed the engine's ledger; main thread only.
class RemotePressLog {
public:
    using Date = std::chrono::system_clock::time_point;
    using Labels = std::map<PhoneID, std::string>;
    // How a press names its targets and the checked devices it could not reach, at press time.
    struct Names {
        Labels labels;
        std::vector<std::string> offline;
    };

    // The kind a press is reported under; none for a press the dock does not
    // report. A black-screen toggle over screens that differed is its own kind.
    static std::optional<RemotePressKind> kindOf(const OperatorIntent& intent, bool toggle, bool wasMixed);
    // A take command the take line reports.
    static bool isTake(const OperatorIntent& intent);
    // How many of the press's commands went out on a link.
    static int sentCount(const PressSummary& summary);

    // A reported press; a GO also ends the take line. Returns whether a result was made.
    bool record(RemotePressKind kind, const Uuid& press, const Names& names, Date date, const CommandLedger& ledger);
    void recordTake(const OperatorIntent& intent, const Uuid& press, Labels labels, Date date);
    // The results read again from the ledger; whether either changed.
    bool refresh(const CommandLedger& ledger);

    std::optional<RemotePressKind> lastKind() const { return lastKind_; }
    // Whether the last press has a refused command the operator must read.
    bool lastPressHasRejection(const CommandLedger& ledger) const;
    // The transport feedback goes when no target shows a scene; a black-screen
    // result, or a refusal not yet read, stays.
    bool keepsFeedback(const CommandLedger& ledger) const;
    void releaseFeedback();

    // What the dock shows for the last press: a black-screen result always;
    // a transport result only while some target has a scene, or a device refused it.
    std::optional<RemotePressPresentation> lastPresentation(const CommandLedger& ledger,
                                                            const std::function<bool()>& anyTargetHasScene) const;
    // The take line; a device without a name from press time is named by `label`.
    std::optional<RemotePressPresentation> takePresentation(
        const CommandLedger& ledger, const std::function<std::string(const PhoneID&)>& label) const;

    Published<std::optional<Uuid>>& goPress() { return goPress_; }
    Published<std::optional<Uuid>>& takePress() { return takePress_; }
    Published<std::optional<Uuid>>& operatorPress() { return operatorPress_; }
    const Published<std::optional<Uuid>>& takePress() const { return takePress_; }
    const Published<std::optional<Uuid>>& operatorPress() const { return operatorPress_; }
    const std::optional<RemotePressPresentation>& goPresentation() const { return goPresentation_; }
    const std::optional<RemotePressPresentation>& operatorPresentation() const { return operatorPresentation_; }
    const std::vector<CommandRecordRef>& goRecords() const { return goRecords_; }
    bool goSettled() const { return goSettled_; }

private:
    bool refreshGo(const CommandLedger& ledger);
    bool refreshOperator(const CommandLedger& ledger);

    Published<std::optional<Uuid>> goPress_;
    Published<std::optional<Uuid>> takePress_;
    Published<std::optional<Uuid>> operatorPress_;

    std::optional<Date> goDate_;
    Names goNames_;
    // The ledger drops old records; the GO result keeps its own copy so the
    // dock still tells what became of the press.
    std::vector<CommandRecordRef> goRecords_;
    bool goSettled_ = false;
    std::optional<RemotePressPresentation> goPresentation_;

    std::optional<RemotePressKind> lastKind_;
    std::optional<Date> operatorDate_;
    Names operatorNames_;
    std::optional<RemotePressPresentation> operatorPresentation_;

    std::optional<Date> takeDate_;
    std::string takeVerb_;
    Labels takeNames_;
};

}  // namespace vesk
