#pragma once

#include "ControllerCore/Engine/ControllerDiagnostic.hpp"

#include <string>
#include <vector>

namespace vesk {

// The Connection menu's report: a header line and every engine message, one
// per line, in the engine's order, without their times. The engine's
// messages carry no secrets, so nothing is filtered here.
namespace ControllerDiagnosticsReport {

inline constexpr const char* header = "VeskController diagnostics";

std::string text(const std::vector<ControllerDiagnostic>& diagnostics);

}  // namespace ControllerDiagnosticsReport
}  // namespace vesk
