#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A decoded record writes back to a value that decodes equal; when the schema
// accepts the object, the record writes back exactly that object, since the
// schema leaves no key unread and no value a decoder would change.
template <typename Record>
void checkDecoding(const vesk::WireJSONValue& value, const vesk::WireSchema::FieldType& type) {
    const auto decoded = Record::fromJSON(value);
    if (!decoded) return;
    const vesk::WireJSONValue written = decoded->toJSON();
    require(Record::fromJSON(written) == *decoded);
    if (vesk::WireSchema::shared().validateValue(value, type, "value")) require(written == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::optional<WireJSONValue> value =
        WireCanonicalJSON::parse(ByteView(data, size), WireSchema::shared().maxNestingDepth, true);
    if (!value) return 0;
    using FieldType = WireSchema::FieldType;
    checkDecoding<WireCommand>(*value, FieldType{FieldType::Union{"Command"}});
    checkDecoding<WireOutcome>(*value, FieldType{FieldType::Union{"Outcome"}});
    return 0;
}
