#include "utils/plan_duration_label.h"

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "utils/service_dates.h"

namespace quelvo {
namespace {

bool arabicInterface() {
  const std::string language = Translations::language();
  return language == "ar" || language.rfind("ar_", 0) == 0 || language.rfind("ar-", 0) == 0;
}

}  // namespace

std::string checkoutPluralForm(std::string_view locale, double count) {
  if (count == 1) return "one";
  const bool arabic = arabicInterface();
  if (arabic && count == 0) return "zero";
  if (arabic && count == 2) return "two";
  const std::string category = pluralCategory(locale, count);
  if (category == "one" || category == "few" || category == "many") return category;
  if (arabic && (category == "zero" || category == "two")) return category;
  return "other";
}

std::string checkoutPluralLabel(std::string_view prefix, std::string_view locale, int count) {
  return tr(std::string(prefix) + checkoutPluralForm(locale, count),
            {{"count", std::to_string(count)}});
}

std::string planDurationLabelIn(std::string_view locale, int months) {
  return checkoutPluralLabel(TrKey("oskel_duration.month."), locale, months);
}

std::string planDurationLabel(BuildContext& context, int months) {
  return planDurationLabelIn(serviceDateLocale(context), months);
}

}  // namespace quelvo
