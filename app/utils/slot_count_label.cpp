/*
 * Passes a slot count to checkoutPluralLabel under the "recurring_slots." keys; the context form
 * first gets its locale from serviceDateLocale.
 */
#include "utils/slot_count_label.h"

#include "localization/translations.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"

namespace quelvo {

std::string slotCountLabelIn(std::string_view locale, int count) {
  return checkoutPluralLabel(TrKey("recurring_slots."), locale, count);
}

std::string slotCountLabel(BuildContext& context, int count) {
  return slotCountLabelIn(serviceDateLocale(context), count);
}

}  // namespace quelvo
