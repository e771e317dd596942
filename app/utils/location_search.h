#pragma once
// Accent-folding, multi-word search over the catalogue's country and city names in every
// language: each word of the query must appear somewhere in the names of a city or its country.
#include <string>
#include <string_view>
#include <vector>

#include "models/vpn_package_model.h"

namespace quelvo {

struct LocationSearchResult {
  VpnCity city;
  VpnCountry country;
};

// Lower case, folded accents and combining marks removed, every run of blanks, hyphens, dashes
// and underscores one blank, trimmed. One pass over the text.
std::string normalizeLocationSearch(std::string_view text);

// Every city with a default package whose names hold all the query's words, in country order,
// then city order.
std::vector<LocationSearchResult> searchLocations(const std::vector<VpnCountry>& countries,
                                                  std::string_view query,
                                                  std::string_view language);

}  // namespace quelvo
