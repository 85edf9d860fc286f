#include "RemoteWireProtocol/WireTableSet.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace vesk {
namespace {

// The largest integer a double holds exactly, the bound of a state sequence number.
constexpr double maxSafeInteger = 9007199254740991.0;

Unexpected<WireError> frameViolation(std::string path, std::string problem) {
    return Unexpected(WireError(WireError::Schema{WireSchemaViolation{std::move(path), std::move(problem)}, {}}));
}

// The envelope members besides "type", "table" and the payload.
const WireSchema::Fields& envelopeFields(WireFrameType type) {
    using FieldType = WireSchema::FieldType;
    static const WireSchema::Fields command{
        {"cueTiming", WireSchema::Field{FieldType{FieldType::Object{"CueTiming"}}, true}},
        {"id", WireSchema::Field{FieldType{FieldType::String{1, 64, WireSchema::Charset::id}}, false}},
    };
    static const WireSchema::Fields state{
        {"seq", WireSchema::Field{FieldType{FieldType::Int{0, maxSafeInteger}}, false}},
    };
    return type == WireFrameType::extCommandRequest ? command : state;
}

}  // namespace

Expected<void, WireError> WireTableSet::validateExtensionFrame(const WireJSONObject& body, std::int64_t bodyLength,
                                                               WireRole sender) const {
    const WireJSONValue* typeValue = body.find("type");
    const bool isState = typeValue != nullptr && typeValue->string() != nullptr && *typeValue->string() == "extState";
    const WireFrameType type = isState ? WireFrameType::extState : WireFrameType::extCommandRequest;
    const std::string typeName(rawValue(type));

    if (sender != (isState ? WireRole::phone : WireRole::controller)) {
        return Unexpected(WireError(WireError::WrongSender{type, sender}));
    }

    const std::string_view payloadKey = isState ? "body" : "command";
    const WireJSONValue* tableValue = body.find("table");
    const std::string* tableName = tableValue != nullptr ? tableValue->string() : nullptr;
    const WireJSONValue* payloadValue = body.find(payloadKey);
    const WireJSONObject* payload = payloadValue != nullptr ? payloadValue->object() : nullptr;
    const WireJSONValue* kindValue = payload != nullptr ? payload->find("kind") : nullptr;
    const std::string* kind = kindValue != nullptr ? kindValue->string() : nullptr;
    const WireExtensionTable* table = tableName != nullptr ? findTable(*tableName) : nullptr;
    const WireVariantDescriptor* variant =
        table != nullptr && kind != nullptr ? variantIn(*table, *kind, isState) : nullptr;
    if (variant == nullptr) return frameViolation(typeName, "unknown variant");

    if (bodyLength > variant->maxBytes) return Unexpected(WireError(WireError::FrameTooLarge{bodyLength}));

    // "table" names the table just found, so it holds; the payload is checked
    // on its own below.
    const std::array<std::string_view, 3> checkedElsewhere{"type", "table", payloadKey};
    if (auto checked =
            WireSchema::shared().validateObjectSkipping(body, envelopeFields(type), typeName, checkedElsewhere);
        !checked) {
        return Unexpected(WireError(WireError::Schema{std::move(checked).error(), {}}));
    }

    // The payload's object and union references resolve in its table's schema.
    if (auto checked =
            table->schema.validateObject(*payload, variant->fields, typeName + ".payload", std::string_view("kind"));
        !checked) {
        return Unexpected(WireError(WireError::Schema{std::move(checked).error(), {}}));
    }
    return {};
}

}  // namespace vesk
