#pragma once

#include "RemoteWireProtocol/WireFrame.hpp"

#include <optional>

namespace vesk {

// The texts a phone sends, held to the one rule for outside text before the engine keeps any of them: its name and
// version, scene and beat titles, cue labels, notices and the reasons of its refusals. The wire reads a frame back
// exactly as it was written; what may be shown and compared is decided here, once, for every link.
namespace PhoneOutsideText {

// The frame with its texts cleaned, or nothing when no text in it changed (and for the kinds of frame that carry
// none, without a copy).
std::optional<WireFrame> cleaned(const WireFrame& frame);

}  // namespace PhoneOutsideText
}  // namespace vesk
