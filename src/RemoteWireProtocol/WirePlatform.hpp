#pragma once

#include <string_view>

namespace vesk::WirePlatform {

// Platform words a hello carries. The phone side accepts any word, so these
// only name the ones this application meets or sends.
inline constexpr std::string_view ios = "ios";
inline constexpr std::string_view macos = "macos";
// This build's own word. The name relies on strict standard mode, in which
// compilers do not predefine a `linux` macro.
inline constexpr std::string_view linux = "linux";

}  // namespace vesk::WirePlatform
