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
#include "models/announcement.h"
#include "models/autofix_records.h"
#include "models/checkout_orders.h"
#include "models/gateway_trial_offer.h"
#include "models/happ_sub_link.h"
#include "models/inbox_read_all.h"
#include "models/ip_family_preference.h"
#include "models/order_records.h"
#include "models/promo_quote.h"
#include "models/protocol_ports.h"
#include "models/quelvo_awg_params.h"
#include "models/recurring_subscription.h"
#include "models/share_load.h"
#include "models/shared_capacity.h"
#include "models/shared_store_quote.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/http/cancel_token.h"
#include "services/my_api/my_api.h"
#include "services/my_api/split_routing_calls.h"
#include "services/vpn_restart/vpn_restart.h"

namespace quelvo {

class OskelRequestFailure;

inline constexpr auto kActiveServicesDeadline = std::chrono::seconds(90);
inline constexpr auto kDeviceIdWait = std::chrono::seconds(1);
inline constexpr const char* kActiveServicesDeadlineReason = "active services deadline";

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

// ---- promo codes, shared capacity and recurring subscriptions ----
struct PromoQuoteArgs {
  std::optional<std::string> cityId;
  std::optional<std::string> groupId;
  std::optional<std::string> promoMode;
  std::optional<int64_t> promoServiceId;
  int64_t quantity = 1;
  bool subscribe = false;
  std::optional<std::string> vpnTier;
};

struct CancelReasonArgs {
  std::optional<std::string> reason;
  std::optional<std::string> comment;
};

// A shared VPN refusal: the backend's code and the user text for it.
struct SharedVpnRefusal {
  std::string code;
  UserText message;
};

using JsonObjects = std::vector<nlohmann::json>;

// ---- orders ----
struct OrderLocation {
  std::string groupId;
  std::optional<std::string> cityId;
};

struct CreateOrderArgs {
  bool acceptClosed = false;
  std::optional<AccountRequestScope> accountScope;
  std::optional<std::string> appleAppTransaction;
  std::optional<int64_t> entryForExit;
  OwnerTest isCurrent;
  std::vector<OrderLocation> locations;
  std::optional<std::string> promoCode;
  std::optional<std::string> promoQuoteId;
  std::optional<std::string> protocolId;
  int64_t quantity = 1;
  double referralAmount = 0;
  double referralTotal = 0;
  bool ruOpenCheck = false;
  std::optional<std::string> storeOfferId;
  std::optional<std::string> storeProductId;
  std::optional<std::string> storeQuoteId;
  std::optional<std::string> storeTerritory;
  bool storeTrial = false;
  bool subscribe = false;
  bool trial = false;
  std::string vpnTier = "personal";
};

struct SlotOrderArgs {
  std::optional<std::string> protocolId;
  std::string vpnTier = "personal";
};

// What order creation needs of neighbours that are not built here.
struct OrderHooks {
  // The pair entry's refusal key of a refused entry order; none leaves the next rules to decide.
  std::function<std::optional<std::string>(const nlohmann::json& body)> entryOrderRefusalKey;
};

// ---- renewal and subscription checkouts ----
struct RenewCheckoutArgs {
  std::optional<std::string> expectedTotal;  // the price text of the option shown
  std::optional<PromoQuote> promoQuote;
  double referralAmount = 0;
  double referralTotal = 0;
};

struct StoreQuoteRequest {
  std::optional<std::string> appTransaction;  // the signed store transaction ("apple" only)
  std::optional<std::string> offerId;
  std::string pricingId;
  std::string productId;
  std::string provider;  // "apple" or "google_play"
  std::optional<std::string> storePrice;
  std::string territory;
  std::optional<std::string> promoCode;
  int64_t quantity = 1;
  int64_t otherLocations = 0;
};

inline constexpr size_t kAppTransactionMaxChars = 24576;

using ActiveServicesObserver = std::function<void(const ActiveServiceList&)>;

// The answer to a change of a server's IP address: success, a cooldown (with the seconds until a
// change is allowed, when known) or a failure with its user text.
struct ChangeIpResult {
  bool success = false;
  std::optional<std::string> message;
  bool isCooldown = false;
  std::optional<int64_t> remainingSeconds;

