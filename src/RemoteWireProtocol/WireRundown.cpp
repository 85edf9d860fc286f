/*
 * Splits a list of beats into pages and joins received pages back into one list. Both directions
 * use the same page size and beat limit, so the pages one side cuts line up with the offsets and
 * row counts the other expects. The assembler keeps its state between calls: a page's revision and
 * total select the assembly, its shape is checked next, then its rows are compared with those
 * held, and only then are they stored. The list is handed out once, with the page that fills the
 * last gap.
 */
#include "RemoteWireProtocol/WireRundown.hpp"

#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace vesk::WireRundown {

namespace {

constexpr std::int64_t sceneNameBytes = 120;

}  // namespace

std::int64_t pageSize() {
    return WireSchema::shared().rundownPageSize;
}

Expected<std::vector<WireRundownPage>, WireError> pages(const std::string& timelineRevision,
                                                        std::optional<std::string_view> sceneName,
                                                        const std::vector<WireBeatSummary>& beats) {
    const auto count = static_cast<std::int64_t>(beats.size());
    if (count > maxBeats) return Unexpected(WireError(WireError::RundownTooLong{count}));
    // The views point into the caller's beats, which outlive this set, so no id is copied.
    std::set<std::string_view> ids;
    for (const WireBeatSummary& beat : beats) {
        if (!ids.insert(beat.id).second) return Unexpected(WireError(WireError::DuplicateBeatID{}));
    }
    const std::optional<std::string> name = sceneName ? WireText::sanitize(*sceneName, sceneNameBytes) : std::nullopt;

    std::vector<WireRundownPage> result;
    if (count == 0) {
        result.push_back(WireRundownPage{timelineRevision, name, 0, 0, {}});
        return result;
    }
    const std::int64_t size = pageSize();
    // With a page size of 50, 120 beats give offsets 0, 50 and 100, and the last page holds 20.
    for (std::int64_t offset = 0; offset < count; offset += size) {
        const std::int64_t end = std::min(offset + size, count);
        result.push_back(WireRundownPage{timelineRevision, name, count, offset,
                                         std::vector<WireBeatSummary>(beats.begin() + offset, beats.begin() + end)});
    }
    return result;
}

void Assembler::reset() {
    *this = Assembler{};
}

// Keeping the revision and total lets later pages of the same rundown fill the emptied assembly
// without a restart.
Assembler::Result Assembler::refuseAndDropRows(Refusal refusal) {
    rows.clear();
    indexByID.clear();
    isComplete = false;
    return {Result::Refused{.refusal = refusal, .resetAssembly = true}};
}

Assembler::Result Assembler::accept(const WireRundownPage& page) {
    // An empty assembler has no revision, so its first page starts an assembly here. The scene
    // name is not compared; the first page's name stays.
    if (!timelineRevision || page.timelineRevision != *timelineRevision || page.total != total) {
        reset();
        timelineRevision = page.timelineRevision;
        sceneName = page.sceneName;
        total = page.total;
    }
    if (isComplete) return {Result::Refused{.refusal = Refusal::alreadyComplete, .resetAssembly = false}};

    // Compared as unsigned, so that a negative total or offset fails too.
    const std::int64_t size = pageSize();
    const auto unsignedTotal = static_cast<std::uint64_t>(total);
    const auto unsignedOffset = static_cast<std::uint64_t>(page.offset);
    const bool fits = [&] {
        // The size is tested first, because the remainder below must not divide by zero.
        if (size <= 0 || unsignedTotal > static_cast<std::uint64_t>(maxBeats) || unsignedOffset > unsignedTotal) {
            return false;
        }
        if (page.offset % size != 0 || (total > 0 && page.offset >= total)) return false;
        // For a total of 120 and a size of 50, the page at offset 100 must hold exactly 20 beats.
        // An empty rundown must hold none.
        const std::int64_t expected = total > 0 ? std::min(total - page.offset, size) : 0;
        return static_cast<std::int64_t>(page.beats.size()) == expected;
    }();
    if (!fits) return {Result::Refused{.refusal = Refusal::misalignedPage, .resetAssembly = false}};

    // The whole page is checked before a row is stored. This set catches an id used twice within
    // the page, which indexByID cannot know yet.
    std::set<std::string_view> pageIDs;
    for (std::size_t i = 0; i < page.beats.size(); ++i) {
        const WireBeatSummary& beat = page.beats[i];
        const std::int64_t position = page.offset + static_cast<std::int64_t>(i);
        // An equal row at the same position passes, so a page received twice while rows are
        // missing does no harm.
        if (const auto held = rows.find(position); held != rows.end() && held->second != beat) {
            return refuseAndDropRows(Refusal::conflictingRow);
        }
        if (const auto indexed = indexByID.find(beat.id); indexed != indexByID.end() && indexed->second != position) {
            return refuseAndDropRows(Refusal::duplicateBeatID);
        }
        if (!pageIDs.insert(beat.id).second) return refuseAndDropRows(Refusal::duplicateBeatID);
    }

    for (std::size_t i = 0; i < page.beats.size(); ++i) {
        const std::int64_t position = page.offset + static_cast<std::int64_t>(i);
        rows.insert_or_assign(position, page.beats[i]);
        indexByID.insert_or_assign(page.beats[i].id, position);
    }
    // Rows are keyed by position, so a repeated page does not raise the count. A total of 0 passes
    // at once and completes with an empty list.
    if (static_cast<std::int64_t>(rows.size()) != total) return {Result::Incomplete{}};

    std::vector<WireBeatSummary> beats;
    beats.reserve(rows.size());
    for (std::int64_t position = 0; position < total; ++position) {
        const auto row = rows.find(position);
        if (row == rows.end()) return refuseAndDropRows(Refusal::misalignedPage);
        beats.push_back(row->second);
    }
    isComplete = true;
    return {Result::Complete{std::move(beats)}};
}

}  // namespace vesk::WireRundown
