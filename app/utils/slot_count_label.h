#pragma once
// "3 slots": a count of subscription slots in the interface language.
#include <string>
#include <string_view>

namespace quelvo {

class Element;
using BuildContext = Element;

// "recurring_slots.<form>" with "count", the forms of checkoutPluralForm.
std::string slotCountLabel(BuildContext& context, int count);
std::string slotCountLabelIn(std::string_view locale, int count);

}  // namespace quelvo
