/*
 * Converts the saved groups to JSON bytes and back. Writing walks groups and members into ordered
 * JSON, so keys keep the order in which they are listed. Reading runs the other way through small
 * helpers that return nothing on a missing key or a wrong type, and each caller passes that
 * failure up until decode rejects the whole document. The key names appear once in the writer and
 * once in the readers, so the two sides must change together.
 */
#include "ControllerCore/Groups/RemoteControlGroupDocument.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vesk {
namespace {

using GroupsJSON = nlohmann::ordered_json;

// The pointer refers into the given object and is valid only as long as that lives. A key holding
// JSON null gives a pointer, not nullptr, and is then refused by the callers' type checks.
const GroupsJSON* groupsDocumentMember(const GroupsJSON& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> groupsDocumentText(const GroupsJSON& object, const char* key) {
    const GroupsJSON* value = groupsDocumentMember(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Integers and reals are both accepted, so a date stored as 700 reads the same as 700.0.
std::optional<double> groupsDocumentDate(const GroupsJSON& object, const char* key) {
    const GroupsJSON* value = groupsDocumentMember(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    // A number too large for a double reads as infinity, which JSON cannot
    // write back: it is no date.
    const double date = value->get<double>();
    if (!std::isfinite(date)) return std::nullopt;
    return date;
}

std::optional<RemoteSavedControlGroupMember> groupsDocumentMemberOf(const GroupsJSON& json) {
    if (!json.is_object()) return std::nullopt;
    auto identity = groupsDocumentText(json, "stableDeviceID");
    auto name = groupsDocumentText(json, "lastKnownDisplayName");
    if (!identity || !name) return std::nullopt;
    return RemoteSavedControlGroupMember{std::move(*identity), std::move(*name)};
}

// Builds a group only when every field is present and has the right type. A single bad member
// refuses the whole group, so a group is never loaded with part of its membership.
std::optional<RemoteSavedControlGroup> groupsDocumentGroupOf(const GroupsJSON& json) {
    if (!json.is_object()) return std::nullopt;
    const auto idText = groupsDocumentText(json, "id");
    if (!idText) return std::nullopt;
    // An invalid UUID leaves id empty and is caught by the joint check below, before anything is
    // dereferenced.
    const auto id = Uuid::parse(*idText);
    auto name = groupsDocumentText(json, "name");
    const auto createdAt = groupsDocumentDate(json, "createdAt");
    const auto updatedAt = groupsDocumentDate(json, "updatedAt");
    const GroupsJSON* members = groupsDocumentMember(json, "members");
    if (!id || !name || !createdAt || !updatedAt || members == nullptr || !members->is_array()) return std::nullopt;
    RemoteSavedControlGroup group{*id, std::move(*name), *createdAt, *updatedAt, {}};
    group.members.reserve(members->size());
    for (const auto& element : *members) {
        auto member = groupsDocumentMemberOf(element);
        if (!member) return std::nullopt;
        group.members.push_back(std::move(*member));
    }
    return group;
}

// The version must be the integer 1; a whole-valued real such as 1.0 is the
// same number, 1.5 is not.
bool groupsDocumentVersionIsCurrent(const GroupsJSON& value) {
    // The unsigned test must come first because the library also reports unsigned values as
    // integers. Read as signed, a huge value such as 18446744073709551615 would turn into -1.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() == RemoteControlGroupDocument::currentVersion;
    if (value.is_number_integer()) return value.get<std::int64_t>() == RemoteControlGroupDocument::currentVersion;
    if (value.is_number_float()) return value.get<double>() == RemoteControlGroupDocument::currentVersion;
    return false;
}

}  // namespace

Bytes RemoteControlGroupDocument::encoded() const {
    GroupsJSON groupArray = GroupsJSON::array();
    for (const auto& group : groups) {
        GroupsJSON memberArray = GroupsJSON::array();
        for (const auto& member : group.members) {
            // A braced list of pairs that each start with a string becomes a JSON object, not an
            // array.
            memberArray.push_back(GroupsJSON{{"stableDeviceID", member.stableDeviceID},
                                             {"lastKnownDisplayName", member.lastKnownDisplayName}});
        }
        groupArray.push_back(GroupsJSON{{"id", group.id.upperText()},
                                        {"name", group.name},
                                        {"createdAt", group.createdAt},
                                        {"updatedAt", group.updatedAt},
                                        {"members", std::move(memberArray)}});
    }
    const GroupsJSON document{{"version", version}, {"groups", std::move(groupArray)}};
    // An indent of -1 gives compact output, and false leaves non-ASCII characters unescaped. The
    // replace handler is what keeps malformed text from throwing, which the default handler would
    // do.
    return bytesOf(document.dump(-1, ' ', false, GroupsJSON::error_handler_t::replace));
}

std::optional<RemoteControlGroupDocument> RemoteControlGroupDocument::decode(ByteView bytes) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    // The last argument turns parse exceptions off, so bad or empty input gives a discarded value
    // that the next line tests.
    const GroupsJSON json = GroupsJSON::parse(begin, begin + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const GroupsJSON* version = groupsDocumentMember(json, "version");
    const GroupsJSON* groups = groupsDocumentMember(json, "groups");
    if (version == nullptr || !groupsDocumentVersionIsCurrent(*version)) return std::nullopt;
    if (groups == nullptr || !groups->is_array()) return std::nullopt;
    // The version keeps its default instead of being copied, so a document read with 1.0 is
    // written back with 1.
    RemoteControlGroupDocument document;
    document.groups.reserve(groups->size());
    for (const auto& element : *groups) {
        auto group = groupsDocumentGroupOf(element);
        if (!group) return std::nullopt;
        document.groups.push_back(std::move(*group));
    }
    return document;
}

}  // namespace vesk
