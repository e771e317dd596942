#pragma once
// The free tariff's domestic routing policy: the domains of one home country that bypass the
// tunnel.
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

inline constexpr size_t kFreeDomesticMaxDomains = 2000;

struct FreeDomesticPolicy {
  std::string version;
  std::string countryCode;  // two capital letters
  std::vector<std::string> directDomains;

  // {"version", "country_code", "direct_domains"}; none unless every rule of a policy holds.
  static std::optional<FreeDomesticPolicy> fromJson(const RecordJson& value);
  RecordJson toJson() const;

  bool operator==(const FreeDomesticPolicy&) const = default;
};

// "^[A-Z]{2}$".
bool isIsoCountry(std::string_view text);

}  // namespace quelvo
