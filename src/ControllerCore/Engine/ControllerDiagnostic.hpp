#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <string>

namespace vesk {

// One line of the engine's diagnostics and when it was written.
struct ControllerDiagnostic {
    ControllerInstant at;
    std::string message;

    friend bool operator==(const ControllerDiagnostic&, const ControllerDiagnostic&) = default;
};

}  // namespace vesk
