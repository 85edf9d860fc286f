#pragma once

#include <string>

namespace vesk {

// The first problem the validator met in a frame body: where it is ("hello.features[0]")
// and what is wrong ("bad characters").
struct WireSchemaViolation {
    std::string path;
    std::string problem;

    std::string text() const { return path + ": " + problem; }

    friend bool operator==(const WireSchemaViolation&, const WireSchemaViolation&) = default;
};

}  // namespace vesk
