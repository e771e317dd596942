#pragma once
// The texts of the settings hub that are computed from state: language, version, diagnostic mode
// and subscriptions badges.
#include <optional>
#include <string>

#include "models/active_service.h"

namespace quelvo {

// The native name of the interface language among the app's languages (deprecated codes read
// canonically: "in" is Bahasa Indonesia); any other language as its code in upper case.
std::string settingsLanguageLabel(const std::string& localeName);
// "about_app_subtitle_version" with the version label of the client version, else
// "about_app_subtitle".
std::string settingsAboutSubtitle(const std::string& version);
// "v" and the version before its build number; empty (no badge) without one.
std::string settingsAboutVersionBadge(const std::string& version);
// "KESTRIX 1", "KESTRIX 2" or "Auto", shown as they stand.
std::string settingsKestrixModeLabel(const std::string& mode);
// The number of services remembered for the account, or the plain subscriptions badge.
std::string settingsSubscriptionsBadge(const std::optional<ActiveServiceList>& services);

}  // namespace quelvo
