/*
 * Turns a beat summary into the texts of one rundown row. make() settles the primary label before
 * the secondary one, because the action title is left out when the primary label already says it.
 * accessibilityText() reads only the finished labels, so what is spoken cannot differ from what
 * the row holds.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatRowPresentation.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteBeatActionTitle.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vesk {

namespace {

// Beats whose row title already tells what happens: their action title would
// only repeat it in other words.
bool remoteBeatRowSuppressesActionTitle(std::string_view type, std::string_view primaryLabel) {
    if (type == "boot_sequence" || type == "incoming_call" || type == "phone_dies") return true;
    // Only this exact title suppresses the action title; a map beat with any other title keeps it.
    return type == "map_navigation_progress" && primaryLabel == "Drive the route";
}

}  // namespace

RemoteBeatRowPresentation RemoteBeatRowPresentation::make(std::int64_t index, const WireBeatSummary& beat) {
    RemoteBeatRowPresentation row;
    // Made in a buffer and moved in: GCC 12 misreads the string concatenation
    // here as an overlapping copy.
    char ordinal[24];
    // Index 0 gives "#1". Even the longest 64-bit value needs only 22 bytes with its "#" and
    // terminator.
    const int length = std::snprintf(ordinal, sizeof ordinal, "#%lld", static_cast<long long>(index) + 1);
    // A failed snprintf returns a negative length, which becomes an empty ordinal instead of a
    // huge size.
    row.ordinal = std::string(ordinal, static_cast<std::size_t>(std::max(length, 0)));
    const std::string actionTitle = beatActionTitle(beat.type);
    // A title that is blank after trimming counts as missing, so the action title takes its place.
    const std::string_view title = beat.title ? WireText::trimmedOfUnicodeWhiteSpace(*beat.title) : std::string_view();
    row.primaryLabel = title.empty() ? actionTitle : std::string(title);

    std::vector<std::string_view> parts;
    const std::string_view cue =
        beat.cueLabel ? WireText::trimmedOfUnicodeWhiteSpace(*beat.cueLabel) : std::string_view();
    if (!cue.empty()) parts.push_back(cue);
    if (actionTitle != row.primaryLabel && !remoteBeatRowSuppressesActionTitle(beat.type, row.primaryLabel)) {
        parts.push_back(actionTitle);
    }
    if (!parts.empty()) {
        std::string secondary;
        for (const std::string_view part : parts) {
            // Testing the text built so far puts the separator only between parts: cue "Q4" and
            // action "Open U R L" give "Q4 · Open U R L".
            if (!secondary.empty()) secondary += " \u00b7 ";
            secondary.append(part);
        }
        row.secondaryLabel = std::move(secondary);
    }
    return row;
}

std::string RemoteBeatRowPresentation::accessibilityText(bool isCurrent, bool isNext, bool isDisabled) const {
    std::string text = ordinal + ", " + primaryLabel;
    if (secondaryLabel) text += ", " + *secondaryLabel;
    if (isCurrent) text += ", Current";
    if (isNext) text += ", Next";
    if (isDisabled) text += ", Disabled";
    return text;
}

}  // namespace vesk