  static ChangeIpResult succeeded() { return {.success = true}; }
  static ChangeIpResult cooldown(std::optional<int64_t> seconds) {
    return {.isCooldown = true, .remainingSeconds = seconds};
  }
  static ChangeIpResult failure(std::string message) { return {.message = std::move(message)}; }
};

// The body of a reinstall request.
struct ReinstallServiceRequest {
  std::string serviceId;
  nlohmann::json toJson() const;  // {"service_id": the id, trimmed}
};

// The answer to confirming an assistant's proposal.
struct AgentProposalAnswer {
  std::string message;
  bool ok = false;
  std::optional<std::string> redirectUrl;
  std::string title = "QuelvoVPN";
};
// One request to the assistant's API (assistant_call.cpp).
struct AssistantRequestArgs {
  std::string method = "GET";
  std::optional<nlohmann::ordered_json> data;
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
};
inline constexpr auto kAssistantReceiveTimeout = std::chrono::seconds(90);

class AccountApi {
 public:
  static AccountSwitchHooks& switchHooks();
  static ServicesHooks& servicesHooks();
  // Forgets every process-wide value and hook below.
  static void resetForTest();

  // GET "/account/info"; on success hands the server switches to their subsystems.
  static Task<DataOrFailure<AccountInfo>> getAccountInfo(AccountInfoArgs args = {});

  // The reply's "data" of base + "/assistant/" + path. Throws OskelRequestFailure, StateError
  // "Account request superseded", or OskelFormatError "oskel_sign_in" (signed out) and
  // "oskel_unavailable" (a reply that is no schema 1 success envelope).
  static Task<nlohmann::json> assistantRequest(std::string path, AssistantRequestArgs args = {});
  static OskelRequestFailure oskelFailureFromDio(const HttpClientError& error);

  // GET "/services/active?view=summary", bounded to 90 s, owned by the account.
  static Task<DataOrFailure<ActiveServiceList>> getActiveServices(ActiveServicesArgs args = {});
  static Task<DataOrFailure<ActiveServiceList>> _getActiveServices(CancelToken cancel,
                                                                   AccountRequestScope scope,
                                                                   std::function<bool()> isCurrent,
                                                                   bool signedOut, bool includeFree,
                                                                   bool refreshAllowed = true);
  static Options _freeAwareAccountOptions(const AccountRequestScope& scope, OwnerTest isCurrent);
  // Whether the last successful services answer said "summary_partial": true.
  static bool lastServicesSummaryPartial();
  // Called with every complete services list; the engine's server family watch sets it.
  static void setActiveServicesObserver(ActiveServicesObserver observer);

  // GET "/services/suspended": the list, or nothing on any failure.
  static Task<std::optional<std::vector<SuspendedService>>> getSuspendedServices(
      SuspendedServicesArgs args = {});

