/*
 * Looks a service id up in the loaded services, builds its place text, and adds the number when a
 * sibling has the same text.
 */
#include "pages/recurring_subscription_page/recurring_service_name.h"

#include <optional>

#include "localization/translations.h"
#include "models/service_location_label.h"

namespace quelvo {
namespace {

std::optional<std::string> placeOf(const std::vector<ActiveServicePtr>& services, int64_t id,
                                   const std::string& language) {
  const std::string wanted = std::to_string(id);
  for (const auto& s : services) {
    if (!s || s->id != wanted) continue;
    const ServiceLocationLabel label = serviceLocationLabel(*s, language);
    // A service without a place name is treated like one not in the list: the caller falls back to
    // the unnamed text.
    if (label.name.empty()) return std::nullopt;
    return label.detail() ? label.name + " \u00b7 " + *label.detail() : label.name;
  }
  return std::nullopt;
}

}  // namespace

std::string recurringServiceName(const std::vector<ActiveServicePtr>& services,
                                 const std::vector<int64_t>& siblings, int64_t serviceId,
                                 const std::string& language) {
  const std::string number = "#" + std::to_string(serviceId);
  const std::optional<std::string> place = placeOf(services, serviceId, language);
  if (!place) return tr("recurring_service_unnamed", {{"id", std::to_string(serviceId)}});
  for (int64_t other : siblings) {
    // A sibling with no known place gives nullopt, which never equals the set place, so it adds no
    // number.
    if (other != serviceId && placeOf(services, other, language) == place) {
      return *place + " " + number;
    }
  }
  return *place;
}

}  // namespace quelvo
