#pragma once
// The process-wide state the account calls share (their hooks, the services observer, the trial
// offer's owner, the premium protocol's port maps). Private to those calls, except the reset.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/gateway_trial_offer_api.h"
#include "services/my_api/user_text.h"

namespace quelvo {

// The last services answer read and what it held (free services included), so that an answer
// that did not change is neither decoded nor turned into records again.
struct ServicesBodyMemo {
  std::string owner;
  std::shared_ptr<const std::string> body;
  ActiveServiceList services;
  bool partial = false;
};

struct AccountCallsState {
  AccountSwitchHooks switches;
  ServicesHooks services;
  bool lastServicesSummaryPartial = false;
  std::optional<ServicesBodyMemo> lastServicesBody;
  ActiveServicesObserver activeServicesObserver;
  std::optional<TrialOfferOwner> trialOfferOwner;
  std::map<std::string, std::string> portOverrides;
  std::map<std::string, bool> onlyPort22;
  std::map<std::string, std::vector<int>> fallbackPorts;
};

AccountCallsState& accountCallsState();
// Forgets every process-wide value and hook of the account calls.
void resetAccountCallsForTest();

inline constexpr const char* kAccountSuperseded = "account_superseded";

// The body's "message" when it has one, else `fallbackKey` translated.
UserText bodyMessageOr(const nlohmann::json& body, std::string_view fallbackKey);

}  // namespace quelvo
