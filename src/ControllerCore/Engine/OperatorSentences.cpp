#include "ControllerCore/Engine/OperatorSentences.hpp"

#include <string_view>

namespace vesk::OperatorSentences {
namespace {

bool joinedSentenceEndsWithClosingMark(std::string_view text) {
    constexpr std::string_view ellipsis = "\u2026";
    if (text.ends_with(ellipsis)) return true;
    const char last = text.back();
    return last == '.' || last == '!' || last == '?';
}

}  // namespace

std::string joinSentences(const std::vector<std::string>& sentences) {
    std::string result;
    for (const std::string& sentence : sentences) {
        if (sentence.empty()) continue;
        if (!result.empty()) result += joinedSentenceEndsWithClosingMark(result) ? " " : ". ";
        result += sentence;
    }
    return result;
}

}  // namespace vesk::OperatorSentences
