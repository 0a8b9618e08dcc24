// A value, or the reason why there is none: what the layers below restool's
// commands give back (the container readers and writers, opening an input),
// so that a caller cannot take a value that is not there and every reason
// travels with its result instead of through an out-parameter.
//
//   Result<Container> read = readArchive(file);
//   if (!read) return failure("damaged archive: " + read.reason());
//   use(*read);
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The reason a Result holds instead of a value; made by failure().
template <typename Reason>
struct Failure {
    Reason reason;
};

template <typename Reason>
Failure<std::decay_t<Reason>> failure(Reason&& reason) {
    return {std::forward<Reason>(reason)};
}

template <typename T, typename Reason = std::string>
class [[nodiscard]] Result {
public:
    // A value: anything T can be made from (a Container for an AnyContainer).
    template <typename From = T>
    requires(std::is_constructible_v<T, From> && !std::is_same_v<std::remove_cvref_t<From>, Result>)
        Result(From&& value)
        : state_(std::in_place_index<0>, std::forward<From>(value)) {}

    // A reason, from failure() of anything Reason can be made from.
    template <typename From>
    requires std::is_constructible_v<Reason, From> Result(Failure<From> failed)
        : state_(std::in_place_index<1>, std::move(failed.reason)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok() (std::bad_variant_access otherwise).
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The reason; only when !ok().
    const Reason& reason() const { return std::get<1>(state_); }

private:
    std::variant<T, Reason> state_;
};
