#pragma once

#include <string>

namespace vesk {

// Why a JSON value could not be read as a wire record: the key path of the
// offending member ("grading.gamma", "" for the value itself) and a short
// problem text. Ranges and caps are the schema validator's business; this only
// covers missing members, wrong JSON types and unknown names.
struct WireDecodingError {
    std::string path;
    std::string problem;

    std::string text() const { return path.empty() ? problem : path + ": " + problem; }

    friend bool operator==(const WireDecodingError&, const WireDecodingError&) = default;
};

}  // namespace vesk
