// What an operation that can fail comes back with when its caller is expected to handle
// the failure (opening a device, parsing a command line, writing a file, encoding a
// picture): the value, or the reason in plain words for a person. Every layer reports such
// failures this way; exceptions are kept for the console's own control flow (ProgramEnded).
// A lookup that simply may have no answer, and whose caller words what is missing, returns
// a std::optional instead.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mendrix {

// Why an operation failed; becomes an Outcome of any type.
struct Failure {
    std::string why;
};

namespace detail {

// Reading the value of a failure, or the reason of a success, is a fault in the caller.
[[noreturn]] inline void outcomeMisused(const char* what, const std::string& why) {
    std::fprintf(stderr, "mendrix: %s%s\n", what, why.c_str());
    std::abort();
}

}  // namespace detail

template <typename T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return *checked(); }
    const T& value() const& { return *checked(); }
    T&& value() && { return std::move(*checked()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return checked(); }
    const T* operator->() const { return checked(); }

    const std::string& error() const {
        if (ok()) {
            detail::outcomeMisused("the reason of an operation that did not fail", "");
        }
        return std::get<1>(state_).why;
    }

private:
    T* checked() {
        if (!ok()) {
            detail::outcomeMisused("the value of an operation that failed: ", std::get<1>(state_).why);
        }
        return &std::get<0>(state_);
    }
    const T* checked() const { return const_cast<Outcome*>(this)->checked(); }

    std::variant<T, Failure> state_;
};

// An operation that gives nothing back but can fail.
template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }

    const std::string& error() const {
        if (ok()) {
            detail::outcomeMisused("the reason of an operation that did not fail", "");
        }
        return failure_->why;
    }

private:
    std::optional<Failure> failure_;
};

}  // namespace mendrix
