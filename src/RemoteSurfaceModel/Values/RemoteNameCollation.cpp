/*
 * Keeps two collators, one for each digit rule, and makes one again when ICU's default locale has
 * another name than at its last use. The list functions sort and join through the name-list
 * collator.
 */
#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vesk::RemoteNameCollation {
namespace {

// A collator with the locale it was made for.
struct RemoteNameCollationCached {
    std::string locale;
    std::unique_ptr<PhoneNameCollator> collator;

    // The reference holds until a later call finds another locale and replaces the collator. The
    // digits count only when a collator is made, so each digit rule needs its own cache object.
    const PhoneNameCollator& current(PhoneNameCollator::Digits digits) {
        const char* name = icu::Locale::getDefault().getName();
        if (!collator || locale != name) {
            locale = name;
            collator = std::make_unique<PhoneNameCollator>(std::nullopt, digits);
        }
        return *collator;
    }
};

}  // namespace

const PhoneNameCollator& rosterCollator() {
    static RemoteNameCollationCached cached;
    return cached.current(PhoneNameCollator::Digits::byValue);
}

const PhoneNameCollator& nameListCollator() {
    static RemoteNameCollationCached cached;
    return cached.current(PhoneNameCollator::Digits::asText);
}

void sortNameList(std::vector<std::string>& names) {
    const PhoneNameCollator& collator = nameListCollator();
    std::stable_sort(names.begin(), names.end(), [&collator](const std::string& a, const std::string& b) {
        return collator.compare(a, b) == std::weak_ordering::less;
    });
}

// Takes the names by value because the sort reorders them; no names give an empty string.
std::string joinedNameList(std::vector<std::string> names) {
    sortNameList(names);
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) joined += ", ";
        joined += names[i];
    }
    return joined;
}

}  // namespace vesk::RemoteNameCollation
