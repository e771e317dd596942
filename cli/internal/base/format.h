#pragma once
// Message formatting with the verbs the client's messages use:
//   %s a text (or an error's text), %d a decimal number, %v the plain text form of any value,
//   %q a text in double quotes with backslash escapes, %w an error's text that the new error also
//   wraps (errorf only), %% a percent sign.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/base/errors.h"

namespace quelvovpn::base {

using FormatArg = std::variant<std::string, std::int64_t, std::uint64_t, double, bool, Error>;

template <class T>
FormatArg toFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return FormatArg(v);
  } else if constexpr (std::is_same_v<T, Error>) {
    return FormatArg(v);
  } else if constexpr (std::signed_integral<T>) {
    return FormatArg(static_cast<std::int64_t>(v));
  } else if constexpr (std::unsigned_integral<T>) {
    return FormatArg(static_cast<std::uint64_t>(v));
  } else if constexpr (std::floating_point<T>) {
    return FormatArg(static_cast<double>(v));
  } else {
    return FormatArg(std::string(std::string_view(v)));
  }
}

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args,
                       std::vector<Error>* wrapped);

template <class... A>
std::string sprintf(std::string_view format, const A&... args) {
  return formatArgs(format, {toFormatArg(args)...}, nullptr);
}

// An error whose text is the formatted message; every %w argument is wrapped.
template <class... A>
Error errorf(std::string_view format, const A&... args) {
  std::vector<Error> wrapped;
  std::string text = formatArgs(format, {toFormatArg(args)...}, &wrapped);
  return wrapError(std::move(text), std::move(wrapped));
}

// A text in double quotes: quotes, backslashes and characters that do not print are escaped
// (\n, \t, \xNN, \uNNNN); printable UTF-8 stays as it is, invalid bytes become \xNN.
std::string quote(std::string_view s);

}  // namespace quelvovpn::base
