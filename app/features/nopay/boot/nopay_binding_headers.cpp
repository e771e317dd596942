#include "features/nopay/boot/nopay_binding_headers.h"

#include "foundation/scheduler.h"

namespace quelvo {

NopayBindingHeaders::NopayBindingHeaders(NopayTrialStore& store, NopayOfferCache& cache,
                                         NopayInstallKey& installKey, int64_t maxAgeMs)
    : store_(store), cache_(cache), installKey_(installKey), maxAgeMs_(maxAgeMs) {}

Task<std::map<std::string, std::string>> NopayBindingHeaders::forAuth() {
  if (!store_.loaded()) {
    Task<std::optional<NopayStoredTrial>> loading = store_.load();
    co_await loading;
  }
  std::optional<NopayTrialCredentials> binding;
  if (const auto& trial = store_.cached()) {
    const int64_t nowMs = nopayEpochMs(scheduler().wallNow());
    if (!trial->savedAtMs || nowMs - *trial->savedAtMs <= maxAgeMs_) {
      binding = trial->credentials();
    }
  }
  Task<bool> asking = cache_.lastOfferEligible();
  const bool eligible = co_await asking;
  Task<std::optional<std::string>> askingArm = cache_.lastOfferArm();
  const auto arm = co_await askingArm;
  std::map<std::string, std::string> out;
  if (!binding && !eligible && !arm) co_return out;
  Task<NopayDeviceIdentity> identifying = installKey_.identity();
  const NopayDeviceIdentity id = co_await identifying;
  if (binding) out["X-Nopay-Trial"] = binding->headerValue();
  out["X-Device-ID"] = id.deviceId;
  out["X-Nopay-Device-Key"] = id.deviceKey;
  co_return out;
}

}  // namespace quelvo
