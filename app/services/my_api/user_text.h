#pragma once
// A text for the user kept as data until it is shown: a translation key with named arguments, or
// a literal text (a server's own message), or a literal prefix before a translated key
// ("403: " + "unknown_error"). Resolved in the current language at display time.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

struct UserText {
  using Args = std::vector<std::pair<std::string, std::string>>;

  std::string key;      // translation key; empty for a literal
  std::string literal;  // the text itself without a key, else a prefix shown before the translation
  Args args;

  static UserText translated(std::string key, Args args = {}) {
    return UserText{std::move(key), {}, std::move(args)};
  }
  static UserText of(std::string literal) { return UserText{{}, std::move(literal), {}}; }
  static UserText prefixed(std::string prefix, std::string key) {
    return UserText{std::move(key), std::move(prefix), {}};
  }

  bool isKey() const { return !key.empty(); }
  // A stable text form for logs and telemetry: the prefix and the key, or the literal.
  std::string describe() const { return literal + key; }
  // The text with `translate` resolving the key.
  std::string resolve(
      const std::function<std::string(std::string_view key, const Args& args)>& translate) const {
    if (key.empty()) return literal;
    return literal + translate(key, args);
  }

  // The text in the current interface language.
  std::string display() const;

  bool operator==(const UserText&) const = default;
};

}  // namespace quelvo
