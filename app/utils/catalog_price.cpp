/*
 * Turns decimal price text into display text in two ways: one parses and rounds to cents, the
 * other only edits the characters.
 */
#include "utils/catalog_price.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "models/lenient_text.h"

namespace quelvo {

std::string formatCatalogPrice(std::string_view price) {
  const std::string trimmed = trimText(price);
  double value = 0;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole trimmed text must parse, so "5 USD" comes back untouched; from_chars also reads
  // "inf" and "nan", which isfinite turns away.
  if (trimmed.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
    return std::string(price);
  const double cents = std::round(value * 100);
  if (std::fmod(cents, 100) == 0) return fmt::format("{:.0f}", cents / 100);
  return fmt::format("{:.2f}", cents / 100);
}

std::string formatSharedCatalogPrice(std::string_view price) {
  std::string text = trimText(price);
  // Without this return "100" would lose its zeros and become "1".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace quelvo
