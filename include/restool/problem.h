// The one way the library says that something could not be done: a value,
// or a problem. A problem has a kind a caller can switch on and the message
// restool prints for it ("FILE: REASON"); where a system call failed, its
// number and the call. No call of the library throws, prints or exits.
//
//   restool::Result<restool::Container> opened = restool::Container::open("vol.cnf");
//   if (!opened) {
//       std::fprintf(stderr, "%s\n", opened.problem().text().c_str());
//       return opened.problem().kind == restool::ProblemKind::NotFound ? 3 : 2;
//   }
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace restool {

enum class ProblemKind {
    Damaged,      // the input is not a container of its format, or an entry fails its checks
    NotFound,     // no such file, or no entry of that name
    Exists,       // the output is there and replacing it was not asked for
    System,       // a system call failed: `systemError` and `call` say which and why
    OutOfMemory,  // an allocation failed
    Cancelled,    // a progress callback asked to stop
    Invalid,      // the request itself cannot be carried out (options that exclude each other, a bad name)
};

// "damaged", "not found", "exists", "system", "out of memory", "cancelled", "invalid".
inline const char* problemKindName(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::Damaged: return "damaged";
    case ProblemKind::NotFound: return "not found";
    case ProblemKind::Exists: return "exists";
    case ProblemKind::System: return "system";
    case ProblemKind::OutOfMemory: return "out of memory";
    case ProblemKind::Cancelled: return "cancelled";
    case ProblemKind::Invalid: return "invalid";
    }
    return "unknown";
}

struct Problem {
    ProblemKind kind = ProblemKind::Invalid;
    std::string file;     // the file it is about ("-" for standard input); may be empty
    std::string message;  // the reason, as restool prints it after "FILE: "
    int systemError = 0;  // System: errno on POSIX, the Windows error code on Windows
    std::string call;     // System: the call that failed ("open", "rename", ...)

    // "FILE: MESSAGE", or MESSAGE alone when no file is named.
    std::string text() const { return file.empty() ? message : file + ": " + message; }
};

// A value, or the problem why there is none. Taking the value of a Result
// that holds a problem is a programming error (std::get's check).
template <typename T>
class [[nodiscard]] Result {
public:
    template <typename From = T>
    requires(std::is_constructible_v<T, From> && !std::is_same_v<std::remove_cvref_t<From>, Result> &&
             !std::is_same_v<std::remove_cvref_t<From>, Problem>) Result(From&& value)
        : state_(std::in_place_index<0>, std::forward<From>(value)) {}
    Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Problem& problem() const { return std::get<1>(state_); }

private:
    std::variant<T, Problem> state_;
};

// Done, or the problem why not.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Problem problem) : problem_(std::move(problem)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Problem& problem() const { return problem_; }

private:
    Problem problem_;
    bool ok_ = true;
};

}  // namespace restool
