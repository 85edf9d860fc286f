#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace vesk {

// Seconds on the engine's monotonic clock, counted from the clock's origin.
// Never holds a non-finite value: anything that would produce one gives 0.
class ControllerInstant {
public:
    constexpr ControllerInstant() = default;
    explicit ControllerInstant(double seconds);

    double seconds() const { return seconds_; }

    // A non-finite step counts as 0; a non-finite result gives 0.
    ControllerInstant advanced(double seconds) const;
    ControllerInstant minus(double seconds) const;
    // This instant minus the other, unguarded.
    double difference(ControllerInstant other) const { return seconds_ - other.seconds_; }

    // "t+12.500s"
    std::string description() const;

    friend bool operator==(ControllerInstant a, ControllerInstant b) { return a.seconds_ == b.seconds_; }
    friend std::partial_ordering operator<=>(ControllerInstant a, ControllerInstant b) {
        return a.seconds_ <=> b.seconds_;
    }

private:
    double seconds_ = 0;
};

}  // namespace vesk

template <>
struct std::hash<vesk::ControllerInstant> {
    std::size_t operator()(vesk::ControllerInstant instant) const noexcept {
        // Adding +0 turns -0 into +0, so the two equal values hash alike.
        return std::hash<double>{}(instant.seconds() + 0.0);
    }
};
