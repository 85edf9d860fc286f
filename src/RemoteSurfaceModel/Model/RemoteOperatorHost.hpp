#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vesk {

// What the operator identity takes from the computer it runs on.
class RemoteOperatorHost {
public:
    virtual ~RemoteOperatorHost() = default;
    // The computer's name as its owner set it, untrimmed; none when unknown.
    virtual std::optional<std::string> computerName() const = 0;
    // The application's version text; none when the application has none.
    virtual std::optional<std::string> applicationVersion() const = 0;
};

}  // namespace vesk
