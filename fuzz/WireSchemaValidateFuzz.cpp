#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireFrameType.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <cstdlib>
#include <string>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A violation is located in the frame it names, and a valid body names a frame of the schema.
void validate(const vesk::WireSchema& schema, const vesk::WireJSONValue& body, const std::string* type) {
    const auto result = schema.validateFrame(body);
    if (result) {
        require(type != nullptr && *result == *type && schema.frames.contains(*result));
        require(vesk::fromRawValue<vesk::WireFrameType>(*result).has_value());
        return;
    }
    const vesk::WireSchemaViolation& violation = result.error();
    require(!violation.problem.empty());
    require(violation.path == "frame" || (type != nullptr && violation.path.starts_with(*type)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const WireSchema& schema = WireSchema::shared();
    const std::optional<WireJSONValue> body =
        WireCanonicalJSON::parse(ByteView(data, size), schema.maxNestingDepth, false);
    if (!body) return 0;

    const WireJSONObject* object = body->object();
    const WireJSONValue* tag = object ? object->find(schema.frameTag) : nullptr;
    validate(schema, *body, tag ? tag->string() : nullptr);

    // The same members under every frame type, so that the fuzzer need not find
    // each type name before it can reach that frame's fields.
    if (object == nullptr) return 0;
    for (const auto& [name, frame] : schema.frames) {
        WireJSONObject retyped = *object;
        retyped.set(schema.frameTag, name);
        validate(schema, retyped, &name);
    }
    return 0;
}
