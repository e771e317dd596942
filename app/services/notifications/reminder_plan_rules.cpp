/*
 * Pure decisions behind the reminder plan, holding no state beyond one compiled pattern. Price
 * texts get their long fractions cut, a payload decides the tap action, and an owned set decides
 * whether a reminder is the server's.
 */
#include <glib.h>

#include <cmath>
#include <cstdio>
#include <string_view>

#include "foundation/regex.h"
#include "localization/fixed_point.h"
#include "models/wire_name_table.h"
#include "services/notifications/reminder_plan.h"

namespace quelvo {
namespace {

const Regex& tidyPricePattern() {
  static const Regex pattern = Regex::compile("([0-9]+)([.,])([0-9]{4,})").value();
  return pattern;
}

constexpr MemberNames<3> kTapActionNames{"showTextWithCheckout", "showText", "nothing"};

}  // namespace

std::string tidyPrice(const std::string& text) {
  // A separator counts only with four or more digits after it, so "1,299.0000" keeps its thousands
  // group and becomes "1,299.00".
  return tidyPricePattern().replace(text, [](const RegexMatch& m) {
    const std::string whole = m.group(1) + "." + m.group(3);
    char* end = nullptr;
    // Parsing with '.' whatever the locale; a number too large for a double comes back infinite
    // and the matched text stays as it was.
    const double value = g_ascii_strtod(whole.c_str(), &end);
    if (end == whole.c_str() || *end != '\0' || !std::isfinite(value)) return m.group(0);
    std::string out = fixedPoint(value, 2);
    if (m.group(2) == ",") {
      const auto dot = out.find('.');
      if (dot != std::string::npos) out[dot] = ',';
    }
    return out;
  });
}

bool reminderPayloadIsActionable(const std::string& payload) {
  return payload == "catalog" || payload == "checkout" || payload.starts_with("checkout:");
}

ReminderTapAction reminderTapAction(bool found, const std::string& payload) {
  if (!found) return ReminderTapAction::nothing;
  return reminderPayloadIsActionable(payload) ? ReminderTapAction::showTextWithCheckout
                                              : ReminderTapAction::showText;
}

const char* reminderTapActionName(ReminderTapAction action) {
  return memberCName(kTapActionNames, action, "nothing");
}

bool reminderServerOwns(const std::string& serverKey, ReminderCategory category,
                        const std::set<std::string>& owned) {
  if (serverKey.empty()) return false;
  if (owned.count(serverKey) > 0) return true;
  // These kinds need their exact key in the set: with only the category name owned, "deletion:7"
  // gives false.
  for (std::string_view prefix : {"trial_ending:", "billing_issue:", "deletion:"}) {
    if (serverKey.starts_with(prefix)) return false;
  }
  return owned.count(reminderCategoryName(category)) > 0;
}

}  // namespace quelvo
