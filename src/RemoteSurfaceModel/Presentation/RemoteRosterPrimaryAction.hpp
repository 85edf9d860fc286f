#pragma once

namespace vesk {

// What activating a roster row does.
enum class RemoteRosterPrimaryAction { connect, focus };

}  // namespace vesk