  // GET "/orders/pending".
  static Task<DataOrFailure<std::vector<PendingOrder>>> getPendingOrders(
      PendingOrdersArgs args = {});
  static Task<HttpResponse> _pendingOrdersRequest(AccountRequestScope scope, std::string url,
                                                  bool retryAuth);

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
  // ---- a service's ports and masking parameters (protocol_ports_calls.cpp) ----
  // "/services/<id>/protocol-ports" and "/services/<id>/quelvo-awg-params"; no account scope, one
  // repeat after a 401 and a successful refresh; they never throw.
  static Task<DataOrFailure<ProtocolPortsState>> getProtocolPorts(std::string serviceId);
  static Task<DataOrFailure<ProtocolPortsState>> updateProtocolPorts(
      std::string serviceId, std::map<std::string, int64_t> ports);
  static DataOrFailure<ProtocolPortsState> _protocolPortsResult(std::optional<int> status,
                                                                const nlohmann::json& body,
                                                                FailureCause cause = {});
  static Task<DataOrFailure<QuelvoAWGParams>> getQuelvoAWGParams(std::string serviceId);
  static Task<DataOrFailure<QuelvoAWGParams>> updateQuelvoAWGParams(std::string serviceId,
                                                                    QuelvoAWGParams params);
  // ---- a service's Happ subscription link (happ_sub_link_calls.cpp) ----
  // "/services/<id>/sub-link", ".../rotate" and ".../devices/<device id>"; a free service's
  // refusal is the expected failure "sub_link_paid_only". They never throw.
  static Task<DataOrFailure<HappSubLink>> getServiceHappLink(std::string serviceId);
  static Task<DataOrFailure<HappSubLink>> rotateServiceHappLink(std::string serviceId);
  static Task<DataOrFailure<Nothing>> removeServiceHappDevice(std::string serviceId,
                                                              int64_t deviceId);
  // ---- a service's IP family (ip_family_calls.cpp) ----
  // PUT "/services/<id>/ip-family" {"ipv4_enabled", "ipv6_enabled"}; no account scope, one repeat
  // after a 401 and a successful refresh; the three refusal codes have texts; it never throws.
  static Task<DataOrFailure<IpFamilyPreference>> setIpFamily(std::string serviceId,
                                                             bool ipv4Enabled, bool ipv6Enabled);
  // ---- external servers (external_server_claim_call.cpp) ----
  // POST "/external-servers/claim" {"bootstrap": payload}: the claimed service, or
  // "unauthorized_please_try_again" / "external_server_unavailable".
  static Task<DataOrFailure<ActiveService>> claimExternalServer(std::string payload);
  // DELETE "/external-servers/<id>": true only for a 200 under the same account; every other end
  // is "external_server_delete_failed" (no token: "unauthorized_please_try_again").
  static Task<DataOrFailure<bool>> deleteExternalServer(std::string serviceId);
  // POST "/services/reinstall" {"service_id": trimmed id}, repeated once after a 401 and a
  // successful refresh (server_reinstall_call.cpp).
  static Task<DataOrFailure<Nothing>> reinstallService(std::string serviceId);
  // ---- smart DNS (smartdns_calls.cpp) ----
  // POST "/smartdns/bind" without a body: the reply's "data" object (else the whole body); a
  // failure carries the translated text and the backend's code.
  static Task<DataOrFailure<nlohmann::json>> bindSmartDns();
  // The failure for a reply body: the outer, then the inner "code"/"error_code".
  static DataOrFailure<nlohmann::json> _mapSmartDnsError(const nlohmann::json& body);
  // ---- promo codes (promo_calls.cpp) ----
  static UserText promoFailure(const nlohmann::json& body);
  static std::string promoFailureCode(const nlohmann::json& body);
  static bool promoRefusalIsFinal(const std::optional<std::string>& code);
  static std::optional<std::string> _extractErrorCode(const nlohmann::json& body);
  // POST "/orders/quote" for one cart.
  static Task<DataOrFailure<PromoQuote>> quotePromo(AccountRequestScope scope, std::string cartKey,
                                                    std::string promoCode, OwnerTest isCurrent,
                                                    std::string paymentMethod,
                                                    std::string pricingId,
                                                    PromoQuoteArgs args = {});
  // POST "/promocodes/offers": the offers, or none on any failure.
  static Task<JsonObjects> promoOffers(AccountRequestScope scope, OwnerTest isCurrent,
                                       std::string paymentMethod, std::string pricingId,
                                       int64_t quantity, bool subscribe);
  // POST "/promocodes/plans" with the bearer token only.
  static Task<DataOrFailure<JsonObjects>> promoPlans(std::string code, std::string platform,
                                                     std::string pricingId);
  // POST "/promocodes/store-offer" with the bearer token only; one refresh after a 401.
  static Task<DataOrFailure<nlohmann::json>> storePromo(std::string code, std::string environment,
                                                        std::string platform, std::string pricingId,
                                                        std::string productId,
                                                        std::optional<std::string> promoMode,
                                                        bool retry = true);

