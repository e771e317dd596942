/*
 * Measures one exit's latency over the bypass channel while that has a path, and through the
 * tunnel once an answer shows there is none. The probe object is a thin shell around a shared
 * Core, and each measurement is a coroutine with its own reference to that Core, so it can finish
 * after the object is gone. Runs of one probe share the Core's flags: the first that finds no path
 * moves later ones to the tunnel as well.
 */
#include "features/nopay/settings/nopay_bypass_probe.h"

#include <algorithm>
#include <utility>

#include "features/best_location/https_location_probe.h"
#include "foundation/log.h"
#include "foundation/saturating.h"

namespace quelvo {

namespace {

constexpr Logger kNopayBypassLog("nopay");

// A sample only when both the status and the time are whole numbers above 0.
std::optional<int64_t> npBypassSampleOf(const std::vector<NopayJson>& results,
                                        const std::string& url) {
  // The first entry for the URL decides: if it is incomplete or failed, a later one for the same
  // URL is not looked at.
  for (const auto& r : results) {
    if (!r.is_object()) continue;
    auto u = r.find("url");
    if (u == r.end() || !u->is_string() || u->get<std::string>() != url) continue;
    auto status = r.find("status");
    auto ms = r.find("ms");
    if (status == r.end() || ms == r.end()) return std::nullopt;
    if (!status->is_number_integer() || !ms->is_number_integer()) return std::nullopt;
    if (status->get<int64_t>() <= 0 || ms->get<int64_t>() <= 0) return std::nullopt;
    return ms->get<int64_t>();
  }
  return std::nullopt;
}

}  // namespace

struct NopayBypassProbe::Core {
  int samples = kNopayPickerSamples;
  std::chrono::milliseconds timeout = kNopayBypassTimeout;
  NopayBypassChannel channel;
  NopayTunnelProbeFactory makeTunnel;
  std::shared_ptr<LocationProbe> tunnel;
  bool bypass = true;
  bool closed = false;

  // Made on first need and reused. A factory that returns null leaves the field empty, so the next
  // call asks it again.
  std::shared_ptr<LocationProbe> tunnelProbe() {
    if (!tunnel) {
      tunnel = makeTunnel ? makeTunnel() : std::make_shared<HttpsLocationProbe>();
      // A probe closed meanwhile closes the one it makes late.
      if (closed && tunnel) tunnel->close();
    }
    return tunnel;
  }
};

namespace {

// Core and package come by value to live in the coroutine frame; measure() has the package only by
// reference, which may be gone when a suspended run goes on.
Task<std::optional<ProbeDuration>> npBypassMeasureThrough(
    std::shared_ptr<NopayBypassProbe::Core> core, VpnPackage package) {
  const auto target = HttpsLocationProbe::targetFor(package);
  if (!target || core->closed) co_return std::nullopt;
  if (core->bypass) {
    std::optional<int64_t> best;
    bool noPath = false;
    // Keeps the fastest sample: 80 ms then 65 ms gives 65, and a failed one beside 80 gives 80.
    for (int i = 0; i < core->samples; ++i) {
      std::optional<std::vector<NopayJson>> answer;
      try {
        auto asking = core->channel(std::vector<std::string>{*target}, core->timeout);
        answer = co_await asking;
      } catch (const std::exception&) {
        answer.reset();  // a channel that fails has no path either
      }
      // No path drops earlier samples too, so 40 ms followed by no answer is measured afresh
      // through the tunnel.
      if (!answer) {
        noPath = true;
        break;
      }
      if (auto ms = npBypassSampleOf(*answer, *target)) best = best ? std::min(*best, *ms) : *ms;
    }
    // With a path but no usable sample the result is none; the tunnel is not tried and bypass
    // stays on.
    if (!noPath) {
      if (!best) co_return std::nullopt;
      co_return saturatingDuration<ProbeDuration>(std::chrono::milliseconds(*best));
    }
    core->bypass = false;
    kNopayBypassLog.debug("best location: no bypass path, measuring through the tunnel");
  }
  // Checked again because close() may have run while the channel was awaited.
  if (core->closed) co_return std::nullopt;
  auto tunnel = core->tunnelProbe();
  if (!tunnel) co_return std::nullopt;
  try {
    auto measuring = tunnel->measure(package);
    co_return co_await measuring;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

NopayBypassProbe::NopayBypassProbe(int samples, std::chrono::milliseconds timeout,
                                   NopayBypassChannel channel, NopayTunnelProbeFactory tunnelProbe)
    : core_(std::make_shared<Core>()) {
  // With 0 samples the loop would be skipped and every exit reported as none without asking the
  // channel.
  core_->samples = std::max(1, samples);
  core_->timeout = timeout;
  core_->channel = channel ? std::move(channel) : NopayBypassChannel(&NopayBypassProbe::_channel);
  core_->makeTunnel = std::move(tunnelProbe);
}

NopayBypassProbe::~NopayBypassProbe() = default;

Task<std::optional<ProbeDuration>> NopayBypassProbe::measure(const VpnPackage& package) {
  return npBypassMeasureThrough(core_, package);
}

void NopayBypassProbe::close() {
  core_->closed = true;
  if (core_->tunnel) core_->tunnel->close();
}

bool NopayBypassProbe::isBypass() const { return core_->bypass; }
int NopayBypassProbe::samples() const { return core_->samples; }
std::chrono::milliseconds NopayBypassProbe::timeout() const { return core_->timeout; }
std::shared_ptr<LocationProbe> NopayBypassProbe::tunnelProbe() const { return core_->tunnel; }

Task<std::optional<std::vector<NopayJson>>> NopayBypassProbe::_channel(std::vector<std::string>,
                                                                       std::chrono::milliseconds) {
  return readyTask(std::optional<std::vector<NopayJson>>());
}

}  // namespace quelvo
