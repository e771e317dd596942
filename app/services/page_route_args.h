#pragma once
// The argument types of the routes whose arguments hold a service's type (an account scope, a
// controller, a tunnel probe): opening one of these pages needs this header and the route's name
// from utils/app_routes.h, never the page's own header. Arguments made of plain values live in
// utils/app_routes.h beside the names. Grouped by the header of the page that answers the route.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/best_location/best_location_result.h"
#include "features/gift/gift_access.h"
#include "features/gift/gift_models.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/home/nopay_home_view.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/app_route_preset.h"
#include "models/checkout_orders.h"
#include "models/free_vpn_capabilities.h"
#include "models/location_split_config.h"
#include "models/order_records.h"
#include "models/pair_entry.h"
#include "models/protocol_ports.h"
#include "models/quelvo_awg_params.h"
#include "models/ru_closed_alternative.h"
#include "models/service_share.h"
#include "models/vpn_package_model.h"
#include "models/vpn_protocol_catalog.h"
#include "models/vpn_protocol_type.h"
#include "services/checkout/checkout_route.h"
#include "services/connection_check/connection_check_advice.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/order_api.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/tunnel_adapter_state.h"
#include "services/my_vpn/tunnel_status.h"
#include "services/split_routing/linux_programs.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// Held by pointer only: their pages' and features' own headers declare them.
class AutofixController;
class BestLocationController;
class NopayBypassProbe;
class NopayEngine;
class NopayEngineLocationSource;
class NopayLocationSource;
class NopayQuizSession;
struct NopayCheckoutContext;
class NopayFlowContext;

// pages/split/location_split_apps_cards.h
using AppIconLoader = std::function<Task<std::optional<std::string>>(std::string)>;

// pages/settings/app_route_preset_editor_page.h
struct AppRoutePresetEditorArgs {
  std::optional<AppRoutePreset> preset;  // none: a new group
  std::string allowlistDestination;
  std::optional<std::string> mode;                        // "allowlist", "bypass" or none
  std::map<std::string, std::string> usedByOtherPresets;  // key -> the other group's name
  std::string newId;
  std::function<Task<std::vector<InstalledAppInfo>>(bool)> loadApps;
  AppIconLoader loadIcon;
  std::string ownPackageName;
};

// features/autofix/autofix_page.h
struct AutofixPageArgs {
  std::shared_ptr<AutofixController> controller;
  std::string locationLabel;
  std::function<void(std::string)> openAssistantWithDraft;
  std::function<void()> openConnectionCheck;
};

// features/best_location/screens/best_location_page.h
// The user's home country, whose traffic may go direct.
struct DirectCountry {
  std::string code;  // two lower-case letters
  std::string name;
  bool operator==(const DirectCountry&) const = default;

  // From a split-home reply: data.home_country (trimmed, lower-cased, two characters) and
  // data.home_country_name (trimmed; the upper-cased code when empty); nothing otherwise.
  static std::optional<DirectCountry> fromResponse(const nlohmann::json& reply);
};

// features/best_location/screens/best_location_page.h
// A country that a custom exit rule can name.
struct RuleCountry {
  std::string code;  // two upper-case letters
  std::string name;
  bool operator==(const RuleCountry&) const = default;
};

// features/best_location/screens/best_location_page.h
// What the results need besides the run: what the account owns, the home country, the countries
// offered for exit rules.
struct BestLocationSetup {
  std::set<std::string> ownedPackageIds;
  std::optional<DirectCountry> home;
  std::vector<RuleCountry> ruleCountries;
};

// features/best_location/screens/best_location_page.h
using DirectCountryLookup = Task<std::optional<DirectCountry>>;

// features/best_location/screens/best_location_page.h
struct BestLocationPageArgs {
  std::shared_ptr<BestLocationController> controller;
  Task<BestLocationSetup> setup;
  DirectCountryLookup home;  // an empty task: no lookup
  std::function<DirectCountryLookup()> reloadHome;
  std::function<Task<BestLocationSetup>()> prepareSetup;
  std::function<void(const LocationLatency& pick, bool homeDirect)> onPickNew;
  std::function<void(const LocationLatency& pick, bool homeDirect)> onUseOwned;
  std::function<void(const LocationLatency& entry, const std::vector<LocationLatency>& exits,
                     bool homeDirect, const std::vector<CustomExit>& rules,
                     const std::vector<LocationLatency>& newPicks)>
      onPair;
};

