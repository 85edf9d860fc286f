#pragma once

namespace vesk {

// One visitor from several lambdas, for std::visit over the variants that carry our events and errors.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace vesk
