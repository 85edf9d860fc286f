#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "Foundation/UserDefaultsValue.hpp"

#include <functional>
#include <map>
#include <string>

namespace vesk {

// The file form of the user defaults: one JSON object
//   {"version":1,"values":{"<key>":<value>,...}}
// in which every value, at any depth, is an object of exactly one member that
// names its kind: {"bool":true}, {"int":3}, {"real":0.5}, {"string":"…"},
// {"data":"<base64>"}, {"array":[<value>,…]}, {"dict":{"<key>":<value>,…}}.
// Naming the kind keeps text and data apart, which plain JSON cannot.
struct UserDefaultsDocument {
    using Values = std::map<std::string, UserDefaultsValue, std::less<>>;

    static constexpr int currentVersion = 1;

    // Compact UTF-8 JSON. Text that is not well-formed UTF-8 is written with
    // replacement characters rather than refused.
    static Bytes encode(const Values& values);

    // The whole document or a sentence saying why it cannot be read; a document
    // with any value it does not understand is refused as a whole, so that
    // nothing in it is lost by the next write.
    static Expected<Values, std::string> decode(ByteView bytes);
};

}  // namespace vesk
