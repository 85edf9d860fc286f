#pragma once

#include <string_view>

namespace vesk {

// The embedded wire schema as UTF-8 JSON text; WireSchema::shared parses it.
std::string_view wireSchemaDocument();

}  // namespace vesk
