#pragma once
// What the location sheet asks the business state about the services it lists.
#include <string>

#include "models/active_service.h"
#include "widgets/home/vpn_list_groups.h"

namespace quelvo {

// The organization of a service as the business state knows it.
OrganizationLookup businessOrganizationLookup();

// The company a list of services is shown under: the first service's own corporate name, else the
// business state's company for it; empty for an empty list.
std::string vpnListCompany(const ActiveServiceList& services);

}  // namespace quelvo
