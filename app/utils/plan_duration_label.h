#pragma once
// "1 month", "3 months": a term of whole months in the interface language, with the plural forms
// the checkout keys carry ("zero" and "two" only for Arabic).
#include <string>
#include <string_view>

namespace quelvo {

class Element;
using BuildContext = Element;

// The plural form of a count for the checkout keys: exactly 1 is "one" everywhere; Arabic 0 and 2
// are "zero" and "two"; otherwise the locale's category, "other" for a form that is not offered.
std::string checkoutPluralForm(std::string_view locale, double count);
// The key `prefix` + checkoutPluralForm(locale, count) translated with "count".
std::string checkoutPluralLabel(std::string_view prefix, std::string_view locale, int count);

// "oskel_duration.month.<form>" with "count".
std::string planDurationLabel(BuildContext& context, int months);
std::string planDurationLabelIn(std::string_view locale, int months);

}  // namespace quelvo
