/*
 * Keeps one process-wide hint: the lowest usable monthly shared price in a catalogue, with its
 * currency and account revision. remember() replaces all three together, price() formats them
 * while the revision still matches, and noticeButtonLabel() falls back to the plain text when
 * there is no price.
 */
#include "services/shared_price_hint.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/store_price_format.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

struct SharedPriceHintState {
  std::optional<double> price;
  std::optional<std::string> currency;
  std::optional<int64_t> revision;
};

SharedPriceHintState& sharedPriceHintState() {
  static auto* state = new SharedPriceHintState();
  return *state;
}

// A whole decimal number ("4.50", " 5 "); anything else gives nothing.
std::optional<double> sharedPriceHintNumber(const std::string& text) {
  const std::string trimmed = trimAsciiCText(text);
  // Needed because the parser leaves `end` at the terminator for empty text, which would otherwise
  // pass as 0.
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = g_ascii_strtod(trimmed.c_str(), &end);
  // Rejects trailing text such as "4.50x" as well as infinities and NaN. The GLib parser expects a
  // point whatever the locale.
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

void SharedPriceHint::remember(const std::vector<VpnCountry>& countries) {
  std::optional<double> best;
  std::optional<std::string> currency;
  for (const auto& country : countries) {
    for (const auto& package : country.packages) {
      for (const auto& pricing : package.pricing) {
        if (lowerAscii(pricing.period) != "month" || pricing.term != "1") continue;
        if (!pricing.sharedVpn || !pricing.sharedVpn->available) continue;
        const auto amount = sharedPriceHintNumber(pricing.sharedVpn->price);
        const std::string code = upperAscii(trimAsciiCText(pricing.sharedVpn->currency));
        if (!amount || *amount <= 0 || code.empty()) continue;
        // The first usable quote fixes the currency, as amounts in different currencies cannot be
        // compared: EUR 5, USD 3, EUR 4 gives EUR 4.
        if (currency && *currency != code) continue;
        if (!best || *amount < *best) {
          best = amount;
          currency = code;
        }
      }
    }
  }
  auto& s = sharedPriceHintState();
  // Written even when nothing was found, so an old price cannot outlive the catalogue it came
  // from.
  s.price = best;
  s.currency = currency;
  s.revision = MyAPI::accountRevision().value();
}

std::optional<std::string> SharedPriceHint::price() {
  const auto& s = sharedPriceHintState();
  // A price remembered under another account revision is ignored, not erased.
  if (s.revision != MyAPI::accountRevision().value() || !s.price || !s.currency) return {};
  if (*s.currency == "USD") return {};
  return formatPerMonthFallback(*s.currency, *s.price);
}

std::optional<double> SharedPriceHint::_price() { return sharedPriceHintState().price; }
std::optional<std::string> SharedPriceHint::_currency() { return sharedPriceHintState().currency; }
std::optional<int64_t> SharedPriceHint::_revision() { return sharedPriceHintState().revision; }
void SharedPriceHint::resetForTest() { sharedPriceHintState() = SharedPriceHintState(); }

std::string noticeButtonLabel(const std::string& key) {
  if (key == "notice_action_shared") {
    if (auto p = SharedPriceHint::price()) return tr("notice_action_shared_price", {{"price", *p}});
  }
  return tr(key);
}

}  // namespace quelvo
