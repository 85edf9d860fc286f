#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The extension tables one side registers, each checked against every rule of
// a table, kept in ascending name order. Only make builds one.
class WireTableSet {
public:
    // Largest byte cap of a command variant: that of a v1 command request.
    static constexpr std::int64_t maxCommandBytes = 4096;
    // Largest byte cap of a state variant: that of a v1 state frame.
    static constexpr std::int64_t maxStateBytes = 8192;
    static constexpr double maxAnswerLifetime = 300;
    // The hello's bound on its feature list: at most this many ids of at most
    // this many bytes.
    static constexpr std::size_t maxHelloFeatures = 32;
    static constexpr std::size_t maxFeatureIDBytes = 32;

    // The set of the tables, or the first broken rule (tables in the order
    // given, each table's rules in a fixed order). The schema is the one the
    // tables' string and array caps are measured against.
    static Expected<WireTableSet, WireSchemaParseError> make(const WireSchema& schema,
                                                             std::vector<WireExtensionTable> tables);

    // The set with no tables, built from the shared schema on first use.
    static const WireTableSet& baseline();

    // The extension feature ids a side announces, without repeats and sorted;
    // refused unless they are exactly the features the set's tables require
    // and they fit a hello beside the v1 features.
    static Expected<std::vector<std::string>, WireSchemaParseError> composeHelloFeatures(
        std::vector<std::string> features, const WireTableSet& tables);

    // The v1 features, the extension ids and the further ids, without repeats
    // and sorted; refused when that breaks the hello's feature bound.
    static Expected<std::vector<std::string>, WireSchemaParseError> helloFeatureList(
        const std::vector<std::string>& extensionIDs, const std::vector<std::string>& furtherIDs);

    // Checks one payload field type of a table: its bounds, and the types and
    // unions it refers to in the table's own schema, none of them through
    // itself. expanding holds the type and union names on the way down.
    static Expected<void, WireSchemaParseError> validateFieldType(const WireSchema::FieldType& type,
                                                                  const std::set<std::string>& expanding,
                                                                  const WireSchema& schema,
                                                                  const WireExtensionTable& table);

    const std::vector<WireExtensionTable>& extensionTables() const { return extensionTables_; }

    // Whether both sides list the feature of the named table.
    bool isTableEnabled(std::string_view name, const std::vector<std::string>& ownFeatures,
                        const std::vector<std::string>& peerFeatures) const;

    // The command (or state) variant of that kind in the named table, or null.
    const WireVariantDescriptor* descriptor(std::string_view table, std::string_view kind, bool wantsState) const;

    // Checks an "extCommandRequest" or "extState" body, already parsed, against
    // the tables: its sender, its variant, the variant's byte cap, then the
    // envelope members and the payload. A member that breaks a rule is a
    // schema error without a command id; the caller names the id.
    Expected<void, WireError> validateExtensionFrame(const WireJSONObject& body, std::int64_t bodyLength,
                                                     WireRole sender) const;

    friend bool operator==(const WireTableSet&, const WireTableSet&) = default;

private:
    explicit WireTableSet(std::vector<WireExtensionTable> tables) : extensionTables_(std::move(tables)) {}

    // The first table of that name, or null.
    const WireExtensionTable* findTable(std::string_view name) const;
    // The command (or state) variant of that kind in the table, or null.
    static const WireVariantDescriptor* variantIn(const WireExtensionTable& table, std::string_view kind,
                                                  bool wantsState);

    std::vector<WireExtensionTable> extensionTables_;
};

}  // namespace vesk
