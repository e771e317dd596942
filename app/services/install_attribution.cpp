/*
 * Builds the attribution data sent along with a sign-up from what the preferences hold; the
 * capture and attach steps complete without doing anything here. signupPayload reads the stored
 * JSON, adds the app instance id if there is one, and yields nothing when no usable data exists.
 */
#include "services/install_attribution.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/single_flight.h"
#include "services/ga4_app_instance.h"
#include "services/prefs/prefs.h"

namespace quelvo {

Task<void> InstallAttribution::start() {
  co_await captureOnce();
  co_await attachIfSignedIn();
}

Task<void> InstallAttribution::attachIfSignedIn() {
  // Nothing to attach on this desktop; callers still join one attach at a time.
  static SingleFlightOp<void> attaching;
  return attaching.run([]() -> Task<void> { co_return; });
}

Task<void> InstallAttribution::captureOnce() { co_return; }

Task<std::optional<nlohmann::json>> InstallAttribution::signupPayload() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    // Once the reported flag is set, the stored data is not handed out again.
    if (prefs->getBool(kInstallAttributionReportedPreference).value_or(false))
      co_return std::nullopt;
    auto text = prefs->getString(kInstallAttributionPreference);
    if (!text) co_return std::nullopt;
    auto payload = parseJsonBounded(*text);
    // Only an object can take the named field added below.
    if (!payload.is_object()) co_return std::nullopt;
    auto id = co_await Ga4AppInstance::peekInstanceId();
    if (id && !id->empty()) payload["app_instance_id"] = *id;
    co_return payload;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Task<void> AppleAdsAttribution::reportIfSignedIn() { co_return; }

}  // namespace quelvo
