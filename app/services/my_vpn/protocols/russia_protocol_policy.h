#pragma once
// When picking a protocol other than the premium one deserves a warning: on networks that the
// backend places in Russia, or, while no country is known, with a Russian interface. Its inputs
// are the interface language its callers pass and the network country recorded from the account
// information (or read back from the preferences); a test sets them as a user's session would.
#include <string>
#include <string_view>

#include "foundation/task.h"
#include "models/vpn_protocol_type.h"

namespace quelvo {

inline constexpr const char* kRuProtocolPolicyCountryKey = "ru_protocol_policy.network_country.v1";

class RussiaProtocolPolicy {
 public:
  // Reads the remembered country once per process; a country recorded meanwhile wins.
  static Task<void> load();
  // Trimmed and upper-cased; remembered when it is not empty and differs.
  static Task<void> recordNetworkCountry(std::string countryCode);
  // Makes recordNetworkCountry the receiver of the account information's "network_country".
  static void install();
  static bool likelyRussia(std::string_view languageCode);
  static bool warnOnPick(std::string_view languageCode, VPNProtocolType picked,
                         bool premiumAvailable);

  static const std::string& networkCountry();
  static void resetForTest();
};

}  // namespace quelvo
