#pragma once
// The free tariff's event names, placements and offer targets, so every recording site uses one
// spelling.
namespace quelvo::free_events {

// ---- events ----
inline constexpr const char* kPageView = "free_page_view";
inline constexpr const char* kPreOfferShown = "free_pre_offer_shown";
inline constexpr const char* kTakeoverClick = "free_takeover_click";
inline constexpr const char* kConnectAttempt = "free_connect_attempt";
inline constexpr const char* kConfigSaved = "free_config_saved";
inline constexpr const char* kConnectFailed = "free_connect_failed";
inline constexpr const char* kUpsellClick = "free_upsell_click";
inline constexpr const char* kReleased = "free_released";
inline constexpr const char* kDeleted = "free_deleted";
inline constexpr const char* kCommunityClick = "free_community_click";
inline constexpr const char* kSpeedCapUpsellShown = "free_speed_cap_upsell_shown";

// ---- placements: the free page's entries ----
inline constexpr const char* kPlacementFreePage = "free_page";
inline constexpr const char* kPlacementDeeplink = "deeplink";
inline constexpr const char* kPlacementLocationPicker = "location_picker";
inline constexpr const char* kPlacementPurchaseEntry = "purchase_entry";
inline constexpr const char* kPlacementServerSettings = "server_settings";
// ---- placements: fixed surfaces ----
inline constexpr const char* kPlacementHome = "home";
inline constexpr const char* kPlacementHomeCard = "home_card";
inline constexpr const char* kPlacementHomeUsage = "home_usage";
inline constexpr const char* kPlacementHomeFirstHour = "home_first_hour";
inline constexpr const char* kPlacementHomeEnded = "home_ended";
inline constexpr const char* kPlacementHomeSpeedCap = "home_speed_cap";
inline constexpr const char* kPlacementHomeStrip = "home_strip";
inline constexpr const char* kPlacementHomeError = "home_error";
inline constexpr const char* kPlacementCheckout = "checkout";

// ---- targets of "free_upsell_click" ----
inline constexpr const char* kTargetPersonal = "personal";
inline constexpr const char* kTargetShared = "shared";
inline constexpr const char* kTargetTrial = "trial";
inline constexpr const char* kTargetCompare = "compare";
inline constexpr const char* kTargetPersonalPromo = "personal_promo";
inline constexpr const char* kTargetErrorShared = "error_shared";
inline constexpr const char* kTargetErrorCompare = "error_compare";
inline constexpr const char* kTargetFirstHourPersonal = "first_hour_personal";
inline constexpr const char* kTargetFirstHourShared = "first_hour_shared";
inline constexpr const char* kTargetNoSeatsShared = "no_seats_shared";
inline constexpr const char* kTargetNotifDialogPersonal = "notif_dialog_personal";
inline constexpr const char* kTargetNotifDialogShared = "notif_dialog_shared";
inline constexpr const char* kTargetPeriodPersonal = "period_personal";
inline constexpr const char* kTargetPeriodShared = "period_shared";
inline constexpr const char* kTargetPreOfferPersonal = "pre_offer_personal";
inline constexpr const char* kTargetPreOfferShared = "pre_offer_shared";
inline constexpr const char* kTargetUnavailable = "unavailable";
inline constexpr const char* kTargetUnavailableShared = "unavailable_shared";
inline constexpr const char* kTargetUsagePersonal = "usage_personal";
inline constexpr const char* kTargetUsageShared = "usage_shared";
// Added to a free page target when the personal offer it opens is the store trial.
inline constexpr const char* kTrialTargetSuffix = "_trial";
// ---- targets of "free_community_click" ----
inline constexpr const char* kTargetInvite = "invite";
inline constexpr const char* kTargetTelegram = "telegram";

}  // namespace quelvo::free_events
