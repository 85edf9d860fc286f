#pragma once

#include <unicode/coll.h>

#include <chrono>
#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Where and how dates are shown: an ICU locale identifier (a calendar may be named in it,
// "ja_JP@calendar=japanese") and a time-zone identifier ("Europe/Paris").
struct PhoneDateContext {
    std::string locale;
    std::string timeZone;

    // This computer's locale and time zone.
    static PhoneDateContext current();
};

// The texts the roster shows about a phone, and how it compares phone names.
namespace PhonePresentation {

using Date = std::chrono::system_clock::time_point;

// "Offline", or "Offline — last seen " and the short timestamp of the last contact.
std::string statusText(std::optional<Date> lastSeen, Date now, const PhoneDateContext& context);
// The time alone for a date on the same day as now, else the abbreviated date and the time.
std::string shortTimestamp(Date date, Date now, const PhoneDateContext& context);
// The last four letters or digits (any script) of the text, upper-cased; empty when it has none.
std::string shortIDTag(std::string_view text);

// Whether two names are the same name to a reader: letter case and diacritics are
// ignored, in no particular locale. The names themselves are never changed.
bool namesMatch(std::string_view a, std::string_view b);
// The form two matching names share (decomposed, marks removed, case folded), for
// comparing one name with many.
std::string foldedName(std::string_view name);

}  // namespace PhonePresentation

// Orders names as people read lists of them, in a locale: letter case ignored and, by
// default, runs of digits compared by their value, so "Phone 2" comes before "Phone 10".
// Names that differ only in letter case compare equivalent. Not for use by two threads at once.
class PhoneNameCollator {
public:
    // Whether a run of digits compares by its value or character by character.
    enum class Digits { byValue, asText };

    // The current locale when none is given.
    explicit PhoneNameCollator(std::optional<std::string> locale = std::nullopt, Digits digits = Digits::byValue);

    std::weak_ordering compare(std::string_view a, std::string_view b) const;
    // The name's collation key: two keys compare as bytes exactly as `compare`
    // orders their names, so a sort can make one key per name instead of
    // collating at every comparison.
    std::string sortKey(std::string_view name) const;

private:
    std::unique_ptr<icu::Collator> collator_;
};

}  // namespace vesk