  // ---- shared capacity (shared_capacity_calls.cpp) ----
  // GET "/shared-vpn/capacity": the seats of a tariff now, or nothing (also in test mode).
  static Task<std::optional<SharedCapacity>> sharedCapacity(std::string pricingId);
  static Task<DataOrFailure<SharedCapacityRequest>> sharedCapacityRequest(int64_t requestId);
  static Task<bool> cancelSharedCapacityRequest(int64_t requestId);
  static std::optional<SharedVpnRefusal> sharedVpnFailure(const nlohmann::json& body);

  // ---- recurring subscriptions (recurring_subscription_calls.cpp) ----
  static Task<std::vector<RecurringSubscription>> getRecurringSubscriptions(
      AccountRequestScope scope, OwnerTest isCurrent);
  static Task<DataOrFailure<std::string>> resubscribeRecurringSubscription(
      int64_t id, AccountRequestScope scope, OwnerTest isCurrent);
  static Task<RecurringQuantityResult> resumeRecurringSubscription(int64_t id,
                                                                   AccountRequestScope scope,
                                                                   OwnerTest isCurrent);
  static Task<RecurringQuantityResult> setRecurringQuantity(int64_t id, int64_t quantity,
                                                            AccountRequestScope scope,
                                                            OwnerTest isCurrent);
  static Task<DataOrFailure<RecurringSubscription>> cancelRecurringSubscription(
      int64_t id, AccountRequestScope scope, OwnerTest isCurrent, CancelReasonArgs reason = {});
  static Task<DataOrFailure<RecurringSubscription>> _recurringAction(
      int64_t id, AccountRequestScope scope, std::string action, std::optional<nlohmann::json> body,
      OwnerTest isCurrent);
  static Task<DataOrFailure<std::string>> reopenRecurringCheckout(int64_t id,
                                                                  AccountRequestScope scope,
                                                                  OwnerTest isCurrent);
  static std::optional<UserText> trialQuantityLimitFailure(const nlohmann::json& body);

  // ---- notification settings (notification_prefs_call.cpp) ----
  // GET "/account/notification-settings": the "data" object of a 200 success, else nothing.
  static Task<std::optional<nlohmann::json>> getNotificationPrefs(
      std::optional<int64_t> expectedAccountRevision);
  // PUT the server form: true only for a 200 success.
  static Task<bool> saveNotificationPrefs(nlohmann::json serverForm,
                                          std::optional<int64_t> expectedAccountRevision);
  // One request for the scope's account, repeated once after a 401 whose refresh succeeded.
  static Task<HttpResponse> _notificationPrefsRequest(
      AccountRequestScope scope, std::string method,
      std::optional<nlohmann::json> body = std::nullopt);
  // ---- the inbox feeds (inbox_call.cpp); none of them throws ----
  // GET "/announcements?lang=": nothing unless a 200 whose "data" is an object. With a scope
  // (the strict form) the list must be an array and "unread" an integer of at least 0.
  static Task<std::optional<AnnouncementsFeed>> fetchAnnouncements(
      std::string lang, std::optional<AccountRequestScope> accountScope = std::nullopt);
  static Task<std::optional<ServerNotificationsFeed>> fetchServerNotifications(
      std::optional<AccountRequestScope> accountScope = std::nullopt);
  // POST "/announcements/<id>/<read|clicked|dismissed>": the server's unread count, or nothing.
  static Task<std::optional<int64_t>> touchAnnouncement(int64_t id, std::string action);
  // POST "/notifications/<id>/read": the server's unread count, or nothing.
  static Task<std::optional<int64_t>> markServerNotificationRead(int64_t id);
  // POST "/inbox/read-all" {}: the validated receipt, or nothing.
  static Task<std::optional<InboxReadAllReceipt>> markInboxAllRead(AccountRequestScope scope);
  // POST "/inbox/<announcement|push>/<id>/<hide|restore>": true only for a 200 under the account
  // of `revision`; id 0 or another kind sends nothing.
  static Task<bool> setInboxHidden(std::string kind, int64_t id, bool hidden, int64_t revision);
  // GET "/inbox/hidden?lang=&page=": nothing unless both lists are arrays.
  static Task<std::optional<HiddenInboxPage>> fetchHiddenInbox(int64_t revision, std::string lang,
                                                               int64_t page);
  // ---- order creation (order_calls.cpp) ----
  static OrderHooks& orderHooks();
  // POST "/orders/create" with an idempotency key kept 120 s per body and account revision.
  static Task<DataOrFailure<OrderResponse>> createOrder(
      std::optional<std::string> cityId, std::string currency,
      std::optional<int64_t> expectedAccountRevision, std::optional<std::string> groupId,
      std::string paymentMethod, std::string pricingId, CreateOrderArgs args = {});
  static std::string _checkoutKeyFor(const std::string& material);
  static void _forgetCheckoutKey(const std::string& material);
  static std::chrono::seconds _checkoutRetryAfter(const HttpResponse& response);
  static std::optional<std::string> _orderFailureCode(const nlohmann::json& body);
  static DataOrFailure<OrderResponse> _orderFailure(UserText message, const nlohmann::json& body);
  static DataOrFailure<OrderResponse> _checkoutOutcomeUnknown(const std::string& paymentMethod,
                                                              std::string reason);
  static bool _storeCheckoutMethod(const std::string& method);
  static UserText _checkoutUnavailableMessage(const std::string& method);
  // The invoice the next order replaces, while the account revision it was set under holds.
  static std::optional<std::string> replacingInvoiceId();
  static void setReplacingInvoiceId(std::optional<std::string> invoiceId);
  static nlohmann::ordered_json _replaces();
  static void resetOrdersForTest();

