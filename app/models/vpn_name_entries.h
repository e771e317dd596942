#pragma once
// A catalogue record's localized names as the name lookup takes them.
#include <vector>

#include "localization/catalog_names.h"
#include "models/vpn_package_model.h"

namespace quelvo {

// (language, name) in the record's order.
CatalogNameEntries vpnNameEntries(const std::vector<VpnNameModel>& names);

}  // namespace quelvo
