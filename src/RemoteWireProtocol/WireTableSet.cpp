/*
 * Checks extension tables, keeps the accepted ones as a set, and answers which of them a
 * connection may use. Construction goes through make, which tests every table's name, descriptors
 * and payload types and stops at the first failure, so the lookups can rely on those rules without
 * testing them again. The hello functions merge feature ids into sorted lists without repeats, and
 * a table counts as enabled only when both sides list the feature it requires. Lookups return
 * pointers into the tables themselves, or null when nothing matches.
 */
#include "RemoteWireProtocol/WireTableSet.hpp"

#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace vesk {
namespace {

constexpr std::size_t maxIDBytes = 64;

Unexpected<WireSchemaParseError> tableFailure(std::string_view description) {
    return Unexpected(WireSchemaParseError{std::string(description)});
}

bool isValidID(std::string_view text, std::size_t maxBytes = maxIDBytes) {
    return text.size() <= maxBytes && WireSchema::charsetAccepts(WireSchema::Charset::id, text);
}

// Frame type names and v1 command kinds: an extension may not take them, so
// that no extension frame or variant can be mistaken for a v1 one.
const std::set<std::string, std::less<>>& reservedNames() {
    // Built once, on the first call; the std::less<> comparator lets a string_view be looked up
    // without making a string.
    static const auto names = [] {
        std::set<std::string, std::less<>> set;
        for (WireFrameType type : allCases<WireFrameType>()) set.emplace(rawValue(type));
        for (WireCommandKind kind : allCases<WireCommandKind>()) set.emplace(rawValue(kind));
        return set;
    }();
    return names;
}

// helloFeatureList puts these ids in every list it builds, so a table requiring one of them would
// be enabled without its extension ever being agreed on.
bool isV1Feature(std::string_view id) {
    const auto& features = WireProtocol::supportedFeatures;
    return std::find(features.begin(), features.end(), id) != features.end();
}

// earlierKinds holds the kinds already accepted from the same table; kinds in other tables are not
// compared, since a lookup names its table as well.
bool isValidDescriptor(const WireVariantDescriptor& descriptor, bool isCommand,
                       const std::set<std::string, std::less<>>& earlierKinds) {
    if (!isValidID(descriptor.kind) || reservedNames().contains(descriptor.kind) ||
        earlierKinds.contains(descriptor.kind)) {
        return false;
    }
    if (!isValidID(descriptor.requiresFeature, WireTableSet::maxFeatureIDBytes) ||
        isV1Feature(descriptor.requiresFeature)) {
        return false;
    }
    // The size cap depends on the direction: commands and states each have their own.
    const std::int64_t byteCap = isCommand ? WireTableSet::maxCommandBytes : WireTableSet::maxStateBytes;
    if (descriptor.maxBytes < 1 || descriptor.maxBytes > byteCap) return false;
    if (descriptor.carriesMedia) return false;
    const double lifetime = descriptor.answerLifetime;
    // The finite test is needed for NaN, which would pass both comparisons after it.
    if (!std::isfinite(lifetime) || lifetime <= 0 || lifetime > WireTableSet::maxAnswerLifetime) return false;
    // The name "kind" is kept for the variant's own kind, so no payload field may take it.
    if (descriptor.fields.contains("kind")) return false;
    const auto& outcomes = descriptor.permittedOutcomes;
    // Every variant must be able to report both success and refusal; the other outcomes are
    // optional.
    if (!outcomes.contains(WireOutcomeKind::applied) || !outcomes.contains(WireOutcomeKind::rejected)) return false;
    // A decline names the beat held back, which only a beat-moving variant has.
    if (outcomes.contains(WireOutcomeKind::declined) && !descriptor.movesBeat) return false;
    return true;
}

Expected<void, WireSchemaParseError> validateTable(const WireExtensionTable& table, const WireSchema& schema) {
    const std::size_t count = table.commands.size() + table.states.size();
    // Numbers commands and states as one run, commands first: with two commands and one state,
    // index 2 is states[0].
    const auto at = [&](std::size_t index) -> const WireVariantDescriptor& {
        return index < table.commands.size() ? table.commands[index] : table.states[index - table.commands.size()];
    };

    // An empty table names no feature at all; refusing it here also makes at(0) valid below.
    if (count == 0) return tableFailure("one feature required per table");
    // Comparing each descriptor with the first is enough to prove they all agree. isTableEnabled
    // depends on this when it looks at one descriptor only.
    for (std::size_t index = 1; index < count; ++index) {
        if (at(index).requiresFeature != at(0).requiresFeature) return tableFailure("one feature required per table");
    }

    // Commands and states share one set of kinds.
    std::set<std::string, std::less<>> kinds;
    for (std::size_t index = 0; index < count; ++index) {
        const WireVariantDescriptor& descriptor = at(index);
        const bool isCommand = index < table.commands.size();
        if (!isValidDescriptor(descriptor, isCommand, kinds)) return tableFailure("invalid extension descriptor");
        const WireRole sender = isCommand ? WireRole::controller : WireRole::phone;
        // The set must hold exactly this one role, so a descriptor that allows both senders is
        // refused.
        if (descriptor.allowedSenders != std::set<WireRole>{sender}) return tableFailure("invalid extension sender");
        for (const auto& [name, field] : descriptor.fields) {
            if (!isValidID(name)) return tableFailure("invalid payload key");
            // The set of names being expanded starts empty for each payload field, as no named
            // type has been entered yet.
            if (auto checked = WireTableSet::validateFieldType(field.type, {}, schema, table); !checked) {
                return checked;
            }
        }
        // Added only after the check, or the descriptor would clash with its own kind.
        kinds.insert(descriptor.kind);
    }
    return {};
}

// Checks the fields of an object type or union variant. It and validateFieldType call each other,
// passing down the names that are open on the way.
Expected<void, WireSchemaParseError> validateFields(const WireSchema::Fields& fields,
                                                    const std::set<std::string>& expanding, const WireSchema& schema,
                                                    const WireExtensionTable& table) {
    for (const auto& [name, field] : fields) {
        if (auto checked = WireTableSet::validateFieldType(field.type, expanding, schema, table); !checked) {
            return checked;
        }
    }
    return {};
}

std::vector<std::string> sortedWithoutRepeats(std::vector<std::string> ids) {
    std::vector<std::string> sorted = WireCanonicalJSON::sortKeys(std::move(ids));
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

}  // namespace

Expected<WireTableSet, WireSchemaParseError> WireTableSet::make(const WireSchema& schema,
                                                                std::vector<WireExtensionTable> tables) {
    std::set<std::string, std::less<>> names;
    for (const WireExtensionTable& table : tables) {
        // Each name is compared with those of the tables before it, so the second of two equal
        // names is the one refused.
        if (!isValidID(table.name) || reservedNames().contains(table.name) || names.contains(table.name)) {
            return tableFailure("duplicate or reserved table");
        }
        names.insert(table.name);
        if (auto checked = validateTable(table, schema); !checked) return Unexpected(std::move(checked).error());
    }
    // The names are distinct by now, so the same tables end up in the same order however they were
    // passed in.
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return WireTableSet(std::move(tables));
}

const WireTableSet& WireTableSet::baseline() {
    static const WireTableSet set = [] {
        // With no tables the loop in make has nothing to refuse, so the abort below guards a case
        // that the present checks cannot produce.
        auto made = make(WireSchema::shared(), {});
        if (!made) {
            std::fprintf(stderr, "The baseline extension table set does not build: %s\n",
                         made.error().description.c_str());
            std::abort();
        }
        return std::move(*made);
    }();
    return set;
}

Expected<std::vector<std::string>, WireSchemaParseError> WireTableSet::composeHelloFeatures(
    std::vector<std::string> features, const WireTableSet& tables) {
    // Repeats are forgiven but the ids must otherwise match: if the tables require a and b, then
    // b, a, a is accepted and comes back as a, b, while a alone or a, b, c fails.
    std::vector<std::string> composed = sortedWithoutRepeats(std::move(features));
    std::set<std::string> required;
    for (const WireExtensionTable& table : tables.extensionTables_) {
        for (const auto& descriptor : table.commands) required.insert(descriptor.requiresFeature);
        for (const auto& descriptor : table.states) required.insert(descriptor.requiresFeature);
    }
    if (std::set<std::string>(composed.begin(), composed.end()) != required) {
        return tableFailure("composition features must match registered tables");
    }
    // The full list is built only to test that it fits the budget and then dropped; the result
    // holds the extension ids without the v1 features.
    if (auto list = helloFeatureList(composed, {}); !list) return Unexpected(std::move(list).error());
    return composed;
}

Expected<std::vector<std::string>, WireSchemaParseError> WireTableSet::helloFeatureList(
    const std::vector<std::string>& extensionIDs, const std::vector<std::string>& furtherIDs) {
    std::vector<std::string> ids(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    ids.insert(ids.end(), extensionIDs.begin(), extensionIDs.end());
    ids.insert(ids.end(), furtherIDs.begin(), furtherIDs.end());
    // Merged before counting, so an id given by several sources uses up one place in the budget.
    std::vector<std::string> list = sortedWithoutRepeats(std::move(ids));
    const bool fits = list.size() <= maxHelloFeatures && std::all_of(list.begin(), list.end(), [](const auto& id) {
                          return isValidID(id, maxFeatureIDBytes);
                      });
    if (!fits) return tableFailure("hello exceeds the feature budget or contains an invalid feature id");
    return list;
}

// Walks a type down through its items, fields and variants. Named types and unions are looked up
// in the table's own schema, while the schema argument supplies the frame size that caps strings
// and arrays.
Expected<void, WireSchemaParseError> WireTableSet::validateFieldType(const WireSchema::FieldType& type,
                                                                     const std::set<std::string>& expanding,
                                                                     const WireSchema& schema,
                                                                     const WireExtensionTable& table) {
    using FieldType = WireSchema::FieldType;
    return std::visit(
        [&](const auto& rule) -> Expected<void, WireSchemaParseError> {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, FieldType::Int> || std::is_same_v<Rule, FieldType::Number>) {
                // The finite test also catches NaN bounds, which the comparison would let through;
                // equal bounds are allowed and permit a single value.
                if (!std::isfinite(rule.min) || !std::isfinite(rule.max) || rule.min > rule.max) {
                    return tableFailure("invalid range");
                }
                return {};
            } else if constexpr (std::is_same_v<Rule, FieldType::String>) {
                if (rule.minBytes < 0 || rule.minBytes > rule.maxBytes || rule.maxBytes > schema.maxFrameBytes) {
                    return tableFailure("invalid string cap");
                }
                return {};
            } else if constexpr (std::is_same_v<Rule, FieldType::Bool>) {
                return {};
            } else if constexpr (std::is_same_v<Rule, FieldType::Enumeration>) {
                const std::set<std::string> distinct(rule.values.begin(), rule.values.end());
                // Repeats show up as a smaller set: a, b, a has three values but two distinct
                // ones.
                if (rule.values.empty() || distinct.size() != rule.values.size()) return tableFailure("invalid enum");
                return {};
            } else if constexpr (std::is_same_v<Rule, FieldType::Object>) {
                const auto target = table.schema.types.find(rule.typeName);
                // A name already being expanded means the type contains itself. If A has a field
                // of type B and B one of type A, the second A is refused, which is what ends the
                // recursion.
                if (expanding.contains(rule.typeName) || target == table.schema.types.end()) {
                    return tableFailure("invalid schema reference");
                }
                // A copy for this branch only, so two fields side by side may use the same type.
                std::set<std::string> deeper = expanding;
                deeper.insert(rule.typeName);
                return validateFields(target->second, deeper, schema, table);
            } else if constexpr (std::is_same_v<Rule, FieldType::Array>) {
                if (rule.maxItems < 0 || rule.maxItems > schema.maxFrameBytes) return tableFailure("invalid array cap");
                // Only the direct item type counts here: a sorted array of enumerations is refused
                // too.
                if (rule.sorted && !std::holds_alternative<FieldType::String>(rule.items->value)) {
                    return tableFailure("sorted arrays require strings");
                }
                // The open names pass through unchanged, so a type may not contain itself through
                // an array either.
                return validateFieldType(*rule.items, expanding, schema, table);
            } else {
                // A new kind of rule without a branch above fails to compile here instead of going
                // unchecked.
                static_assert(std::is_same_v<Rule, FieldType::Union>);
                const auto target = table.schema.unions.find(rule.unionName);
                // Union names share the set with object type names, so a union is also refused
                // inside an object type of the same name.
                if (expanding.contains(rule.unionName) || target == table.schema.unions.end() ||
                    target->second.variants.empty()) {
                    return tableFailure("invalid union reference");
                }
                std::set<std::string> deeper = expanding;
                deeper.insert(rule.unionName);
                for (const auto& [variantName, variant] : target->second.variants) {
                    // The tag's key tells the variants apart, so a variant field of the same name
                    // would collide with it.
                    if (variant.fields.contains(target->second.tag)) return tableFailure("shadowed union tag");
                    if (auto checked = validateFields(variant.fields, deeper, schema, table); !checked) return checked;
                }
                return {};
            }
        },
        type.value);
}

// The pointer refers to an element of extensionTables_ and is good only as long as that element
// stays in place.
const WireExtensionTable* WireTableSet::findTable(std::string_view name) const {
    const auto table = std::find_if(extensionTables_.begin(), extensionTables_.end(),
                                    [&](const auto& each) { return each.name == name; });
    return table == extensionTables_.end() ? nullptr : &*table;
}

bool WireTableSet::isTableEnabled(std::string_view name, const std::vector<std::string>& ownFeatures,
                                  const std::vector<std::string>& peerFeatures) const {
    const WireExtensionTable* table = findTable(name);
    if (table == nullptr) return false;
    // Any descriptor would do, as validateTable has made sure that the whole table requires one
    // feature; a command is taken if there is one, else a state.
    const WireVariantDescriptor* first = !table->commands.empty() ? &table->commands.front()
                                         : !table->states.empty() ? &table->states.front()
                                                                  : nullptr;
    if (first == nullptr) return false;
    const auto lists = [&](const std::vector<std::string>& features) {
        return std::find(features.begin(), features.end(), first->requiresFeature) != features.end();
    };
    // One side alone is not enough: a feature only the peer lists leaves the table off.
    return lists(ownFeatures) && lists(peerFeatures);
}

const WireVariantDescriptor* WireTableSet::descriptor(std::string_view table, std::string_view kind,
                                                      bool wantsState) const {
    const WireExtensionTable* found = findTable(table);
    // An unknown table and an unknown kind both give null, so the caller cannot tell them apart
    // from the result.
    return found != nullptr ? variantIn(*found, kind, wantsState) : nullptr;
}

const WireVariantDescriptor* WireTableSet::variantIn(const WireExtensionTable& table, std::string_view kind,
                                                     bool wantsState) {
    // Only the list asked for is searched, so a command's kind looked up as a state gives null.
    // Kinds are unique across both lists of a checked table, so the first match is the only one.
    const auto& variants = wantsState ? table.states : table.commands;
    const auto variant =
        std::find_if(variants.begin(), variants.end(), [&](const auto& each) { return each.kind == kind; });
    return variant == variants.end() ? nullptr : &*variant;
}

}  // namespace vesk
