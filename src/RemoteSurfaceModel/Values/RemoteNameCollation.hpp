#pragma once

#include "ControllerCore/Engine/PhonePresentation.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The two orders in which the surface lists names, each through a collator of
// the computer's current locale. Opening a collator costs far more than a
// comparison, so each is made once and made again only when the locale has
// changed since. Main thread only; a caller that compares many times (a sort)
// takes the collator once and keeps it for the whole sort.
namespace RemoteNameCollation {

// The roster's order of device names: letter case ignored, runs of digits by
// their value ("Phone 2" before "Phone 10").
const PhoneNameCollator& rosterCollator();

// The order of the name lists in sentences ("Not sent to A, B"): letter case
// ignored, digits compared as text.
const PhoneNameCollator& nameListCollator();

// The names in name-list order, joined with ", " (stable: names that compare
// the same keep their order).
std::string joinedNameList(std::vector<std::string> names);
// The names in that order, in place: every list of names the dock and its scope lines join.
void sortNameList(std::vector<std::string>& names);

}  // namespace RemoteNameCollation
}  // namespace vesk
