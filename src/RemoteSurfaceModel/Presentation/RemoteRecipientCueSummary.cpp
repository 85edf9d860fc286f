#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <string_view>

namespace vesk {

RemoteRecipientCueSummary RemoteRecipientCueSummary::make(
    const std::vector<RemoteRecipientCueDescriptor>& descriptors) {
    if (descriptors.empty()) return {None{}};
    std::optional<std::string_view> first;
    bool mixed = false;
    for (const RemoteRecipientCueDescriptor& descriptor : descriptors) {
        const auto* action = std::get_if<RemoteRecipientCueDescriptor::Action>(&descriptor.value);
        if (!action) return {Waiting{}};
        const std::string_view caption = WireText::trimmedOfUnicodeWhiteSpace(action->text);
        if (caption.empty()) return {Waiting{}};
        if (!first) {
            first = caption;
        } else if (*first != caption) {
            mixed = true;
        }
    }
    if (mixed) return {Mixed{}};
    return {Shared{std::string(*first)}};
}

std::optional<std::string> RemoteRecipientCueSummary::text() const {
    if (const auto* shared = std::get_if<Shared>(&value)) return shared->text;
    if (std::holds_alternative<Mixed>(value)) return "Mixed next actions";
    if (std::holds_alternative<Waiting>(value)) return "Waiting for target state";
    return std::nullopt;
}

}  // namespace vesk
