#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

namespace vesk {

// A reading of the engine's clock `seconds` after its origin, for tests on a manual clock.
inline ControllerInstant at(double seconds) {
    return ControllerInstant(seconds);
}

}  // namespace vesk
