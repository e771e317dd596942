#include "utils/slot_count_label.h"

#include "localization/translations.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"

namespace quelvo {

std::string slotCountLabelIn(std::string_view locale, int count) {
  return tr(std::string(TrKey("recurring_slots.")) + checkoutPluralForm(locale, count),
            {{"count", std::to_string(count)}});
}

std::string slotCountLabel(BuildContext& context, int count) {
  return slotCountLabelIn(serviceDateLocale(context), count);
}

}  // namespace quelvo
