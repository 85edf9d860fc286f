#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteResultTone.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterPrimaryAction.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Everything one device's roster row shows and reads out, made from the device
// and how the pane lists it, so that the row only puts it on screen.
struct RemotePlayerRosterRowPresentation {
    // The line a row shows in place of its route while not connected.
    struct OfflineLine {
        std::string text;
        // Checked: GO counts on it and cannot reach it.
        bool alarming = false;
        // The symbol name when alarming.
        std::string symbol;
        std::string help;
        bool spins = false;
        // Update advice says what to do: it wraps to be read whole, where other
        // offline lines keep to one line.
        bool wraps = false;

        friend bool operator==(const OfflineLine&, const OfflineLine&) = default;
    };

    // One of the recent-command lines under the row.
    struct CommandLine {
        std::string title;
        RemoteResultTone tone = RemoteResultTone::pending;

        friend bool operator==(const CommandLine&, const CommandLine&) = default;
    };

    std::string statusText;
    // An offline device cannot be checked; a checked one can always be unchecked.
    bool checkboxEnabled = false;
    std::string checkboxLabel;
    // What the device's dot reads: the name and the status words.
    std::string dotLabel;
    std::string primaryHelp;
    std::string accessibilityLabel;
    std::optional<std::string> recordingLine;
    // The link status's title while the connected device does not answer.
    std::optional<std::string> notRespondingLine;
    OfflineLine offlineLine;
    // The status words ask for a newer controller: the row offers its download.
    bool offersControllerDownload = false;
    std::optional<std::string> holdingLine;
    std::optional<std::string> actorTapLine;
    std::optional<std::string> ringLine;
    std::vector<CommandLine> commandLines;
    std::string actionsLabel;

    static constexpr const char* remoteModeHelp =
        "This device is being used as a remote, and a phone in Remote Mode can't be controlled. Close Remote Mode on "
        "it; it reconnects by itself.";

    static RemotePlayerRosterRowPresentation make(const RemotePeer& peer, const std::string& displayName,
                                                  RemoteRosterPrimaryAction action, bool isControlled);

    // The row's status words.
    static std::string statusWords(const RemotePeer& peer, bool isControlled);
    // In Remote Mode and neither connected nor in conflict.
    static bool isRemoteModeBlocked(const RemotePeer& peer);
    // Recording with a known frame rate and timeline revision.
    static std::optional<double> recordingFrameRate(const RemotePeer& peer);

    friend bool operator==(const RemotePlayerRosterRowPresentation&,
                           const RemotePlayerRosterRowPresentation&) = default;
};

}  // namespace vesk
