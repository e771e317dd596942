#pragma once
// GET "/account/info": the signed-in account's record, and the server switches it hands to the
// subsystems that obey them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/account_info_model.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The subsystems that obey the account's server switches. Each receives the value with the account
// revision it was loaded under, and ignores it once that revision is no longer the account's.
struct AccountSwitchHooks {
  std::function<void(const std::string& label, int64_t revision)>
      checkoutAbLabel;                                            // checkout policy
  std::function<void(bool on, int64_t revision)> ruSbpV1Default;  // CheckoutOpenPolicy
  std::function<void(const std::string& design, int64_t revision)>
      vpnStatusDesign;                                                   // VpnStatusDesignFlag
  std::function<void(bool on, int64_t revision)> updateBannerEnabled;    // UpdateAvailableBanner
  std::function<void(bool on, int64_t revision)> inviteBannerEnabled;    // InviteOfferBanner
  std::function<void(bool on, int64_t revision)> businessBannerEnabled;  // BusinessInvitationStrip
  // HappConnectPolicy::applyServerPolicy.
  std::function<void(bool allowsGatewayCheckout, bool happConnectEnabled, bool multiRouteX2Enabled,
                     int64_t revision)>
      happConnectPolicy;
  std::function<void(bool allowed, int64_t revision)> trialAtCheckout;  // TrialAtCheckout
  std::function<void(const std::string& country, int64_t revision)>
      networkCountry;  // RussiaProtocolPolicy
};

struct AccountInfoArgs {
  std::optional<AccountRequestScope> accountScope;
  bool forCheckout = false;  // the store checkout context has no headers on this desktop
  OwnerTest isCurrent;
  bool reviewPrompt = false;
};

class AccountInfoApi {
 public:
  static AccountSwitchHooks& switchHooks();
  // GET "/account/info"; on success hands the server switches to their subsystems.
  static Task<DataOrFailure<AccountInfo>> getAccountInfo(AccountInfoArgs args = {});
};

}  // namespace quelvo
