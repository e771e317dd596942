// One recurring subscription's card.
#include "localization/translations.h"
#include "pages/recurring_subscription_page/recurring_subscription_parts.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"

namespace quelvo {

Widget RecurringSubscriptionPageState::_card(BuildContext&, const RecurringSubscription& s) {
  const std::string id = std::to_string(s.id);
  return recurring_parts::Card(
      Key("recurring-card-" + s.managedBy + "-" + id),
      {Text(tr("recurring_title"),
            {.style = {.size = 17, .weight = FontWeight::bold, .color = Colors::white}}),
       recurring_parts::Line("#" + id)});
}

}  // namespace quelvo
