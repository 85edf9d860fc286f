#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The title of a beat that has none of its own, from its action key: a fixed
// title for each action the player knows ("incoming_call" is "Phone Rings"),
// "Beat" for an empty key, and for any other key its words made readable:
// underscores become blanks, every upper-case letter after the first scalar
// starts a word of its own, and each word is capitalized ("openURL" gives
// "Open U R L"). Keys compare with their case. Safe from any thread.
std::string beatActionTitle(std::string_view actionKey);

}  // namespace vesk
