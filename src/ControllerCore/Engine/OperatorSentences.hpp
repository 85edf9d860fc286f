#pragma once

#include <string>
#include <vector>

namespace vesk::OperatorSentences {

// Joins sentences into one line: empty ones are skipped, and a sentence that does not
// already end in ".", "!", "?" or "…" gets a full stop before the next one. Nothing is
// added after the last.
std::string joinSentences(const std::vector<std::string>& sentences);

}  // namespace vesk::OperatorSentences
