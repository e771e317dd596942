/*
 * Holds one controller, its probe and the token they were started for, so that a finished run can
 * be shown again.
 */
#include "pages/change_location/best_location_run.h"

#include "features/best_location/https_download_probe.h"

namespace quelvo {

bool BestLocationRun::finishedFor(const std::shared_ptr<int>& token) const {
  // Tokens are compared by address, not by the number in them, and a null token never matches.
  return best_ && best_->phase == BestLocationPhase::done && token_ && token_ == token;
}

std::optional<LocationLatency> BestLocationRun::kept() const {
  if (!best_ || best_->phase != BestLocationPhase::done) return std::nullopt;
  // Takes the first ranked entry that has a time, so the result relies on the order of ranked.
  for (const auto& entry : best_->outcome().ranked)
    if (entry.rtt) return entry;
  return std::nullopt;
}

std::shared_ptr<BestLocationController> BestLocationRun::start(
    bool keep, std::shared_ptr<int> token, const std::vector<VpnCountry>& countries,
    const AccountRequestScope& scope, std::optional<std::string> clientCountryId,
    std::function<bool()> current) {
  if (!keep) drop();
  token_ = std::move(token);
  if (!probe_) probe_ = std::make_shared<HttpsLocationProbe>();
  if (!best_) {
    auto download = std::make_shared<HttpsDownloadProbe>(
        HttpsDownloadProbeOptions{.accountScope = scope, .isCurrent = current});
    best_ = std::make_shared<BestLocationController>(
        countries, download, probe_,
        BestLocationControllerOptions{
            .accountScope = scope, .clientCountryId = clientCountryId, .isCurrent = current});
  }
  // With a kept controller, the countries, scope and current passed in go unused.
  return best_;
}

void BestLocationRun::drop() {
  // The controller measures through the probe, so it is disposed before the probe is closed.
  if (best_) best_->dispose();
  if (probe_) probe_->close();
  best_.reset();
  probe_.reset();
  token_.reset();
}

}  // namespace quelvo