// pages/change_location/change_location_page.h
struct ChangeLocationArgs {
  ActiveServicePtr service;
  std::shared_ptr<NopayLocationSource> nopaySource;
  bool trialOffer = false;
  std::optional<PendingOrder> pendingOrder;
  std::optional<std::string> packageId;
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
  bool oneTime = false;
  bool slotOnly = false;
  bool sharedSlotOnly = false;
  bool addSharedSlot = false;
  bool shared = false;
  bool freeTab = false;
  bool proceedAtOnce = false;
  bool findBestAtOnce = false;
  bool showFreeEntry = false;
  std::string freeEntryPlacement = "hidden";
  // Shown on the free-tariff entry.
  std::optional<FreeVpnLimits> freeLimits;
  std::optional<std::string> exitCity;
  std::optional<std::string> exitCountry;
  std::optional<int> termMonths;
  bool useReferralBonus = false;
};

// pages/business/company_details.h
// The company page's arguments under kCompanyDetailsRoute: the company and the account revision
// it belongs to.
struct CompanyDetailsArgs {
  nlohmann::json company;
  int64_t revision = 0;
};

// pages/home/connection_check_opener.h
// What ConnectionCheck::liveProbes is given. The premium route and adapter probes are set only
// when the check assumes the premium protocol.
struct ConnectionCheckProbes {
  std::function<Task<TunnelStatus>()> status;
  std::function<Task<std::optional<bool>>()> routesCaptured;
  std::function<TunnelAdapterState()> tunnelAdapter;
  // Throws when the split configuration cannot be read.
  std::function<Task<bool>()> splitOthersDirect;
};

// pages/home/connection_check_opener.h
// What the page is given; it calls ConnectionCheck::run with these and closes itself before it
// calls an action.
struct ConnectionCheckPageArgs {
  ConnectionCheckProbes probes;
  bool kestrixOffered = false;
  bool usingKestrix = false;
  bool relayEnabled = false;
  // The opener's own word that the last connect failed; only read without readConnectResult.
  bool connectFailed = false;
  std::function<std::optional<ConnectResult>()> readConnectResult;
  bool vpnSelected = false;
  bool locationChangeOffered = false;
  std::string protocol;  // the member name of the protocol the check assumes
  std::string serviceId;
  std::string location;
  std::vector<std::string> expectedExitIps;
  std::function<Task<void>(ConnectionCheckAdvice)> onAdvice;
  // None: the page hides its fixer button.
  std::function<void()> openAutofix;
  // Given the report text.
  std::function<void(std::string)> openSupport;
};

// pages/settings/custom_preset_page.h
struct CustomPresetPageArgs {
  std::optional<TrafficPreset> preset;
  std::function<void()> onDelete;
};

// features/gift/gift_purchase_page.h
// The purchase page: a new gift from the catalogue, or an unpaid gift to pay again ("resume").
struct GiftPurchaseArgs {
  GiftCatalog catalog;
  std::string source;  // "gifts_page", "resume"
  GiftStoreOffers appleOffers;
  GiftStoreOffers googleOffers;
  GiftStoreOffers appleSubscriptionOffers;
  GiftStoreOffers googleSubscriptionOffers;
  bool appleSubscriptionTaken = false;
  CheckoutDecision checkout;
  std::string checkoutCountry;
  std::optional<Gift> resumeGift;
};

// features/gift/gift_ready_page.h
struct GiftReadyArgs {
  Gift gift;
  bool justPaid = false;
};

// pages/split/location_split_page.h
// Every opener passes this; a save is bounded by the configuration-apply attempt's own limit.
inline constexpr auto kLocationSplitApplyTimeout = std::chrono::seconds(65);

// pages/split/location_split_page.h
struct LocationSplitPageArgs {
  // Edited in place: the opener sees the edits, also when the page is left without saving.
  std::shared_ptr<LocationSplitConfig> config = std::make_shared<LocationSplitConfig>();
  ActiveServiceList services;  // in the order destinations are offered
  std::vector<TrafficPreset> catalogPresets;
  std::string savedEntryServiceId;  // as saved when the page opened; empty: split is off
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::function<bool()> isCurrent;  // the opener's view is still current
  // Hears what a server settings page opened from a destination answered (its raw result).
  std::function<void(const std::any&)> onServiceSettingsResult;
  std::optional<std::string> currentServiceId;  // the service whose settings opened the page
  std::chrono::milliseconds applyTimeout = kLocationSplitApplyTimeout;
};

