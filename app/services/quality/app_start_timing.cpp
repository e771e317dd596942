/*
 * Collects the time marks of one cold start in a process-wide record and sends them as one
 * telemetry event. begin() sets the zero point, and until it has run the other marks do nothing.
 * afterRunApp(), observeApi() and markHomeReady() then store milliseconds since that point, each
 * mark keeping its first value. Home ready or the deadline timer, whichever comes first, starts
 * send(), and the sent flag turns away the later one.
 */
#include "services/quality/app_start_timing.h"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "platform/network_interfaces.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/tv_device.h"

namespace quelvo {
namespace {
struct Timing {
  std::optional<MonoTime> startedAt;
  std::optional<int64_t> startup, firstFrame, homeReady, apiWait;
  int apiRetries = 0;
  bool sent = false;
  std::optional<bool> enabledOverride;
  ScopedTimer deadline;
  std::function<Task<bool>()> hasIpv6;
};
Timing& st() {
  static Timing t;
  return t;
}

bool running() { return st().startedAt.has_value(); }

// Dereferences startedAt, so callers check running() first.
int64_t elapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - *st().startedAt)
      .count();
}

// A stage that was not reached is sent as JSON null, which keeps it apart from a real 0 ms.
nlohmann::ordered_json mark(const std::optional<int64_t>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}
}  // namespace

bool AppStartTiming::enabled() {
  if (st().enabledOverride) return *st().enabledOverride;
  return appStartTimingSwitch.on();
}

bool AppStartTiming::sent() { return st().sent; }

void AppStartTiming::begin() {
  auto& s = st();
  if (s.startedAt || s.sent) return;
  s.startedAt = scheduler().now();
}

void AppStartTiming::afterRunApp(const FrameScheduler& afterFrame) {
  auto& s = st();
  if (!running()) return;
  if (!s.startup) s.startup = elapsedMs();
  if (afterFrame)
    afterFrame([] {
      // The frame may be drawn after a reset, so the state is read afresh here instead of being
      // captured.
      if (running() && !st().firstFrame) st().firstFrame = elapsedMs();
    });
  if (enabled() && !s.deadline.active()) {
    // The deadline counts from begin(), not from this call: 3 s after begin() the timer gets 57 s,
    // and past 60 s it gets zero instead of a negative delay.
    const auto rest = std::chrono::duration_cast<Duration>(kStartTimingDeadline) -
                      std::chrono::duration_cast<Duration>(scheduler().now() - *s.startedAt);
    s.deadline = ScopedTimer(
        scheduler().after(std::max(rest, Duration(0)), [] { spawn(send(), "start timing"); }));
  }
}

// The first success fixes apiWait and ends the counting: two failures and then a success at 900 ms
// give api_retries 2 and api_wait_ms 900.
void AppStartTiming::observeApi(bool ok) {
  auto& s = st();
  if (!running() || s.apiWait) return;
  if (ok)
    s.apiWait = elapsedMs();
  else
    ++s.apiRetries;
}

void AppStartTiming::markHomeReady() {
  auto& s = st();
  if (!running() || s.homeReady) return;
  s.homeReady = elapsedMs();
  if (enabled()) spawn(send(), "start timing");
}

Task<void> AppStartTiming::send() {
  auto& s = st();
  if (s.sent || !running()) co_return;
  // Set before the first co_await, so a second send() started while the IPv6 probe is pending
  // returns at once.
  s.sent = true;
  s.deadline.cancel();
  bool ipv6 = false;
  try {
    auto probe = hasIpv6()();
    ipv6 = (co_await withTimeout(probe, kIpv6ProbeLimit)).value_or(false);
  } catch (...) {
    rethrowIfCancelled();
    ipv6 = false;
  }
  // Built after the probe, so a mark that lands while the probe runs is still included.
  nlohmann::ordered_json props{
      {"cold", true},
      {"startup_ms", mark(s.startup)},
      {"first_frame_ms", mark(s.firstFrame)},
      {"home_ready_ms", mark(s.homeReady)},
      {"api_wait_ms", mark(s.apiWait)},
      {"api_retries", s.apiRetries},
      {"device_class", deviceClass()},
      {"has_ipv6", ipv6},
      {"cap_measure_requests", true},
  };
  if (!enabled()) co_return;
  try {
    co_await TrialOfferAnalytics::recordAnywhere("app_start_timing", QualityProps::clean(props));
  } catch (...) {
    rethrowIfCancelled();
  }
}

std::string AppStartTiming::deviceClass() { return TvDevice::active() ? "tv" : "desktop"; }

std::function<Task<bool>()>& AppStartTiming::hasIpv6() {
  auto& f = st().hasIpv6;
  if (!f) f = [] { return _hasGlobalIpv6(); };
  return f;
}

bool AppStartTiming::isGlobalIpv6(const std::string& address) {
  // inet_pton takes neither a zone nor a prefix length, so both are cut off: "fe80::1%eth0" is
  // read as "fe80::1".
  std::string text = address.substr(0, address.find('%'));
  if (auto slash = text.find('/'); slash != std::string::npos) text.resize(slash);
  in6_addr a{};
  if (inet_pton(AF_INET6, text.c_str(), &a) != 1) return false;
  // The /3 prefix fixes the top three bits to 001, which leaves 0x20 to 0x3F for the first byte;
  // fe80::1 starts with 0xFE and fails.
  return a.s6_addr[0] >= 0x20 && a.s6_addr[0] <= 0x3F;
}

Task<bool> AppStartTiming::_hasGlobalIpv6() {
  auto interfaces = platformService<NetworkInterfaces>();
  if (!interfaces) co_return false;
  for (const auto& i : interfaces->list())
    for (const auto& address : i.addresses)
      if (isGlobalIpv6(address)) co_return true;
  co_return false;
}

void AppStartTiming::resetForTest(std::optional<bool> enabled) {
  st() = Timing{};
  st().enabledOverride = enabled;
}

}  // namespace quelvo