  // ---- unpaid orders and slots (pending_order_calls.cpp, subscription_slot_calls.cpp) ----
  static Task<DataOrFailure<std::string>> payPendingOrder(std::string orderId,
                                                          std::string paymentMethod,
                                                          AccountRequestScope scope,
                                                          int64_t expectedAccountRevision,
                                                          OwnerTest isCurrent);
  static Task<void> dismissPendingOrder(std::string orderId, AccountRequestScope scope,
                                        OwnerTest isCurrent);
  static Task<SubscriptionSlots> getSubscriptionSlots(AccountRequestScope scope,
                                                      OwnerTest isCurrent, std::string vpnTier);
  static Task<SlotOrderResult> createSubscriptionSlotOrder(AccountRequestScope scope,
                                                           std::optional<std::string> cityId,
                                                           std::optional<std::string> groupId,
                                                           OwnerTest isCurrent,
                                                           std::string pricingId,
                                                           SlotOrderArgs args = {});

  // ---- renewal and subscription checkouts (renewal_checkout_calls.cpp) ----
  // None resends or sends an idempotency key.
  // POST "/orders/renew": a one-time renewal with its payment link.
  static Task<DataOrFailure<OrderResponse>> renewServiceCheckout(
      std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
      OwnerTest isCurrent, std::string pricingId, RenewCheckoutArgs args = {});
  // POST "/services/<id>/subscribe" through a web gateway.
  static Task<DataOrFailure<OrderResponse>> subscribeServiceCheckout(
      std::string serviceId, std::string paymentMethod, AccountRequestScope scope,
      std::string expectedTotal, OwnerTest isCurrent, std::string pricingId);
  // The same through the app store: the store account token (a UUID).
  static Task<DataOrFailure<std::string>> subscribeServiceStore(
      std::string serviceId, std::string storeProductId, AccountRequestScope scope,
      OwnerTest isCurrent, std::optional<std::string> quoteId,
      std::optional<std::string> territory);
  // "/shared-vpn/store-quotes": POST with a promo code, else GET.
  static Task<DataOrFailure<SharedStoreQuote>> sharedStoreQuote(AccountRequestScope scope,
                                                                OwnerTest isCurrent,
                                                                StoreQuoteRequest request);
  // A 409 that says the renewal options changed under the page.
  static bool isRenewalChangedConflict(int status, const nlohmann::json& body);