// features/nopay/settings/nopay_best_location_page.h
// What the page opens with: the run is made by `open`, which closes it when the page goes.
struct NopayBestLocationArgs {
  std::shared_ptr<NopayEngineLocationSource> source;
  std::shared_ptr<BestLocationController> controller;
  std::shared_ptr<NopayBypassProbe> probe;
};

// features/nopay/screens/nopay_ended_page.h
// Every flow's end opens this route, at once; flows B and C end on a page of their own.
struct NopayEndedArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
  NopayEndInfo end;
  bool bc = false;     // flow B's or C's page
  bool flowC = false;  // with flow C's second stage
};

// features/nopay/flow_c/nopay_c_gate_page.h
// The flow opens the page by its route name ("Nopay Gate Page"); it pops with a NopayGateChoice.
struct NopayGateArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
};

// features/nopay/screens/nopay_picking_page.h
struct NopayPickingArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
};

// features/nopay/flow_b/nopay_quiz_page.h
// Flow B opens the page by its route with the start's session.
struct NopayQuizArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
  std::shared_ptr<NopayQuizSession> session;
};

// features/nopay/settings/nopay_server_settings_page.h
// The page's route in the program's registry; no engine given means the trial's current one.
struct NopayServerSettingsArgs {
  NopayEngine* engine = nullptr;
};

// features/nopay/flow_c/nopay_c_checks_page.h
// Flow C opens the page by its route with its two actions.
// Each action runs with the page's own context; the page starts it and awaits nothing of it.
struct NopayTestDriveArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
  std::function<Task<void>(NopayFlowContext)> keep;
  std::function<Task<void>(NopayFlowContext)> signIn;
};

// features/nopay/checkout/nopay_after_payment.h
struct NopayYoursArgs {
  NopayEngine* engine = nullptr;  // none: the trial's current engine
  NopayOrderPlan plan;
  bool switched = false;  // the own service connected
  bool direct = false;    // local direct is on
};

// features/oskel/oskel_seams.h
// The purchase page preset to one package of the catalogue.
struct OskelPurchasePreset {
  VpnPackage package;
  std::string countryId;
  std::string cityId;
  std::optional<int> termMonths;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
};

// features/oskel/oskel_seams.h
// Each screen's page is registered (by the composition) under the screen's name, and opens with
// the screen, the account the card acted for and the navigation test (the workspace, that
// account and the conversation unchanged), with what the card found for it.
struct OskelScreenArgs {
  std::string screen;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::function<bool()> isCurrent;
  ActiveServicePtr service;                   // "services": the one listed service
  std::optional<OskelPurchasePreset> preset;  // "catalog" of a package: the purchase it presets
  std::any loaded;                            // "location_split": the editor's loads
};

// features/pair_entry/entry_choice_page.h
struct PairEntryChoiceArgs {
  EntryOptions options;
  bool store = false;  // the install channel is an app store (never on this desktop)
};

// services/past_due/past_due_sheet_options.h
struct PastDuePaymentSheetOptions {
  std::string placeTitle;  // the country and the city joined by " · "
  std::optional<std::string> countryCode;
  std::string ipv4;
  int64_t subscriptionId = 0;
  std::optional<WallTime> accessUntil;
  std::string priceLine;
  int others = 0;
  bool chargeNow = false;
  std::optional<WallTime> chargeAt;
  std::function<void()> onRebind;   // none: re-binding is not offered
  std::function<void()> onPayOnce;  // none: paying once is not offered
  std::function<void()> onLater;
  std::function<void()> onClose;
};

// services/past_due/past_due_sheet_options.h
struct PastDueSheetArgs {
  PastDuePaymentSheetOptions sheet;  // its actions are the page's own
  bool canRebind = false;
  bool canPayOnce = false;
};

// pages/settings/protocol_config_files_page.h
// The service with one protocol's files (and QR images).
using ProtocolFilesLoader =
    std::function<Task<DataOrFailure<ActiveServicePtr>>(ActiveServicePtr, std::string protocol)>;

