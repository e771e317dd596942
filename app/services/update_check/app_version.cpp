/*
 * Reads a version from the front of a string and orders versions number by number. The parser and
 * its digit reader share one view of the text: each successful read shortens it, so the text is
 * valid when nothing is left over. Both comparisons return -1, 0 or 1.
 */
#include "services/update_check/app_version.h"

#include <fmt/core.h>

#include "models/lenient_text.h"

namespace quelvo {

namespace {
// One run of decimal digits at the front; nothing when there is none or it does not fit.
std::optional<uint64_t> number(std::string_view& s) {
  size_t i = 0;
  uint64_t value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    const uint64_t digit = uint64_t(s[i] - '0');
    // Tested before multiplying so the value can't wrap: 18446744073709551615 is accepted, the
    // same number ending in 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0) return std::nullopt;
  s.remove_prefix(i);
  return value;
}

int cmp(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

std::optional<AppVersion> AppVersion::tryParse(std::optional<std::string_view> text) {
  const std::string whole = trimText(text.value_or(std::string_view{}));
  std::string_view s = whole;
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  AppVersion v;
  auto major = number(s);
  if (!major) return std::nullopt;
  v.major_ = *major;
  uint64_t* rest[] = {&v.minor_, &v.patch_};
  for (uint64_t* slot : rest) {
    // Parts left out stay zero, so "v2" reads as 2.0.0; a dot without digits after it fails the
    // parse.
    if (s.empty() || s.front() != '.') break;
    s.remove_prefix(1);
    auto n = number(s);
    if (!n) return std::nullopt;
    *slot = *n;
  }
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    auto b = number(s);
    if (!b) return std::nullopt;
    v.build_ = *b;
  }
  if (!s.empty()) return std::nullopt;
  return v;
}

int AppVersion::compareMarketing(const AppVersion& o) const {
  if (int c = cmp(major_, o.major_)) return c;
  if (int c = cmp(minor_, o.minor_)) return c;
  return cmp(patch_, o.patch_);
}

int AppVersion::compareFull(const AppVersion& o) const {
  if (int c = compareMarketing(o)) return c;
  // Equality doesn't carry over: 1.4.0+1 and 1.4.0+2 both equal 1.4.0 yet differ from each other,
  // so don't sort by this.
  if (build_ && o.build_) return cmp(*build_, *o.build_);
  return 0;
}

std::string AppVersion::marketing() const {
  return fmt::format("{}.{}.{}", major_, minor_, patch_);
}

}  // namespace quelvo
