#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A reminder that some devices still show the black screen but are not
// checked, so a press would not reach them.
namespace vesk::BlackScreenLeftOn {

struct Entry {
    std::string label;
    // As the device reported it; none while it has reported no state.
    std::optional<bool> isBlackScreen;
    // The caller's own condition for the device to count (for example being linked).
    bool isEligible = false;
};

// The labels of the eligible entries known to show the black screen whose
// label is not checked, in entry order.
std::vector<std::string> uncheckedDevices(const std::vector<Entry>& entries,
                                          const std::function<bool(const std::string&)>& isChecked);

// "Black Screen is still on and not checked: A, B."; none for no labels.
std::optional<std::string> message(const std::vector<std::string>& labels);

// "Check It" for one device, "Check Them" for any other count.
std::string buttonTitle(std::int64_t count);

}  // namespace vesk::BlackScreenLeftOn
