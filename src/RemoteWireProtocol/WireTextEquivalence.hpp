#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::WireTextEquivalence {

// Whether two UTF-8 texts are canonically equivalent (equal once both are in
// normalisation form D). Text that is not well-formed UTF-8 is equal only to
// the same bytes.
bool equivalent(std::string_view a, std::string_view b);

// Both absent, or both present and equivalent.
bool bothAbsentOrEquivalent(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace vesk::WireTextEquivalence
