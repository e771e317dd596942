#pragma once
// The hooks through which store and advertising attribution would be reported. On this desktop
// nothing is captured or sent; a sign-up still carries an attribution stored before.
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kInstallAttributionPreference = "install_attribution_v1";
inline constexpr const char* kInstallAttributionReportedPreference =
    "install_attribution_reported_v1";

class InstallAttribution {
 public:
  static Task<void> start();
  // Single flight: joins the attach in progress.
  static Task<void> attachIfSignedIn();
  static Task<void> captureOnce();
  // The stored attribution for a sign-up body (with "app_instance_id" when one is known).
  static Task<std::optional<nlohmann::json>> signupPayload();
};

class AppleAdsAttribution {
 public:
  static Task<void> reportIfSignedIn();
};

}  // namespace quelvo
