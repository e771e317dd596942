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

std::string planDurationLabelIn(std::string_view locale, int months) {
  return tr(std::string(TrKey("oskel_duration.month.")) + checkoutPluralForm(locale, months),
            {{"count", std::to_string(months)}});
}

std::string planDurationLabel(BuildContext& context, int months) {
  return planDurationLabelIn(serviceDateLocale(context), months);
}

}  // namespace quelvo
