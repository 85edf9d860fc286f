#pragma once

#include <string>
#include <vector>

namespace vesk {

// The dock's text about the result of one press. The model keeps one for the
// last GO and one for the last other operator press; how they are worded is
// the press records' concern.
struct RemotePressPresentation {
    enum class Tone { pending, ok, neutral, attention };

    std::string label;
    std::string headline;
    Tone tone = Tone::pending;
    std::vector<std::string> lines;

    friend bool operator==(const RemotePressPresentation&, const RemotePressPresentation&) = default;
};

}  // namespace vesk
