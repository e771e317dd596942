#pragma once
// Shared pieces of the harnesses: the input as text, a check that aborts (a finding), and a
// depth-bounded parse for harnesses that hand a JSON value to the code under test (the harness
// copies values itself, and a deep value would overflow the harness, not the parser).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzz {

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

constexpr int kMaxDepth = 64;

// The deepest nesting of brackets outside strings (plain JSON: no comments).
inline int jsonDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// A value no deeper than kMaxDepth, or a discarded value.
template <class Json = nlohmann::json>
Json parse(std::string_view text) {
  if (jsonDepth(text) > kMaxDepth) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

inline nlohmann::ordered_json parseOrdered(std::string_view text) {
  return parse<nlohmann::ordered_json>(text);
}

// Whether the harness may copy or dump a value parsed from this text.
inline bool shallow(std::string_view text) { return jsonDepth(text) <= kMaxDepth; }

// The input cut at its first NUL byte: the first part, and the rest (empty when there is none).
inline std::pair<std::string, std::string> splitAtNul(std::string_view text) {
  const size_t at = text.find('\0');
  if (at == std::string_view::npos) return {std::string(text), std::string()};
  return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

}  // namespace fuzz