  // ---- the gifts family (gift_request.cpp; never raise) ----
  // One request below "/gifts": with `auth` for the scope's account (captured when none is
  // given) and superseded once it or the guard goes; without `auth` a public request. 2xx is
  // the unwrapped body object, any other status a failure with the backend's code and details.
  static Task<DataOrFailure<nlohmann::json>> giftRequest(
      std::string method, std::string path, std::optional<AccountRequestScope> scope = std::nullopt,
      bool auth = true, std::optional<nlohmann::ordered_json> body = std::nullopt,
      std::function<std::optional<bool>()> isCurrent = {});
  // The public send: only GET "/gifts/catalog" goes first with the bearer of a signed-in account
  // and once more without it after a 401, 403 or transport error.
  static Task<HttpResponse> _publicGiftRequest(std::string path, std::string method,
                                               std::optional<nlohmann::ordered_json> body,
                                               HttpHeaders headers);

  // ---- server restart (never raise) ----
  // POST "/services/<id>/restart" without body; replayable on another base.
  static Task<RestartStartResult> restartService(std::string serviceId,
                                                 bool retriedAfterRefresh = false);
  static Task<RestartStartResult> _restartServiceInternal(std::string serviceId,
                                                          bool retriedAfterRefresh);
  // GET "/services/<id>/restart": the running restart, or none.
  static Task<std::optional<RestartStatus>> getRestartStatus(std::string serviceId,
                                                             bool retriedAfterRefresh = false);
  // POST "/services/<id>/change-ip" without body; a 401 refreshes once and repeats once
  // (change_ip_call.cpp). Never raises.
  static Task<ChangeIpResult> changeServiceIp(std::string serviceId);

  // ---- the fixer's attempts (autofix_calls.cpp) ----
  static Task<DataOrFailure<AutofixStarted>> startAutofix(
      std::string serviceId, AccountRequestScope scope, std::optional<std::string> attemptId,
      std::optional<nlohmann::ordered_json> device, bool retryAuth = true);
  static Task<DataOrFailure<AutofixState>> getAutofix(std::string serviceId, std::string fixId,
                                                      AccountRequestScope scope,
                                                      bool retryAuth = true);
  static Task<DataOrFailure<AutofixApplyResult>> applyAutofix(std::string serviceId,
                                                              std::string fixId, int64_t choice,
                                                              AccountRequestScope scope,
                                                              std::optional<std::string> attemptId,
                                                              bool retryAuth = true);
  // "alive", "dead" or "unknown"; at most two tries, nothing reported back.
  static Task<void> autofixFeedback(std::string serviceId, std::string fixId,
                                    AccountRequestScope scope, std::optional<std::string> attemptId,
                                    std::string outcome);
  // The "data" object of an envelope, else the body itself.
  static RecordJson _autofixBody(const RecordJson& body);
  // ---- the assistant's proposals (agent_proposal_call.cpp) ----
  // POST "/account/proposals/token/<token>/confirm" for a token of ^[A-Za-z0-9_-]{32,64}$ (one
  // path segment), else "/account/proposals/<id>/confirm" for an id of 1 or more. Never fails:
  // a refusal is an answer with ok false and the translated reason.
  static Task<AgentProposalAnswer> confirmAgentProposal(std::optional<int64_t> proposalId,
                                                        std::optional<std::string> token);
  // ---- the support desk (support_tickets_call.cpp) ----
  // `method` "/support/tickets" + `path` for the scope's account (captured when none is given):
  // every status is an answer, one refresh and replay after a 401, 100 s receive. A text body
  // is decoded as JSON when it is JSON. (0, none) when the scope or `isCurrent` gave out, or on
  // any failure.
  static Task<std::pair<int, std::optional<nlohmann::json>>> supportTicketsRequest(
      std::optional<nlohmann::json> body, std::string method = "GET", std::string path = {},
      std::optional<AccountRequestScope> accountScope = std::nullopt,
      std::function<bool()> isCurrent = {});
  // GET "/services/<id>/load": the share load of a shared service (share_load_call.cpp).
  static Task<DataOrFailure<ShareLoad>> getServiceShareLoad(std::string serviceId);
};

}  // namespace quelvo
