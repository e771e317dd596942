#pragma once
// Every route's name, in one place: whoever opens a page names it from here and needs no other
// page's header. Grouped by the header of the page that answers it. The first group: the pages
// that pending links open, the free tariff's page and the inbox.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/support_category.h"

namespace quelvo {

inline constexpr const char* kGiftRedeemRoute = "Gift Redeem Page";
inline constexpr const char* kBusinessInvitationRoute = "Business invitation";
inline constexpr const char* kDeviceLinkRoute = "Device Link Page";
inline constexpr const char* kExternalServerImportRoute = "External Server Import Page";
inline constexpr const char* kAcceptShareRoute = "Accept Share Page";
// What the pages of the business invitation, the device link and the server import open with:
// the link's token, code or payload.
struct LinkPageArgs {
  std::string value;
};
inline constexpr const char* kFreeVpnRoute = "FREE VPN";
// The free page's arguments: where it was opened from.
struct FreeVpnPageArgs {
  std::string placement;
};
// The inbox: home's bell and the tray's inbox item open it.
inline constexpr const char* kAnnouncementsPageRoute = "Announcements Page";

// features/best_location/screens/best_location_page.h
inline constexpr const char* kBestLocationPageRoute = "Best Location Page";

// features/gift/: the ready, purchase and redeem pages
inline constexpr const char* kGiftReadyPageRoute = "Gift Ready Page";
inline constexpr const char* kGiftPurchasePageRoute = "Gift Purchase Page";
struct GiftRedeemArgs {
  std::string code;
};

// features/nopay/checkout/nopay_after_payment.h
// The route of the page that says the tested route is now the user's.
inline constexpr const char* kNopayYoursPageRoute = "Nopay Yours Page";

// features/nopay/flow_b/nopay_quiz_page.h
// The route name flow B pushes the page under.
inline constexpr const char* kNopayQuizPageRoute = "Nopay Quiz Page";

// features/nopay/flow_c/nopay_c_checks_page.h
// The route name flow C pushes the page under.
inline constexpr const char* kNopayTestDrivePageRoute = "Nopay Test Drive Page";

// features/nopay/flow_c/nopay_c_gate_page.h
// The route name flow C pushes the page under.
inline constexpr const char* kNopayGateRoute = "Nopay Gate Page";

// features/nopay/screens/nopay_ended_page.h, features/nopay/flow_bc/nopay_bc_ended_page.h
// Every flow's end: one route, whose `NopayEndedArgs::bc` builds flow B's or C's page instead of
// flow A's.
inline constexpr const char* kNopayEndedRoute = "Nopay Ended Page";

// features/nopay/screens/nopay_flow.h
inline constexpr const char* kNopayPickingRoute = "Nopay Picking Page";

// features/nopay/settings/nopay_best_location_page.h
inline constexpr const char* kNopayBestLocationRoute = "Nopay Best Location Page";

// features/nopay/settings/nopay_server_settings_page.h
inline constexpr const char* kNopayServerSettingsRoute = "Nopay Server Settings Page";

// features/nopay/settings/screens/nopay_engine_location_source.h
inline constexpr const char* kNopayChangeLocationRoute = "Nopay Change Location Page";

// features/oskel/oskel_seams.h
// The panel's sign-in button opens the sign-in page under this route.
inline constexpr const char* kOskelLoginRoute = "login";

// features/pair_entry/entry_choice_page.h
inline const char* const kPairEntryChoiceRoute = "Pair Entry Choice Page";

// pages/delete_account_page.h
inline constexpr const char* kDeleteAccountRoute = "Delete Account";
// The login page as this page opens it for signing in again.
inline constexpr const char* kDeleteAccountLoginRoute = "Login";

// pages/devices_page.h
inline constexpr const char* kDevicesPageRoute = "Devices Page";

// pages/email_change_page.h
inline constexpr const char* kEmailChangePageRoute = "Email Change Page";

// pages/login_page.h
inline constexpr const char* kLoginPageRoute = "Login Page";
inline constexpr const char* kLoginApprovalWaitRoute = "Login Approval Wait";
inline constexpr const char* kLoginQrRoute = "Login via QR Code";
// The sign-in the login page starts by itself; only google starts anything on this platform.
enum class LoginAutoStart { apple, google };

// The login page's arguments under kLoginPageRoute: an e-mail to fill in, a sign-in to start.
struct LoginPageArgs {
  std::optional<std::string> initialEmail;
  std::optional<LoginAutoStart> autoStart;
};

// pages/reset_password_page.h
inline constexpr const char* kResetPasswordRoute = "Reset Password";
inline constexpr const char* kPasswordResetSuccessRoute = "Password reset success";

// pages/signup_page.h
inline constexpr const char* kSignUpRoute = "Sign Up";
inline constexpr const char* kSignUpPageRoute = "Sign Up Page";
// The sign-up page's arguments under kSignUpPageRoute.
struct SignupPageArgs {
  std::optional<std::string> initialEmail;
  bool standalone = true;
};

// pages/business/business_page.h
inline constexpr const char* kBusinessPageRoute = "Business Page";
// The settings hub's accounts entry opens the same page on a plain route without a name.
inline constexpr const char* kUnnamedBusinessPageRoute = "";
struct BusinessPageArgs {
  // Run just before the signed-in account changes.
  std::function<void()> onAccountChanging;
};

// pages/business/company_details.h
inline constexpr const char* kCompanyDetailsRoute = "Company Details";

// pages/change_location/change_location_page.h
inline constexpr const char* kChangeLocationPageRoute = "Change Location Page";
// The catalogue as the page that adds a new server (home, the free page, a subscription).
inline constexpr const char* kAddNewServerPageRoute = "Add New Server Page";

// features/autofix/autofix_page.h
inline constexpr const char* kAutofixPageRoute = "Autofix Page";

// pages/home/connection_check_opener.h
inline constexpr const char* kConnectionCheckRoute = "Connection Check";

// pages/home/view/trial_welcome.h
inline constexpr const char* kOneTimePurchaseRoute = "One-time purchase location";

// pages/payment_history/oskel_transactions_page.h
inline constexpr const char* kPaymentHistoryRoute = "Payment History";

// pages/purchase/subscription_page.h
inline constexpr const char* kSubscriptionPageRoute = "Subscription Page";

// pages/recurring_subscription_page/recurring_subscription_page.h
// A cancellation's help and connection check: the support and check pages under routes of their
// own.
inline constexpr const char* kRetentionSupportRoute = "Retention Support";
inline constexpr const char* kRetentionConnectionCheckRoute = "Retention Connection Check";

// pages/settings/app_route_preset_editor_page.h
inline const char* const kAppRoutePresetEditorRoute = "App Route Preset Editor Page";

// pages/settings/awg_params_page.h
inline const char* const kQuelvoAWGParamsPageRoute = "Quelvo AWG parameters";

// pages/settings/blocked_sites_page.h
inline const char* const kBlockedSitesPageRoute = "Blocked Sites Page";
// The page's route opens with the edit-rules action of the split editor it was opened from.
struct BlockedSitesPageArgs {
  std::function<void()> onEditRules;
};

// pages/settings/custom_preset_page.h
inline const char* const kCustomPresetPageRoute = "Custom Preset Page";

// pages/settings/protocol_config_files_page.h
inline const char* const kProtocolConfigFilesRoute = "Protocol configuration files";

// pages/settings/server_delete.h
inline constexpr const char* kUpgradeSharedToPersonalRoute = "Upgrade SHARED to PERSONAL Page";

// pages/settings/server_settings_page.h
inline const char* const kServerSettingsPageRoute = "Server Settings Page";

// pages/settings/server_settings_panels.h
inline constexpr const char* kShareVpnPageRoute = "Share VPN Page";
inline constexpr const char* kBuyMoreVpnRoute = "Buy more VPN (share load)";

// pages/settings/settings_seams.h
// Route names of the pages the hub opens.
inline constexpr const char* kSettingsPageRoute = "Settings Page";
inline constexpr const char* kSubscriptionsPageRoute = "Subscriptions Page";
inline constexpr const char* kServiceHistoryPageRoute = "Service History Page";
inline constexpr const char* kSharingPageRoute = "Sharing Page";
inline constexpr const char* kExternalServerPageRoute = "External Server Page";
inline constexpr const char* kReferralPageRoute = "Referral Page";
inline constexpr const char* kGiftsPageRoute = "Gifts Page";
inline constexpr const char* kNotificationsPageRoute = "Notifications Page";
inline constexpr const char* kChangeLanguagePageRoute = "Change Language Page";
inline constexpr const char* kTraySettingsRoute = "Tray Settings";
inline constexpr const char* kKillSwitchPageRoute = "Kill Switch Page";
inline constexpr const char* kHappConnectPageRoute = "Happ Connect Page";
inline constexpr const char* kTvConsolesPageRoute = "TV Consoles Page";
inline constexpr const char* kAboutPageRoute = "About Page";
// What the e-mail change page opens with: where it was opened from.
struct EmailChangePageArgs {
  std::string source;
};

// pages/settings/share_speed_limit_page.h
inline constexpr const char* kShareSpeedLimitPageRoute = "Share Speed Limit Page";

// pages/settings/sharing_page.h
inline constexpr const char* kShareSubscriptionPageRoute = "Share Subscription Page";

// pages/settings/split_tunneling_page.h
inline const char* const kSplitTunnelingRoute = "split_tunneling";

// pages/settings/protocol_ports/protocol_detail_page.h
inline const char* const kProtocolDetailRoute = "Protocol detail";

// pages/settings/protocol_ports/protocol_ports_page.h
inline const char* const kProtocolPortsRoute = "Protocols and ports";

// pages/split/location_split_page.h
inline const char* const kLocationSplitPageRoute = "Location Split Page";

// pages/tv/tv_protocol_page.h
inline constexpr const char* kTvProtocolPageRoute = "TV Protocol Page";

// services/change_ip_link_action.h
// The dialog that asks which service, opened by route; it answers the picked row's index.
inline constexpr const char* kChangeIpPickDialogRoute = "change-ip-pick-dialog";
struct ChangeIpPickArgs {
  std::vector<std::string> labels;
};

// services/purchase_entry_router.h
// The routes the location catalogue opens under for a purchase, each with a
// `PurchaseCatalogRequest`.
inline constexpr const char* kPendingOrderFormRoute = "Pending order form";
inline constexpr const char* kPendingOrderCheckoutRoute = "Pending order checkout";
inline constexpr const char* kPendingOrderTrialRoute = "Pending order trial";
inline constexpr const char* kPurchaseTrialRoute = "Trial location";
inline constexpr const char* kPurchaseOrderRoute = "Purchase entry order";
inline constexpr const char* kPurchaseSharedRoute = "Purchase entry shared";
inline constexpr const char* kPurchaseFreeRoute = "Purchase entry free";

// services/service_renewal_action.h
inline constexpr const char* kServiceRenewalPageRoute = "Service Renewal Page";

// services/past_due/past_due_sheet_options.h
inline constexpr const char* kPastDueSheetRoute = "pastdue-sheet";

// The support page, and what it opens with.
inline constexpr const char* kSupportPageRoute = "Support Page";
struct SupportPageArgs {
  std::string source;  // the source's wire value
  std::string prefilledText;
  SupportCategory category = SupportCategory::connection;
};

// The assistant's screen cards: a screen whose name is also a word of the app's own opens under a
// route that says it is the assistant's; the others open under the screen's name.
inline constexpr const char* kOskelAccountRoute = "Oskel Account";
inline constexpr const char* kOskelServicesRoute = "Oskel Services";
inline constexpr const char* kOskelCatalogRoute = "Oskel Catalog";
inline constexpr const char* kOskelSupportRoute = "Oskel Support";
inline constexpr const char* kOskelLanguageRoute = "Oskel Language";
inline constexpr const char* kOskelTransactionsRoute = "Oskel Transactions";
inline std::string oskelScreenRoute(std::string_view screen) {
  if (screen == "account") return kOskelAccountRoute;
  if (screen == "services") return kOskelServicesRoute;
  if (screen == "catalog") return kOskelCatalogRoute;
  if (screen == "support") return kOskelSupportRoute;
  if (screen == "language") return kOskelLanguageRoute;
  if (screen == "transactions") return kOskelTransactionsRoute;
  return std::string(screen);
}

// The arguments of pages that open with plain values.
// pages/accept_share_page.h
struct AcceptSharePageArgs {
  std::string token;
};

// pages/happ/happ_connect_page.h
// The page's arguments under its route: the service it connects, or the selected one.
struct HappConnectPageArgs {
  std::optional<std::string> serviceId;
};

// pages/login_approval_wait_page.h
// The wait page's arguments under kLoginApprovalWaitRoute.
struct LoginApprovalWaitArgs {
  std::string email;
};

// pages/settings_page.h
// The hub's arguments under kSettingsPageRoute: what to do once signed out there.
struct SettingsPageArgs {
  std::function<void()> onLoggedOut;
};

}  // namespace quelvo
