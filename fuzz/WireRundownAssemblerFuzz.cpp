/*
 * Turns the input into a run of resets and rundown pages for a single assembler, whose state
 * carries over from page to page so that later pages can continue, repeat or contradict earlier
 * ones. A control byte of 0xFF resets it; any other control byte is followed by one byte each for
 * total, offset and variant. After each page the assembler's rows and index are checked against
 * each other, and its result against the rows it held before.
 */
#include "RemoteWireProtocol/WireRundown.hpp"

#include <cstdlib>
#include <string>
#include <variant>

namespace {

using namespace vesk;
using Assembler = WireRundown::Assembler;

void require(bool condition) {
    if (!condition) std::abort();
}

// Reads the input a byte at a time; zeros once it runs out.
class Bytes {
public:
    // Keeps a pointer to the input without copying it, so the buffer must outlive this reader.
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return next_ >= size_; }
    std::uint8_t take() { return next_ < size_ ? data_[next_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// Totals and offsets near the interesting edges: page boundaries, the most
// beats, zero and negatives.
std::int64_t pick(std::uint8_t byte) {
    static constexpr std::int64_t values[] = {0, 1, 63, 64, 65, 100, 127, 128, 130, 4095, 4096, 4097, -1, -64, 32, 192};
    // The byte wraps around the 16 entries: 9 and 25 both give 4095, and the zero from a spent
    // input gives 0.
    return values[byte % std::size(values)];
}

// Ids and titles drawn from a small set, so that pages agree, repeat and clash.
WireBeatSummary beat(std::int64_t position, std::uint8_t variant) {
    WireBeatSummary summary{.id = "b" + std::to_string(position), .type = "message"};
    // Variant 8 gives the id "b3" at whatever position it lands, which clashes with the usual id
    // of position 3.
    if (variant % 7 == 1) summary.id = "b" + std::to_string(variant % 5);
    if (variant % 11 == 2) summary.title = "Other";
    return summary;
}

void checkInvariants(const Assembler& assembler) {
    // Equal sizes, together with each row's id leading back to its position, mean that no id is
    // held twice and no index entry is left over.
    require(assembler.rows.size() == assembler.indexByID.size());
    require(static_cast<std::int64_t>(assembler.rows.size()) <= WireRundown::maxBeats);
    for (const auto& [position, row] : assembler.rows) {
        require(position >= 0 && position < assembler.total);
        const auto indexed = assembler.indexByID.find(row.id);
        require(indexed != assembler.indexByID.end() && indexed->second == position);
    }
    require(!assembler.isComplete || static_cast<std::int64_t>(assembler.rows.size()) == assembler.total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes input(data, size);
    Assembler assembler;
    // The end is tested only between pages, so a control byte that comes last still makes a page,
    // with total, offset and variant all zero.
    while (!input.done()) {
        const std::uint8_t control = input.take();
        if (control == 0xFF) {
            assembler.reset();
            continue;
        }
        WireRundownPage page{.timelineRevision = control & 1 ? "rev:2" : "rev:1",
                             .sceneName = std::nullopt,
                             .total = pick(input.take()),
                             .offset = pick(input.take()),
                             .beats = {}};
        // Usually the beats that belong at the offset, sometimes one more or one fewer.
        const std::int64_t fitting = std::max<std::int64_t>(0, std::min<std::int64_t>(page.total - page.offset, 64));
        // The top two bits of control choose the entry. With total 100 and offset 64, 36 beats
        // fit; control 0x80 makes that 37 and 0xC0 makes it 35.
        constexpr std::int64_t adjustments[] = {0, 0, 1, -1};
        const std::int64_t count = std::max<std::int64_t>(0, fitting + adjustments[control >> 6]);
        const std::uint8_t variant = input.take();
        for (std::int64_t i = 0; i < count && i < 80; ++i) {
            page.beats.push_back(beat(page.offset + i, static_cast<std::uint8_t>(variant + i)));
        }

        // Worked out before accept changes the assembler. A new revision or total starts the
        // assembly over, so rows held until then no longer count.
        const bool restarts = !assembler.timelineRevision || *assembler.timelineRevision != page.timelineRevision ||
                              assembler.total != page.total;
        const std::size_t rowsBefore = restarts ? 0 : assembler.rows.size();
        const Assembler::Result result = assembler.accept(page);
        checkInvariants(assembler);
        if (const auto* complete = std::get_if<Assembler::Result::Complete>(&result.value)) {
            require(assembler.isComplete);
            require(static_cast<std::int64_t>(complete->beats.size()) == page.total);
            for (std::size_t i = 0; i < complete->beats.size(); ++i) {
                require(assembler.rows.at(static_cast<std::int64_t>(i)) == complete->beats[i]);
            }
        } else if (const auto* refused = std::get_if<Assembler::Result::Refused>(&result.value)) {
            // A refusal either empties the assembly or leaves the row count as it was, which is
            // zero when the page had started it over.
            require(refused->resetAssembly ? assembler.rows.empty() : assembler.rows.size() == rowsBefore);
        } else {
            require(!assembler.isComplete && assembler.rows.size() >= rowsBefore);
        }
    }
    return 0;
}
