#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireSchemaViolation.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

// Why a schema document could not be read; description is also its text.
struct WireSchemaParseError {
    std::string description;

    friend bool operator==(const WireSchemaParseError&, const WireSchemaParseError&) = default;
};

// The parsed wire schema: protocol constants, frame rules and the closed
// schema of every payload object and tagged union.
struct WireSchema {
    // Orders names by UTF-16 code units, the order in which the validator walks
    // field tables, so that the walk needs no sorting. Inline, as every
    // look-up of a field, type or variant compares names.
    struct NameOrder {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return WireCanonicalJSON::utf16Precedes(a, b); }
    };
    template <typename V>
    using NameMap = std::map<std::string, V, NameOrder>;

    enum class Charset { id, text };

    struct FieldType {
        struct Int {
            double min = 0;
            double max = 0;
            friend bool operator==(const Int&, const Int&) = default;
        };
        struct Number {
            double min = 0;
            double max = 0;
            friend bool operator==(const Number&, const Number&) = default;
        };
        struct String {
            std::int64_t minBytes = 0;
            std::int64_t maxBytes = 0;
            Charset charset = Charset::id;
            friend bool operator==(const String&, const String&) = default;
        };
        struct Enumeration {
            std::vector<std::string> values;
            friend bool operator==(const Enumeration&, const Enumeration&) = default;
        };
        struct Object {
            std::string typeName;
            friend bool operator==(const Object&, const Object&) = default;
        };
        struct Array {
            std::shared_ptr<const FieldType> items;  // never null
            std::int64_t maxItems = 0;
            bool sorted = false;
            friend bool operator==(const Array& a, const Array& b);
        };
        struct Union {
            std::string unionName;
            friend bool operator==(const Union&, const Union&) = default;
        };
        struct Bool {
            friend bool operator==(const Bool&, const Bool&) = default;
        };

        using Case = std::variant<Int, Number, String, Enumeration, Object, Array, Union, Bool>;
        Case value;

        friend bool operator==(const FieldType&, const FieldType&) = default;
    };

    struct Field {
        FieldType type;
        bool optional = false;
        friend bool operator==(const Field&, const Field&) = default;
    };
    using Fields = NameMap<Field>;

    struct Variant {
        Fields fields;
        std::vector<std::string> outcomes;
        bool movesBeat = false;
        friend bool operator==(const Variant&, const Variant&) = default;
    };

    struct Union {
        std::string tag;
        NameMap<Variant> variants;
        friend bool operator==(const Union&, const Union&) = default;
    };

    struct Frame {
        std::set<WireRole> from;
        std::int64_t maxBytes = 0;
        Fields fields;
        std::vector<std::string> checks;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    std::int64_t protocolVersion = 0;
    std::int64_t minProtocolVersion = 0;
    std::string frameTag;
    std::int64_t maxFrameBytes = 0;
    std::int64_t lengthPrefixBytes = 0;
    std::int64_t maxNestingDepth = 0;
    std::int64_t rundownPageSize = 0;
    std::string txtProtocolVersionKey;
    std::string txtAuthProtocolKey;
    std::vector<std::string> authProtocols;
    NameMap<Fields> types;
    NameMap<Union> unions;
    NameMap<Frame> frames;

    // Reads a schema document from its UTF-8 bytes. Bytes that are not JSON
    // give the JSON reader's own message as the description.
    static Expected<WireSchema, WireSchemaParseError> parse(ByteView data);

    // The embedded document, parsed once on first use from any thread. The
    // embedded document is part of the build: if it does not parse, the
    // process stops.
    static const WireSchema& shared();

    // The frame type name of a valid frame body, or the first problem met.
    Expected<std::string, WireSchemaViolation> validateFrame(const WireJSONValue& body) const;
    // The rules of a body whose frame type is already looked up: its fields,
    // then its cross-field checks.
    Expected<void, WireSchemaViolation> validateFrameAs(const WireJSONObject& body, std::string_view typeName,
                                                        const Frame& frame) const;
    Expected<void, WireSchemaViolation> validateObject(const WireJSONObject& object, const Fields& fields,
                                                       std::string_view path,
                                                       std::optional<std::string_view> tagKey) const;
    // As validateObject, passing over the members under any of the skipped
    // keys instead of refusing them as unknown.
    Expected<void, WireSchemaViolation> validateObjectSkipping(const WireJSONObject& object, const Fields& fields,
                                                               std::string_view path,
                                                               std::span<const std::string_view> skippedKeys) const;
    Expected<void, WireSchemaViolation> validateValue(const WireJSONValue& value, const FieldType& type,
                                                      std::string_view path) const;

    // The first failing cross-field check of a frame, reported at the frame type name.
    static std::optional<WireSchemaViolation> runChecks(std::string_view frameType, const WireJSONObject& body,
                                                        const std::vector<std::string>& checks);

    static std::optional<Charset> charsetFromRawValue(std::string_view text);
    static bool charsetAccepts(Charset charset, std::string_view text);
    // True when the text holds a scalar outside the 66 id characters.
    static bool hasNonIDCharacter(std::string_view text);
    // True when the text holds a scalar the text charset refuses (text that is
    // not UTF-8 counts as refused).
    static bool hasDisallowedTextScalar(std::string_view text);
    static bool isDisallowedTextScalar(char32_t scalar);

    friend bool operator==(const WireSchema&, const WireSchema&) = default;
};

constexpr std::string_view rawValue(WireSchema::Charset charset) {
    switch (charset) {
        case WireSchema::Charset::id:
            return "id";
        case WireSchema::Charset::text:
            return "text";
    }
    return {};
}

}  // namespace vesk
