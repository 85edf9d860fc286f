#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// The text rules of group names and member identities, through ICU so that
// they count and compare what a reader sees rather than bytes.
namespace RemoteControlGroupText {

// User-perceived characters (extended grapheme clusters): an emoji built of
// several code points, or a letter with combining marks, counts once.
std::size_t characterCount(std::string_view text);

// Whether two names are the same ignoring letter case, under the collation of
// a locale (ICU's default locale when the name is empty). Accents still count,
// and canonically equivalent spellings (composed or decomposed) are the same.
// Made once per check, since opening a collator costs far more than comparing.
class CaseInsensitiveComparison {
public:
    explicit CaseInsensitiveComparison(const std::string& locale);
    ~CaseInsensitiveComparison();
    CaseInsensitiveComparison(const CaseInsensitiveComparison&) = delete;
    CaseInsensitiveComparison& operator=(const CaseInsensitiveComparison&) = delete;

    bool same(std::string_view a, std::string_view b) const;

private:
    struct Collation;
    std::unique_ptr<Collation> collation_;
};

}  // namespace RemoteControlGroupText
}  // namespace vesk
