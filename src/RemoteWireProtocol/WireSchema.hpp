#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRole.hpp"
#include "RemoteWireProtocol/WireSchemaViolation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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
    // Names and their rules in UTF-16 code-unit order, side by side in one
    // array. The validator walks an object's members and its fields together,
    // in that order, on every frame, so the walk needs no sorting, and an
    // array keeps the next field at hand where a tree would chase nodes.
    // Rules are read far more often than they are added, so adding may shift
    // the entries after it.
    template <typename V>
    class NameMap {
    public:
        using value_type = std::pair<std::string, V>;
        using iterator = typename std::vector<value_type>::iterator;
        using const_iterator = typename std::vector<value_type>::const_iterator;

        NameMap() = default;
        NameMap(std::initializer_list<value_type> entries) {
            for (const value_type& entry : entries) emplace(entry.first, entry.second);
        }

        iterator begin() { return entries_.begin(); }
        iterator end() { return entries_.end(); }
        const_iterator begin() const { return entries_.begin(); }
        const_iterator end() const { return entries_.end(); }
        std::size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        void clear() { entries_.clear(); }

        iterator find(std::string_view name) { return entries_.begin() + static_cast<std::ptrdiff_t>(indexOf(name)); }
        const_iterator find(std::string_view name) const {
            return entries_.begin() + static_cast<std::ptrdiff_t>(indexOf(name));
        }
        bool contains(std::string_view name) const { return find(name) != end(); }

        V& at(std::string_view name) { return const_cast<V&>(std::as_const(*this).at(name)); }
        const V& at(std::string_view name) const {
            const auto found = find(name);
            if (found == end()) throw std::out_of_range("no entry named " + std::string(name));
            return found->second;
        }
        V& operator[](std::string_view name) { return emplace(name).first->second; }

        // Adds the entry unless the name is already there, as a map does.
        template <typename... Args>
        std::pair<iterator, bool> emplace(std::string_view name, Args&&... args) {
            const auto at = lowerBound(entries_, name);
            if (at != entries_.end() && WireCanonicalJSON::sameKey(at->first, name)) return {at, false};
            return {entries_.emplace(at, std::string(name), V(std::forward<Args>(args)...)), true};
        }

        friend bool operator==(const NameMap&, const NameMap&) = default;

    private:
        // Where the name is, or size() when it is not there. Rules are mostly
        // looked up by names whose text stays where it is (a field's type
        // name, a frame type's own name), so the place where the same text
        // was found last is tried first.
        std::size_t indexOf(std::string_view name) const {
            thread_local std::array<std::uint32_t, 64> places{};
            std::uint32_t& place = places[WireCanonicalJSON::textSlot<64>(name.data())];
            if (place < entries_.size() && WireCanonicalJSON::sameKey(entries_[place].first, name)) return place;
            const auto at = lowerBound(entries_, name);
            if (at == entries_.end() || !WireCanonicalJSON::sameKey(at->first, name)) return entries_.size();
            place = static_cast<std::uint32_t>(at - entries_.begin());
            return place;
        }

        template <typename Entries>
        static auto lowerBound(Entries& entries, std::string_view name) {
            return std::lower_bound(entries.begin(), entries.end(), name,
                                    [](const value_type& entry, std::string_view n) {
                                        return WireCanonicalJSON::utf16Precedes(entry.first, n);
                                    });
        }

        std::vector<value_type> entries_;
    };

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
    // process stops. Inline, as the codec asks for it several times a frame:
    // after the first use it costs one check of the guard.
    static const WireSchema& shared() {
        static const WireSchema schema = parseEmbedded();
        return schema;
    }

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

private:
    static WireSchema parseEmbedded();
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
