/*
 * Copies each language and name into a lookup entry, keeping order and duplicates.
 */
#include "models/vpn_name_entries.h"

namespace quelvo {

CatalogNameEntries vpnNameEntries(const std::vector<VpnNameModel>& names) {
  CatalogNameEntries out;
  out.reserve(names.size());
  for (const auto& n : names) out.emplace_back(n.lang, n.name);
  return out;
}

}  // namespace quelvo
