/*
 * Checks strings against fixed patterns with plain character loops, accepting a string only when
 * the whole of it fits. The two domain checks share labels, which splits at the dots and hands
 * each piece to label.
 */
#include "kestrix/core/split/patterns.h"

namespace kestrix::core::split {
namespace {

bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool label(std::string_view l) {
  if (l.empty() || l.size() > 63) return false;
  if (!lowerAlnum(l.front()) || !lowerAlnum(l.back())) return false;
  for (const char c : l) {
    if (!lowerAlnum(c) && c != '-') return false;
  }
  return true;
}

// Dot-separated labels, at least `minLabels` of them.
bool labels(std::string_view s, int minLabels) {
  int n = 0;
  for (;;) {
    const auto dot = s.find('.');
    // Without a dot, substr takes the rest of the string. Empty pieces fail here, so "a..b",
    // "a.b." and "" are refused.
    if (!label(s.substr(0, dot))) return false;
    ++n;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return n >= minLabels;
}

}  // namespace

bool IsNumericID(std::string_view s) {
  // At most 18 digits keeps the value below 10^18, which fits a signed 64-bit integer.
  if (s.empty() || s.size() > 18 || s[0] < '1' || s[0] > '9') return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsCustomPresetID(std::string_view s) {
  constexpr std::string_view kPrefix = "custom:";
  if (s.substr(0, kPrefix.size()) != kPrefix) return false;
  s.remove_prefix(kPrefix.size());
  if (s.empty() || s.size() > 64) return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsDomain(std::string_view s) { return labels(s, 2); }

bool IsWildcardDomain(std::string_view s) {
  if (s.substr(0, 2) != "*.") return false;
  // One label is enough after the prefix, so "*.com" passes.
  return labels(s.substr(2), 1);
}

}  // namespace kestrix::core::split
