#pragma once

#include <string_view>

namespace vesk {

// The presses the dock reports a result for. The model decides on the kind;
// the words are only ever shown.
enum class RemotePressKind {
    go,
    back,
    skip,
    restart,
    blackOut,
    showScreen,
    // A black-out press over devices that differed: each got the opposite of its own screen.
    toggleBlackOut,
};

// The press as the operator names it ("GO", "Black Out Screen", …): the one
// place these words are spelt.
std::string_view remotePressVerb(RemotePressKind kind);

// A black-screen press is confirmed by the screens themselves, not by a
// timeline, so its feedback stays until the next press.
bool remotePressIsBlackScreen(RemotePressKind kind);

}  // namespace vesk
