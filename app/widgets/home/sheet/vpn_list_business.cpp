/*
 * Asks the BusinessState singleton which organization or company a service belongs to, at the time
 * of each call.
 */
#include "widgets/home/sheet/vpn_list_business.h"

#include "features/business/business_state.h"
#include "models/lenient_text.h"

namespace quelvo {

OrganizationLookup businessOrganizationLookup() {
  return [](const std::string& id) { return BusinessState::instance().organizationForService(id); };
}

std::string vpnListCompany(const ActiveServiceList& services) {
  if (services.empty()) return {};
  const auto& first = *services.front();
  // A blank name counts as missing, but a usable one is returned untrimmed.
  if (first.corporateCompanyName && !trimText(*first.corporateCompanyName).empty())
    return *first.corporateCompanyName;
  return BusinessState::instance().companyForService(first.id).value_or("");
}

}  // namespace quelvo
