/*
 * Picks the labels a reminder should name and words its sentence and its button, with no state
 * kept between calls.
 */
#include "ControllerCore/Engine/BlackScreenLeftOn.hpp"

namespace vesk::BlackScreenLeftOn {

std::vector<std::string> uncheckedDevices(const std::vector<Entry>& entries,
                                          const std::function<bool(const std::string&)>& isChecked) {
    std::vector<std::string> labels;
    for (const Entry& entry : entries) {
        // A state not yet reported counts as off. isChecked comes last, so it is asked only about
        // entries that passed the other two tests.
        if (entry.isBlackScreen.value_or(false) && entry.isEligible && !isChecked(entry.label)) {
            labels.push_back(entry.label);
        }
    }
    return labels;
}

std::optional<std::string> message(const std::vector<std::string>& labels) {
    if (labels.empty()) return std::nullopt;
    std::string text = "Black Screen is still on and not checked: ";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text += ", ";
        text += labels[i];
    }
    text += ".";
    return text;
}

std::string buttonTitle(std::int64_t count) {
    return count == 1 ? "Check It" : "Check Them";
}

}  // namespace vesk::BlackScreenLeftOn
