#pragma once

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteResultTone.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The one or two recent-command lines of a roster row.
namespace RemoteCommandRowPresentation {

using Tone = RemoteResultTone;

// From a device's recent records, oldest first: the newest, and while it is
// on its way the last problem before it, so that problem stays in sight.
std::vector<CommandRecord> visibleRecords(const std::vector<CommandRecord>& records);
std::string title(const CommandRecord& record);
std::string verb(WireCommandKind kind);
// Nothing to do, on its way, refused or lost, else applied.
Tone tone(const CommandRecord& record);

}  // namespace RemoteCommandRowPresentation

}  // namespace vesk
