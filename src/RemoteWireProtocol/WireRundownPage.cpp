/*
 * Builds rundown rows and pages for sending and converts them to and from JSON. The make functions
 * clean and shorten human-readable text, while the JSON functions carry members as they stand, so
 * a sender that wants the byte limits applied has to go through make. A page writes its rows
 * through the row's own toJSON and reads them through its fromJSON, with a row's error placed
 * under its index in the page. Fitting a cue label is the involved part: it cleans, measures, cuts
 * and then looks for a word break.
 */
#include "RemoteWireProtocol/WireRundownPage.hpp"

#include "RemoteWireProtocol/WireJSONReader.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <utility>

namespace vesk {

namespace {

constexpr std::int64_t titleBytes = 120;
constexpr std::int64_t sceneNameBytes = 120;
constexpr std::string_view ellipsis = "\xE2\x80\xA6";  // U+2026

// Absent text stays absent, and text that sanitize gives no result for becomes absent as well.
std::optional<std::string> cleaned(std::optional<std::string_view> text, std::int64_t maxBytes) {
    if (!text) return std::nullopt;
    return WireText::sanitize(*text, maxBytes);
}

// Where the last whitespace character of a well-formed UTF-8 text starts, if
// there is one. Characters are grapheme clusters, so a space that carries a
// combining mark is not whitespace.
std::optional<std::size_t> lastWhitespaceCharacter(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // Opening with a null first argument makes ICU allocate the UText, so the deleter has to close
    // it on each way out.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Both ICU calls share one status, and it must be checked before the iterator is used, since a
    // failed creation gives no usable iterator.
    if (U_FAILURE(status)) return std::nullopt;
    characters->setText(utext.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::optional<std::size_t> found;
    // Over a UTF-8 UText the boundaries are byte offsets, so a found start can be used directly to
    // resize the string.
    std::int32_t start = characters->first();
    for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) {
        std::int32_t next = start;
        UChar32 scalar;
        U8_NEXT_OR_FFFD(bytes, next, end, scalar);
        // Reaching the end after one scalar means the cluster holds nothing else. In "a b" the
        // cluster from 1 to 2 is a lone space, so the result is 1.
        if (next == end && u_isUWhiteSpace(scalar)) found = static_cast<std::size_t>(start);
        start = end;
    }
    return found;
}

void readBeats(WireJSONReader& reader, std::vector<WireBeatSummary>& beats) {
    // A failure the reader already holds ends the work here, so the rows are not decoded in vain.
    if (reader.failure()) return;
    const WireJSONValue* member = reader.member("beats");
    if (member == nullptr) return reader.fail("beats", "missing");
    const WireJSONArray* items = member->array();
    if (items == nullptr) return reader.fail("beats", "expected array");
    beats.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        auto beat = WireBeatSummary::fromJSON((*items)[i]);
        if (!beat) {
            const std::string at = "beats[" + std::to_string(i) + "]";
            // An error at "id" in the third row is reported as "beats[2].id"; an error with an
            // empty path is reported as "beats[2]".
            return reader.fail(beat.error().path.empty() ? at : at + "." + beat.error().path, beat.error().problem);
        }
        beats.push_back(std::move(*beat));
    }
}

}  // namespace

WireBeatSummary WireBeatSummary::make(std::string id, std::string type, std::optional<std::string_view> title,
                                      std::optional<std::string_view> cueLabel, bool isDisabled,
                                      std::int64_t cueLabelBudget) {
    return WireBeatSummary{
        .id = std::move(id),
        .type = std::move(type),
        .title = cleaned(title, titleBytes),
        .cueLabel = cueLabel ? fitCueLabel(*cueLabel, cueLabelBudget) : std::nullopt,
        .isDisabled = isDisabled,
    };
}

