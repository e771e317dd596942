#pragma once
// The backend calls of the signed-in account: its record (with the server switches it hands to the
// subsystems that obey them), its services, suspended services, unpaid orders, the gateway trial
// offer and pending login approvals, plus the premium protocol's port choice read from memory.
// They sit beside MyAPI (static members over one replaceable state) and go through its pipeline.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/account_info_model.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "models/gateway_trial_offer.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/cancel_token.h"
#include "services/my_api/my_api.h"
#include "services/my_api/split_routing_calls.h"

namespace quelvo {

inline constexpr auto kActiveServicesDeadline = std::chrono::seconds(90);
inline constexpr auto kDeviceIdWait = std::chrono::seconds(1);
inline constexpr const char* kActiveServicesDeadlineReason = "active services deadline";

// The subsystems that obey the account's server switches. Each receives the value with the account
// revision it was loaded under, and ignores it once that revision is no longer the account's.
struct AccountSwitchHooks {
  std::function<void(const std::string& label, int64_t revision)> checkoutAbLabel;  // checkout policy
  std::function<void(bool on, int64_t revision)> ruSbpV1Default;                    // CheckoutOpenPolicy
  std::function<void(const std::string& design, int64_t revision)> vpnStatusDesign;  // VpnStatusDesignFlag
  std::function<void(bool on, int64_t revision)> updateBannerEnabled;    // UpdateAvailableBanner
  std::function<void(bool on, int64_t revision)> inviteBannerEnabled;    // InviteOfferBanner
  std::function<void(bool on, int64_t revision)> businessBannerEnabled;  // BusinessInvitationStrip
  // HappConnectPolicy::applyServerPolicy.
  std::function<void(bool allowsGatewayCheckout, bool happConnectEnabled, bool multiRouteX2Enabled,
                     int64_t revision)>
      happConnectPolicy;
  std::function<void(bool allowed, int64_t revision)> trialAtCheckout;              // TrialAtCheckout
  std::function<void(const std::string& country, int64_t revision)> networkCountry;  // RussiaProtocolPolicy
};

// What the services call needs of other subsystems. Empty means not installed (nothing happens).
struct ServicesHooks {
  // ServiceConfigurationCache::reconcile: drop configurations no service matches any more.
  std::function<Task<void>(const std::string& owner, const ActiveServiceList& services,
                           std::function<bool()> isCurrent)>
      reconcileConfigurations;
  // AppStartTiming::markHomeReady.
  std::function<void()> markHomeReady;
  // The telemetry device id (TrialOfferAnalytics::deviceId).
  std::function<Task<std::string>()> deviceId;
};

struct AccountInfoArgs {
  std::optional<AccountRequestScope> accountScope;
  bool forCheckout = false;  // the store checkout context has no headers on this desktop
  OwnerTest isCurrent;
  bool reviewPrompt = false;
};

struct ActiveServicesArgs {
  std::optional<AccountRequestScope> accountScope;
  bool includeFree = true;
  OwnerTest isCurrent;
};

struct SuspendedServicesArgs {
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};

struct PendingOrdersArgs {
  std::optional<int64_t> expectedAccountRevision;
  std::optional<std::string> lang;
  bool retryAuth = true;
};

// The client id the gateway trial offer confirmed, with the revision it belongs to.
struct TrialOfferOwner {
  std::string clientId;
  int64_t revision = 0;
};

using ActiveServicesObserver = std::function<void(const ActiveServiceList&)>;

class AccountApi {
 public:
  static AccountSwitchHooks& switchHooks();
  static ServicesHooks& servicesHooks();
  // Forgets every process-wide value and hook below.
  static void resetForTest();

  // GET "/account/info"; on success hands the server switches to their subsystems.
  static Task<DataOrFailure<AccountInfo>> getAccountInfo(AccountInfoArgs args = {});

  // GET "/services/active?view=summary", bounded to 90 s, owned by the account.
  static Task<DataOrFailure<ActiveServiceList>> getActiveServices(ActiveServicesArgs args = {});
  static Task<DataOrFailure<ActiveServiceList>> _getActiveServices(
      CancelToken cancel, AccountRequestScope scope, std::function<bool()> isCurrent, bool signedOut,
      bool includeFree, bool refreshAllowed = true);
  static Options _freeAwareAccountOptions(const AccountRequestScope& scope, OwnerTest isCurrent);
  // Whether the last successful services answer said "summary_partial": true.
  static bool lastServicesSummaryPartial();
  // Called with every complete services list; the engine's server family watch sets it.
  static void setActiveServicesObserver(ActiveServicesObserver observer);

  // GET "/services/suspended": the list, or nothing on any failure.
  static Task<std::optional<std::vector<SuspendedService>>> getSuspendedServices(SuspendedServicesArgs args = {});

  // GET "/orders/pending".
  static Task<DataOrFailure<std::vector<PendingOrder>>> getPendingOrders(PendingOrdersArgs args = {});
  static Task<HttpResponse> _pendingOrdersRequest(AccountRequestScope scope, std::string url, bool retryAuth);

  // GET "/subscriptions/recurring/trial": the offer, or nothing (never fails).
  static Task<std::optional<GatewayTrialOffer>> gatewayTrialOffer(int termMonths);
  // The owner the last offer confirmed while its revision is still the account's.
  static std::optional<TrialOfferOwner> trialOfferOwner();

  // GET "/login-approval/pending": the approval codes waiting for this device.
  static Task<DataOrFailure<std::vector<std::string>>> loginApprovalPending();
  static std::vector<std::string> _pendingCodes(const nlohmann::json& body);

  // ---- split routing (split_tunneling_call.cpp, relay_routing_rules_call.cpp) ----
  // base + "/split-tunneling" + suffix: the whole success envelope, or throws StateError ("Routing
  // unavailable", "Invalid split tunneling response", "Account request superseded") or
  // SplitRequestRejected. The caller's currentness test is required.
  static Task<nlohmann::json> locationSplitRequest(std::string suffix, AccountRequestScope scope,
                                                   std::function<bool()> isCurrent,
                                                   LocationSplitRequestArgs args = {});
  // Another platform's split intent path; on this desktop it always throws.
  static Task<nlohmann::json> _physicalSplitRequest(AccountRequestScope scope,
                                                    std::function<bool()> isCurrent);
  // GET "/routing-rules": every relay rule of the account.
  static Task<DataOrFailure<std::vector<RelayRoutingRule>>> getRoutingRules(
      RoutingRulesArgs args = {});
  // "/services/<id>/relay-addon/routing-rules[/<rule id>]"; they never throw.
  static Task<DataOrFailure<RelayRoutingRule>> addRelayRoutingRule(RelayRuleArgs args);
  static Task<DataOrFailure<RelayRoutingRule>> updateRelayRoutingRule(std::string ruleId,
                                                                      RelayRuleArgs args);
  static Task<DataOrFailure<Nothing>> deleteRelayRoutingRule(RelayRuleDeleteArgs args);

  // {"X-Device-ID": id} or empty; waits at most 1 s and never fails.
  static Task<HttpHeaders> _deviceIdHeader();

  // The premium protocol's port for a service key (a service id; free services also share "free").
  static std::optional<std::string> getKestrixPortOverride(const std::string& serviceKey);
  static bool isKestrixOnlyPort22(const std::string& serviceKey);
  // Filled by the port choice operations.
  static std::map<std::string, std::string>& _kestrixPortOverrides();
  static std::map<std::string, bool>& _kestrixOnlyPort22();
};

}  // namespace quelvo
