/*
 * Sorts devices into stable percentage buckets by hashing a text, supplies the device hash, and
 * stores the time of a targeted request in the preferences.
 */
#include "services/telemetry/telemetry_sampling.h"

#include "foundation/sha256.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

uint32_t TelemetrySampling::fnv1a32(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// The fixed suffix ties the bucket to this one feature, so the same text could land elsewhere
// under another suffix.
int TelemetrySampling::bucket(std::string_view text) {
  return static_cast<int>(fnv1a32(std::string(text) + ":auto_speed_test") % 100u);
}

// Buckets run from 0 to 99: 0 includes nobody, 100 everybody, and raising the percentage only adds
// devices.
bool TelemetrySampling::includes(std::string_view text, int percentage) {
  return percentage > 0 && bucket(text) < percentage;
}

std::string TelemetrySampling::deviceHashOf(std::string_view id) { return sha256Hex(id); }

Task<std::string> TelemetrySampling::deviceHash() {
  auto reading = TrialOfferAnalytics::deviceId();
  const std::string id = co_await reading;
  co_return deviceHashOf(id);
}

Task<void> TelemetrySampling::noteTargetedRequest(WallTime at) {
  Prefs* prefs = co_await Prefs::instance();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
  auto writing = prefs->setInt("quality.measure.targeted_at", ms.count());
  co_await writing;
}

}  // namespace quelvo