std::optional<std::string> WireBeatSummary::fitCueLabel(std::string_view text, std::int64_t budget) {
    // Cleaned without a limit first, so that the budget is measured against the cleaned text and a
    // label that fits gets no ellipsis.
    std::optional<std::string> label = WireText::sanitize(text, std::numeric_limits<std::int64_t>::max());
    if (!label) return std::nullopt;
    // The sign is tested before the cast, because a negative budget would turn into a huge
    // unsigned one.
    if (budget >= 0 && label->size() <= static_cast<std::uint64_t>(budget)) return label;
    // Checked before subtracting, so that no budget can overflow.
    const auto ellipsisBytes = static_cast<std::int64_t>(ellipsis.size());
    // The ellipsis takes 3 bytes, so a budget of 3 or less leaves no room for text before it.
    if (budget <= ellipsisBytes) return std::nullopt;
    // With a budget of 12, "Lights down slowly" has 9 bytes left for text. If that cut gives
    // "Lights do", the space at 6 shortens it to "Lights", and the ellipsis brings the result to 9
    // bytes.
    std::optional<std::string> cut = WireText::sanitize(*label, budget - ellipsisBytes);
    if (!cut) return std::nullopt;
    // A space at the very start is no use as a break, since cutting there would leave only the
    // ellipsis. Without a usable break the cut stays inside the word.
    if (const std::optional<std::size_t> space = lastWhitespaceCharacter(*cut); space && *space > 0) {
        cut->resize(*space);
    }
    return *cut + std::string(ellipsis);
}

WireJSONValue WireBeatSummary::toJSON() const {
    // In key order, so that a page of rows is built without sorting.
    std::vector<WireJSONMember> members;
    members.reserve(5);
    // An absent label or title is left out of the object rather than written as null, which
    // matches the optional reads in fromJSON.
    if (cueLabel) members.push_back({"cueLabel", *cueLabel});
    members.push_back({"id", id});
    members.push_back({"isDisabled", isDisabled});
    if (title) members.push_back({"title", *title});
    members.push_back({"type", type});
    return WireJSONObject(std::move(members));
}

// The label and title may be absent, the other three members are read as required. The result of
// finish is what tells the caller whether the row was read.
Expected<WireBeatSummary, WireDecodingError> WireBeatSummary::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireBeatSummary beat;
    reader.readOptional("cueLabel", beat.cueLabel);
    reader.read("id", beat.id);
    reader.read("isDisabled", beat.isDisabled);
    reader.readOptional("title", beat.title);
    reader.read("type", beat.type);
    return reader.finish(std::move(beat));
}

WireRundownPage WireRundownPage::make(std::string timelineRevision, std::optional<std::string_view> sceneName,
                                      std::int64_t total, std::int64_t offset, std::vector<WireBeatSummary> beats) {
    return WireRundownPage{
        .timelineRevision = std::move(timelineRevision),
        .sceneName = cleaned(sceneName, sceneNameBytes),
        .total = total,
        .offset = offset,
        .beats = std::move(beats),
    };
}

WireJSONObject WireRundownPage::toJSON() const {
    WireJSONArray rows;
    rows.reserve(beats.size());
    for (const WireBeatSummary& beat : beats) rows.push_back(beat.toJSON());
    WireJSONObject object{{"timelineRevision", timelineRevision}, {"total", total}, {"offset", offset}};
    // Set apart so that the rows are moved in, not copied out of an initialiser list.
    object.set("beats", std::move(rows));
    // Added only when present, so a page without a scene name has no such member.
    if (sceneName) object.set("sceneName", *sceneName);
    return object;
}

Expected<WireRundownPage, WireDecodingError> WireRundownPage::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireRundownPage page;
    reader.read("offset", page.offset);
    reader.readOptional("sceneName", page.sceneName);
    reader.read("timelineRevision", page.timelineRevision);
    reader.read("total", page.total);
    // The rows go through the same reader as the plain members, so finish reports a bad row just
    // as it reports a bad offset.
    readBeats(reader, page.beats);
    return reader.finish(std::move(page));
}

}  // namespace vesk
