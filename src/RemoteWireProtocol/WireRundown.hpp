#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireRundownPage.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A phone's rundown travels in pages; the phone splits it, the controller
// joins the pages back together.
namespace vesk::WireRundown {

// Beats per page, from the embedded schema.
std::int64_t pageSize();

// The most beats a rundown may hold.
inline constexpr std::int64_t maxBeats = 4096;

// The rundown split into pages in ascending offset order, each carrying the
// revision, the cleaned scene name and the total; an empty rundown is one page
// of no beats. Fails with rundownTooLong past maxBeats and with
// duplicateBeatID when two beats share an id.
Expected<std::vector<WireRundownPage>, WireError> pages(const std::string& timelineRevision,
                                                        std::optional<std::string_view> sceneName,
                                                        const std::vector<WireBeatSummary>& beats);

// Joins the pages of one rundown, in any order, and refuses pages that do not
// fit. One receiver owns it for the life of its session with a phone.
struct Assembler {
    enum class Refusal { misalignedPage, conflictingRow, duplicateBeatID, alreadyComplete };

    struct Result {
        // The page finished the rundown: every row, in position order.
        struct Complete {
            std::vector<WireBeatSummary> beats;
            friend bool operator==(const Complete&, const Complete&) = default;
        };
        // The page was not taken; resetAssembly tells that the rows received
        // so far were dropped too.
        struct Refused {
            Refusal refusal = Refusal::misalignedPage;
            bool resetAssembly = false;
            friend bool operator==(const Refused&, const Refused&) = default;
        };
        // The page was taken and rows are still missing.
        struct Incomplete {
            friend bool operator==(const Incomplete&, const Incomplete&) = default;
        };

        std::variant<Complete, Refused, Incomplete> value;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // The revision being assembled; none in an empty assembler.
    std::optional<std::string> timelineRevision = std::nullopt;
    // Taken from the page that started the assembly.
    std::optional<std::string> sceneName = std::nullopt;
    // Every row arrived and was handed out.
    bool isComplete = false;
    std::int64_t total = 0;
    // Rows received so far, by position, and the position of each beat id.
    std::map<std::int64_t, WireBeatSummary> rows;
    std::map<std::string, std::int64_t> indexByID;

    // Back to empty.
    void reset();

    // Takes one page. A page of another revision or total starts a new
    // assembly, also after completion. A misaligned page is refused and the
    // rows are kept; a page that contradicts a held row or places a held id
    // elsewhere drops every row (the revision and total stay).
    Result accept(const WireRundownPage& page);

private:
    Result refuseAndDropRows(Refusal refusal);
};

}  // namespace vesk::WireRundown
