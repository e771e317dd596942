#include "utils/pricing_duration.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "models/place_text.h"

namespace quelvo {

namespace {

constexpr int kMaxMonths = 100000;

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The digits as a number, held at a ceiling so a long run cannot overflow.
int numberOf(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = std::min(kMaxMonths, n * 10 + (c - '0'));
  return n;
}

std::optional<int> wholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!digit(c)) return std::nullopt;
  return numberOf(text);
}

}  // namespace

// One pass: each run of digits is tried once, at its start, as the leftmost match would be.
std::optional<int> _durationBefore(std::string_view text, std::string_view unit) {
  size_t i = 0;
  while (i < text.size()) {
    if (!digit(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && digit(text[i])) ++i;
    const size_t end = i;
    size_t j = end;
    while (j < text.size() && blank(text[j])) ++j;
    if (text.substr(j, unit.size()) == unit) return numberOf(text.substr(start, end - start));
  }
  return std::nullopt;
}

int pricingDurationMonths(const Pricing& price) {
  const std::string term = lowerAscii(place_text::trimmed(price.term));
  const std::string period = lowerAscii(place_text::trimmed(price.period));
  if (auto n = wholeNumber(term); n && *n > 0) {
    if (period.starts_with("year")) return std::min(kMaxMonths, *n * 12);
    if (period.starts_with("month")) return *n;
  }
  const std::string text = term + " " + period;
  if (auto months = _durationBefore(text, "month")) return *months;
  if (auto years = _durationBefore(text, "year")) return std::min(kMaxMonths, *years * 12);
  return 0;
}

}  // namespace quelvo
