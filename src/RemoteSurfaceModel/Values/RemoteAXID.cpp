#include "RemoteSurfaceModel/Values/RemoteAXID.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace vesk::RemoteAXID {
namespace {

bool isUpperCaseCluster(const icu::UnicodeString& cluster) {
    if (cluster.countChar32() == 1 && u_isUUppercase(cluster.char32At(0))) return true;
    icu::UnicodeString upper = cluster;
    icu::UnicodeString lower = cluster;
    upper.toUpper(icu::Locale::getRoot());
    lower.toLower(icu::Locale::getRoot());
    return upper == cluster && lower != cluster;
}

}  // namespace

std::string join(std::string_view base, std::string_view itemKey) {
    std::string result;
    result.reserve(base.size() + 1 + itemKey.size());
    result.append(base).append(".").append(itemKey);
    return result;
}

std::string kebabCase(std::string_view name) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(name);
    clusters->setText(text);
    icu::UnicodeString result;
    for (std::int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        icu::UnicodeString cluster(text, start, end - start);
        if (isUpperCaseCluster(cluster)) {
            if (!result.isEmpty()) result.append(u'-');
            result.append(cluster.toLower(icu::Locale::getRoot()));
        } else {
            result.append(cluster);
        }
    }
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

}  // namespace vesk::RemoteAXID
