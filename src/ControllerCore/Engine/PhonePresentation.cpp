#include "ControllerCore/Engine/PhonePresentation.hpp"

#include "ControllerCore/Link/CalendarDay.hpp"

#include <unicode/brkiter.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vesk {
namespace {

std::string phonePresentationUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

UDate phonePresentationUDate(PhonePresentation::Date date) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

std::unique_ptr<icu::Calendar> phonePresentationCalendar(const PhoneDateContext& context) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(context.timeZone)));
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(zone.release(), icu::Locale(context.locale.c_str()), status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

// NFD, combining marks removed, case folded: the form two names share when they differ
// only in letter case and accents.
icu::UnicodeString phonePresentationFoldedName(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString result;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) result.append(c);
    }
    result.foldCase();
    return result;
}

bool phonePresentationIsASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// In ASCII every character is one user-perceived character (CR LF is one, but
// neither is kept), and only A-Z, a-z and 0-9 are letters or digits.
std::string phonePresentationASCIITag(std::string_view text) {
    std::string tag;
    for (auto it = text.rbegin(); it != text.rend() && tag.size() < 4; ++it) {
        const char c = *it;
        if (c >= 'a' && c <= 'z') {
            tag.push_back(static_cast<char>(c - 'a' + 'A'));
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            tag.push_back(c);
        }
    }
    std::reverse(tag.begin(), tag.end());
    return tag;
}

// A character break iterator per thread (ICU's are not safe to share), made
// once: making one costs far more than the tag it finds. It reads `text`,
// which it keeps a reference to.
struct PhonePresentationCharacters {
    std::unique_ptr<icu::BreakIterator> iterator;
    icu::UnicodeString text;
};

PhonePresentationCharacters& phonePresentationCharacters() {
    thread_local PhonePresentationCharacters characters;
    if (!characters.iterator) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status)) characters.iterator = std::move(made);
    }
    return characters;
}

}  // namespace

PhoneDateContext PhoneDateContext::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    return PhoneDateContext{.locale = icu::Locale::getDefault().getName(), .timeZone = phonePresentationUTF8(zoneID)};
}

namespace PhonePresentation {

std::string statusText(std::optional<Date> lastSeen, Date now, const PhoneDateContext& context) {
    if (!lastSeen) return "Offline";
    return "Offline \u2014 last seen " + shortTimestamp(*lastSeen, now, context);
}

std::string shortTimestamp(Date date, Date now, const PhoneDateContext& context) {
    std::unique_ptr<icu::Calendar> calendar = phonePresentationCalendar(context);
    if (!calendar) return {};
    const UDate when = phonePresentationUDate(date);
    // "jmm" is the locale's own short time (12- or 24-hour); "yMMMd" its abbreviated date.
    const char* skeleton = CalendarDay::same(*calendar, when, phonePresentationUDate(now)) ? "jmm" : "yMMMdjmm";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        calendar.release(), icu::UnicodeString(skeleton), icu::Locale(context.locale.c_str()), status));
    if (U_FAILURE(status) || !format) return {};
    icu::UnicodeString text;
    format->format(when, text);
    return phonePresentationUTF8(text);
}

std::string shortIDTag(std::string_view text) {
    if (phonePresentationIsASCII(text)) return phonePresentationASCIITag(text);
    PhonePresentationCharacters& characters = phonePresentationCharacters();
    if (!characters.iterator) return {};
    characters.text = icu::UnicodeString::fromUTF8(text);
    const icu::UnicodeString& source = characters.text;
    characters.iterator->setText(source);
    // Whole user-perceived characters, judged by their first code point, so that a
    // letter keeps its accent; the last four kept are [start, end) ranges of `source`.
    std::array<std::pair<int32_t, int32_t>, 4> kept{};
    std::size_t keptCount = 0;
    for (int32_t start = characters.iterator->first(), end = characters.iterator->next();
         end != icu::BreakIterator::DONE; start = end, end = characters.iterator->next()) {
        const UChar32 first = source.char32At(start);
        if ((U_GET_GC_MASK(first) & (U_GC_L_MASK | U_GC_N_MASK)) == 0) continue;
        kept[keptCount % kept.size()] = {start, end};
        ++keptCount;
    }
    icu::UnicodeString tag;
    for (std::size_t i = keptCount > kept.size() ? keptCount - kept.size() : 0; i < keptCount; ++i) {
        const auto [start, end] = kept[i % kept.size()];
        tag.append(source, start, end - start);
    }
    tag.toUpper(icu::Locale::getRoot());
    return phonePresentationUTF8(tag);
}

bool namesMatch(std::string_view a, std::string_view b) {
    return phonePresentationFoldedName(a) == phonePresentationFoldedName(b);
}

std::string foldedName(std::string_view name) {
    // ASCII decomposes to itself, has no marks, and folds A-Z alone.
    if (phonePresentationIsASCII(name)) {
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return phonePresentationUTF8(phonePresentationFoldedName(name));
}

}  // namespace PhonePresentation

PhoneNameCollator::PhoneNameCollator(std::optional<std::string> locale, Digits digits) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale chosen = locale ? icu::Locale(locale->c_str()) : icu::Locale::getDefault();
    // A process started under the C locale gets en_US_POSIX, whose collation puts every
    // capital before every small letter; the root order reads names as people do.
    if (std::string_view(chosen.getVariant()) == "POSIX") chosen = icu::Locale::getRoot();
    collator_.reset(icu::Collator::createInstance(chosen, status));
    if (U_FAILURE(status) || !collator_) {
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // Secondary strength ignores letter case (and width) but keeps accents apart.
    collator_->setStrength(icu::Collator::SECONDARY);
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, digits == Digits::byValue ? UCOL_ON : UCOL_OFF, status);
}

std::weak_ordering PhoneNameCollator::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b) <=> 0;
    if (result == UCOL_LESS) return std::weak_ordering::less;
    if (result == UCOL_GREATER) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::string PhoneNameCollator::sortKey(std::string_view name) const {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string key(64, '\0');
    for (;;) {
        const int32_t length = collator_->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()),
                                                     static_cast<int32_t>(key.size()));
        if (length <= 0) return std::string(name);
        if (static_cast<std::size_t>(length) <= key.size()) {
            // The length counts the key's closing zero byte.
            key.resize(static_cast<std::size_t>(length) - 1);
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

}  // namespace vesk