// pages/settings/protocol_config_files_page.h
struct ProtocolConfigsPageArgs {
  ActiveServicePtr service;
  ProtocolFilesLoader loader;  // default: MyAPI::getServiceConfiguration with QR images
  // default: MyAPI::getProtocolCatalog
  std::function<Task<DataOrFailure<VpnProtocolCatalog>>()> catalog;
};

// pages/settings/protocol_ports/protocol_detail_page.h
struct ProtocolDetailArgs {
  ProtocolKind kind = ProtocolKind::kestrix;
  PortPlan plan;
  std::string serviceId;
  bool kestrixExtraSupported = false;
  Task<DataOrFailure<QuelvoAWGParams>> (*loadAwg)(std::string serviceId) = nullptr;
  Task<DataOrFailure<QuelvoAWGParams>> (*saveAwg)(std::string serviceId,
                                                  QuelvoAWGParams params) = nullptr;
  // Run after a distribution change, not awaited; none: the cache drop and MyVPN's reconnect.
  Task<void> (*dropCache)(std::string serviceId) = nullptr;
  Task<bool> (*reconnect)(std::string serviceId) = nullptr;
};

// pages/settings/protocol_ports/protocol_ports_page.h
// What the page calls outside itself. Plain functions, so that a confirmation loop that outlives
// the page can hold a copy.
struct ProtocolPortsOps {
  Task<DataOrFailure<ProtocolPortsState>> (*load)(std::string serviceId) = nullptr;
  Task<DataOrFailure<ProtocolPortsState>> (*save)(std::string serviceId,
                                                  std::map<std::string, int64_t> ports) = nullptr;
  Task<DataOrFailure<QuelvoAWGParams>> (*loadAwg)(std::string serviceId) = nullptr;
  Task<DataOrFailure<QuelvoAWGParams>> (*saveAwg)(std::string serviceId,
                                                  QuelvoAWGParams params) = nullptr;
  Task<bool> (*reconnect)(std::string serviceId) = nullptr;
  Task<void> (*dropCache)(std::string serviceId) = nullptr;
  int maxPolls = 60;
  Duration pollInterval = std::chrono::seconds(3);

  // MyAPI's ports and masking calls, MyVPN::reconnectIfActive with its defaults and the cache
  // drop.
  static ProtocolPortsOps real();
};

// pages/settings/protocol_ports/protocol_ports_page.h
struct ProtocolPortsPageArgs {
  std::string serviceId;
  std::string subtitle;  // location, then " · " and the IPv4 address when there is one
  ProtocolPortsOps ops;
};

// services/purchase_entry_router.h
// How the location catalogue opens for a purchase; every option not set stays off.
struct PurchaseCatalogRequest {
  std::optional<AccountRequestScope> accountScope;
  OwnerTest isCurrent;
  bool freeTab = false;
  bool showFreeEntry = false;  // the free tab's free-ready flag
  bool shared = false;
  bool trialOffer = false;
  bool proceedAtOnce = false;
  std::optional<int> termMonths;
  std::optional<std::string> exitCountry, exitCity;
  FreeUpsellPtr upsell;
  std::optional<PendingOrder> pendingOrder;  // the unpaid order the page resumes
};

// pages/settings/awg_params_section.h
using AWGParamsReader = std::function<Task<DataOrFailure<QuelvoAWGParams>>(std::string)>;

// pages/settings/awg_params_section.h
using AWGParamsWriter =
    std::function<Task<DataOrFailure<QuelvoAWGParams>>(std::string, QuelvoAWGParams)>;

// pages/settings/awg_params_section.h
struct QuelvoAWGParamsSectionArgs {
  std::string serviceId;
  AWGParamsReader reader;  // default: ProtocolPortsApi::getQuelvoAWGParams
  AWGParamsWriter writer;  // default: ProtocolPortsApi::updateQuelvoAWGParams
  int confirmReads = 60;
  Duration confirmPause = std::chrono::seconds(3);
  // Reconnects the service's tunnel if it is up; default: MyVPN::reconnectIfActive.
  std::function<Task<bool>(std::string)> reconnect;
};

// pages/recurring_subscription_page/recurring_subscription_page.h
struct RecurringSubscriptionPageArgs {
  std::optional<AccountRequestScope> accountScope;  // captured when the page starts when absent
  std::function<std::optional<bool>()> isCurrent;   // none, or an answer of none: still current
  std::optional<std::string> serviceId;             // only the subscriptions of this service
  bool openedFromRenewal = false;
};

