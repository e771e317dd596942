#pragma once
// The signed-in account as GET "/account/info" answers it, with the server-driven switches the
// rest of the client reads. Switches are on unless the backend turns them off explicitly, so an
// older backend that omits a key never turns a feature off; a few opt-in switches need true.
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

struct AccountInfo {
  std::string clientId;
  std::string email;
  std::string currency;
  std::string totalCredits;  // as the backend formats it
  std::optional<std::chrono::system_clock::time_point> createdAt;
  std::string preferredLanguage;
  std::string registrationProvider;
  bool storeBillingBlocked = false;
  std::string homeCountry;
  std::string checkoutCountry;  // as sent; readers trim and upper-case it
  std::string networkCountry;
  bool inAppCheckout = false;
  std::string checkoutReason;
  std::string checkoutOpenMode;
  std::string checkoutAb;
  std::string trialAb;
  bool trialOfferWindow = true;
  bool trialAtCheckout = true;
  bool reviewPromptEligible = false;
  double usdRubRate = 0;
  std::string localCurrency;  // trimmed, upper-cased
  double usdLocalRate = 0;
  std::string vpnStatusDesign;  // trimmed
  bool updateBannerEnabled = true;
  bool inviteBannerEnabled = true;
  bool businessBannerEnabled = true;
  bool speedTestButtonEnabled = false;
  bool happConnectEnabled = true;
  bool happMultiRouteX2Enabled = true;
  bool ruSbpV1Default = true;
  std::vector<std::string> unavailableMethods;
  std::vector<std::string> unavailableSubscriptionMethods;

  // Never fails: an unusable value gives the field's default.
  static AccountInfo fromJson(const RecordJson& data);
  static AccountInfo fromJson(const nlohmann::json& data);
  RecordJson toJson() const;

  bool storeCatalogFailed() const;
  bool allowsGatewayCheckout() const;

  static std::vector<std::string> _methodList(const RecordJson* value);

  bool operator==(const AccountInfo&) const = default;
};

// The boolean false, the number 0, the text "false" or the text "0"; nothing else (absent
// included).
bool explicitlyOff(const RecordJson* value);

}  // namespace quelvo
