#pragma once

// A small stand-in for C++23 std::expected: the same member names, so that the
// day both toolchains ship <expected> in our language mode this can become an
// alias. Only the parts the project uses are here.

#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

template <typename E>
class Unexpected {
public:
    constexpr explicit Unexpected(const E& error) : error_(error) {}
    constexpr explicit Unexpected(E&& error) : error_(std::move(error)) {}

    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    constexpr E&& error() && noexcept { return std::move(error_); }

    friend constexpr bool operator==(const Unexpected& a, const Unexpected& b) { return a.error_ == b.error_; }

private:
    E error_;
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

struct Unexpect {
    explicit Unexpect() = default;
};
inline constexpr Unexpect unexpect{};

// Reading the value of an Expected that holds an error is a programming error.
template <typename E>
class BadExpectedAccess : public std::exception {
public:
    explicit BadExpectedAccess(E error) : error_(std::move(error)) {}
    const char* what() const noexcept override { return "bad Expected access"; }
    const E& error() const& noexcept { return error_; }

private:
    E error_;
};

template <typename T, typename E>
class Expected;

namespace detail {
template <typename X>
struct IsExpected : std::false_type {};
template <typename T, typename E>
struct IsExpected<Expected<T, E>> : std::true_type {};
}  // namespace detail

template <typename T, typename E>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = Unexpected<E>;

    template <typename U = T, std::enable_if_t<std::is_default_constructible_v<U>, int> = 0>
    constexpr Expected() : storage_(std::in_place_index<0>) {}

    template <typename U = T,
              std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Expected> &&
                                   !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
                                   !std::is_same_v<std::remove_cvref_t<U>, Unexpect>,
                               int> = 0>
    constexpr Expected(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <typename G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    constexpr Expected(const Unexpected<G>& u) : storage_(std::in_place_index<1>, u.error()) {}

    template <typename G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    constexpr Expected(Unexpected<G>&& u) : storage_(std::in_place_index<1>, std::move(u).error()) {}

    template <typename... Args>
    constexpr explicit Expected(std::in_place_t, Args&&... args)
        : storage_(std::in_place_index<0>, std::forward<Args>(args)...) {}

    template <typename... Args>
    constexpr explicit Expected(Unexpect, Args&&... args)
        : storage_(std::in_place_index<1>, std::forward<Args>(args)...) {}

    constexpr bool has_value() const noexcept { return storage_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr T& value() & {
        check();
        return std::get<0>(storage_);
    }
    constexpr const T& value() const& {
        check();
        return std::get<0>(storage_);
    }
    constexpr T&& value() && {
        check();
        return std::get<0>(std::move(storage_));
    }

    constexpr T& operator*() & noexcept { return *std::get_if<0>(&storage_); }
    constexpr const T& operator*() const& noexcept { return *std::get_if<0>(&storage_); }
    constexpr T&& operator*() && noexcept { return std::move(*std::get_if<0>(&storage_)); }
    constexpr T* operator->() noexcept { return std::get_if<0>(&storage_); }
    constexpr const T* operator->() const noexcept { return std::get_if<0>(&storage_); }

    constexpr E& error() & noexcept { return *std::get_if<1>(&storage_); }
    constexpr const E& error() const& noexcept { return *std::get_if<1>(&storage_); }
    constexpr E&& error() && noexcept { return std::move(*std::get_if<1>(&storage_)); }

    template <typename U>
    constexpr T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    constexpr T value_or(U&& fallback) && {
        return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
    }

    // f(T) -> Expected<U, E>
    template <typename F>
    constexpr auto and_then(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
        static_assert(detail::IsExpected<R>::value, "and_then must return an Expected");
        if (has_value()) return std::invoke(std::forward<F>(f), **this);
        return R(unexpect, error());
    }
    template <typename F>
    constexpr auto and_then(F&& f) && {
        using R = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
        static_assert(detail::IsExpected<R>::value, "and_then must return an Expected");
        if (has_value()) return std::invoke(std::forward<F>(f), std::move(**this));
        return R(unexpect, std::move(error()));
    }

    // f(T) -> U, giving Expected<U, E>
    template <typename F>
    constexpr auto transform(F&& f) const& {
        using U = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
        if (has_value()) {
            if constexpr (std::is_void_v<U>) {
                std::invoke(std::forward<F>(f), **this);
                return Expected<void, E>();
            } else {
                return Expected<U, E>(std::invoke(std::forward<F>(f), **this));
            }
        }
        return Expected<U, E>(unexpect, error());
    }

    // f(E) -> G, giving Expected<T, G>
    template <typename F>
    constexpr auto transform_error(F&& f) const& {
        using G = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
        if (has_value()) return Expected<T, G>(std::in_place, **this);
        return Expected<T, G>(unexpect, std::invoke(std::forward<F>(f), error()));
    }

    // f(E) -> Expected<T, G>
    template <typename F>
    constexpr auto or_else(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
        static_assert(detail::IsExpected<R>::value, "or_else must return an Expected");
        if (has_value()) return R(std::in_place, **this);
        return std::invoke(std::forward<F>(f), error());
    }

    friend constexpr bool operator==(const Expected& a, const Expected& b) { return a.storage_ == b.storage_; }
    template <typename G>
    friend constexpr bool operator==(const Expected& a, const Unexpected<G>& u) {
        return !a.has_value() && a.error() == u.error();
    }

private:
    constexpr void check() const {
        if (!has_value()) throw BadExpectedAccess<E>(std::get<1>(storage_));
    }

    std::variant<T, E> storage_;
};

template <typename E>
class [[nodiscard]] Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = Unexpected<E>;

    constexpr Expected() noexcept = default;

    template <typename G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    constexpr Expected(const Unexpected<G>& u) : error_(std::in_place, u.error()) {}

    template <typename G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    constexpr Expected(Unexpected<G>&& u) : error_(std::in_place, std::move(u).error()) {}

    constexpr explicit Expected(std::in_place_t) noexcept {}

    template <typename... Args>
    constexpr explicit Expected(Unexpect, Args&&... args) : error_(std::in_place, std::forward<Args>(args)...) {}

    constexpr bool has_value() const noexcept { return !error_.has_value(); }
    constexpr explicit operator bool() const noexcept { return has_value(); }

    constexpr void value() const {
        if (!has_value()) throw BadExpectedAccess<E>(*error_);
    }
    constexpr void operator*() const noexcept {}

    constexpr E& error() & noexcept { return *error_; }
    constexpr const E& error() const& noexcept { return *error_; }
    constexpr E&& error() && noexcept { return std::move(*error_); }

    template <typename F>
    constexpr auto and_then(F&& f) const& {
        using R = std::remove_cvref_t<std::invoke_result_t<F>>;
        static_assert(detail::IsExpected<R>::value, "and_then must return an Expected");
        if (has_value()) return std::invoke(std::forward<F>(f));
        return R(unexpect, error());
    }

    template <typename F>
    constexpr auto transform_error(F&& f) const& {
        using G = std::remove_cvref_t<std::invoke_result_t<F, const E&>>;
        if (has_value()) return Expected<void, G>();
        return Expected<void, G>(unexpect, std::invoke(std::forward<F>(f), error()));
    }

    friend constexpr bool operator==(const Expected& a, const Expected& b) { return a.error_ == b.error_; }
    template <typename G>
    friend constexpr bool operator==(const Expected& a, const Unexpected<G>& u) {
        return !a.has_value() && a.error() == u.error();
    }

private:
    std::optional<E> error_;
};

}  // namespace vesk