// pages/settings/server_settings_page.h
struct ServerSettingsPageArgs {
  ActiveServicePtr service;
  std::optional<AccountRequestScope> accountScope;  // none: captured when the page starts
  OwnerTest isCurrent;                              // the opener's ownership; none: current
  bool openRedeployOnStart = false;                 // the sharing page's recreate action
  bool openChangeIpOnStart = false;
  int redeployPollLimit = 120;
  std::chrono::milliseconds redeployPollInterval = std::chrono::seconds(3);
};

// pages/service_history_page/service_history_page.h
struct ServiceHistoryPageArgs {
  std::optional<AccountRequestScope> accountScope;  // none: the scope current when it starts
  std::function<bool()> isCurrent;                  // the opener's test; none counts as true
};

// services/service_renewal_action.h
// What the renewal page is opened with.
struct ServiceRenewalPageArgs {
  std::string serviceId;
  std::optional<AccountRequestScope> accountScope;  // captured when the page opens when absent
  std::function<std::optional<bool>()> isCurrent;   // none, or an answer of none: still current
  std::optional<std::string> title, body;           // a reminder's texts (the sheet shows them)
  std::optional<WallTime> at;                       // the reminder's moment (sheet only)
  bool fullPage = true;
  bool initialSubscribe = false;
  bool forcePay = false;
  bool useReferralBalance = false;
  std::optional<int> preferredTermMonths;  // 12 preselects the first twelve-month term
};

// pages/settings/share_speed_limit_page.h
struct ShareSpeedLimitPageArgs {
  OutgoingShare share;
  std::optional<std::string> serviceId;  // the owner's service the caps apply to
  std::string vpnName;
  // Opens the owner's service for a reinstall from the given context; none when it cannot be
  // managed.
  std::function<void(BuildContext&)> recreate;
};

// pages/settings/server_settings_panels.h
// What the page to share one VPN opens with.
struct ShareVpnPageArgs {
  ActiveServicePtr service;
};

// pages/settings/sharing_page.h
// What the sharing page opens with: the incoming tab first, and the service it was opened for.
// The registry's entry (the hub's row) opens it with the defaults.
struct SharingPageArgs {
  bool incoming = false;
  ActiveServicePtr service;
};

// pages/purchase/subscription_page.h
// One leg of the route the purchase page shows: labels and the lower-case country code.
struct RouteLeg {
  std::string city;
  std::string country;
  std::string flag;
  bool operator==(const RouteLeg&) const = default;
};

// pages/purchase/subscription_page.h
struct SubscriptionPageInputs {
  std::optional<AccountRequestScope> accountScope;
  std::function<bool()> isCurrent;
  VpnPackage package;
  // Called with the alternative the page offers for a location closed from Russia.
  std::function<void(RuClosedAlternative)> onRuClosedAlternative;
  std::string countryId;
  std::string cityId;
  std::optional<int> termMonths;
  bool trialOffer = false;
  std::optional<int64_t> initialUpgradeFromQuantity;
  std::optional<int> quantity;  // only 2 or more
  std::vector<OrderLocation> locations;
  std::optional<std::vector<VpnCountry>> countries;
  std::optional<PendingOrder> pendingOrder;
  bool routeUnchanged = false;
  std::optional<PendingOrderSummary> pendingSummary;
  bool useReferralBonus = false;
  std::string selectedLocationLabel;
  std::vector<RouteLeg> selectedRoute;
  bool initialHomeDirect = false;
  std::function<Task<bool>(bool homeDirect)> onHomeDirectCommit;
  bool initialSharedTab = false;
  bool initialFreeTab = false;
  bool showFreeEntry = false;
  // The exit a paired domestic entry is bought for (the order's "entry_for_exit").
  std::optional<int64_t> entryForExit;
  // A code the page opens with, applied at once.
  std::optional<std::string> promoCode;
  // Given when the trial sells the route it tested; none for every other purchase.
  std::shared_ptr<NopayCheckoutContext> nopayCheckout;
};

// pages/tv/tv_protocol_page.h
struct TvProtocolPageArgs {
  std::vector<VPNProtocolType> protocols;  // non-empty, in display order
  VPNProtocolType current = VPNProtocolType::quelvo;
  bool automatic = false;
  bool tunnelUp = false;
  std::function<Widget(VPNProtocolType)> labelBuilder;  // none: the display label
};

}  // namespace quelvo
