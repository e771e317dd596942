#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"

typedef struct _GRegex GRegex;

namespace quelvo {

struct RegexOptions {
  bool caseless = false;
  bool multiline = false;  // "^" and "$" at every line
  bool dotAll = false;     // "." matches a newline too
  bool raw = false;        // bytes instead of UTF-8: never fails on invalid UTF-8 input
};

// One match: group 0 is the whole match; offsets are bytes into the searched text.
struct RegexMatch {
  struct Group {
    bool matched = false;
    size_t start = 0;
    size_t end = 0;
    std::string text;
  };
  std::vector<Group> groups;

  const std::string& text() const { return groups[0].text; }
  size_t start() const { return groups[0].start; }
  size_t end() const { return groups[0].end; }
  bool matched(size_t index) const { return index < groups.size() && groups[index].matched; }
  // The group's text; empty when it did not take part or does not exist.
  std::string group(size_t index) const {
    return matched(index) ? groups[index].text : std::string();
  }
};

// A compiled PCRE2 expression through GRegex (never std::regex on outside input). Immutable and
// cheap to copy. A match that fails inside the engine (a limit hit, invalid UTF-8 without `raw`)
// counts as no match.
class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern, RegexOptions options = {});
  // The text with every character that has a meaning in a pattern escaped.
  static std::string escape(std::string_view text);

  Regex(const Regex& other);
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex other) noexcept;
  ~Regex();

  bool matches(std::string_view text) const;
  std::optional<RegexMatch> match(std::string_view text) const;
  std::vector<RegexMatch> matchAll(std::string_view text) const;
  // The number of a named group, or nothing.
  std::optional<size_t> groupNumber(std::string_view name) const;

  // Every match replaced by `replacement`, taken literally.
  std::string replace(std::string_view text, std::string_view replacement) const;
  // Every match replaced by what `fn` answers for it.
  std::string replace(std::string_view text,
                      const std::function<std::string(const RegexMatch&)>& fn) const;

 private:
  explicit Regex(GRegex* regex) : regex_(regex) {}
  GRegex* regex_;
};

}  // namespace quelvo
