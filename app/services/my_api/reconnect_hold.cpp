#include "services/my_api/reconnect_hold.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

#include "foundation/app_id.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/my_api/http/request_extras.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

constexpr Logger kLog("ReconnectHold");

// Paths that wait while any hold is live, whoever sends them.
constexpr std::string_view kDeferrableFragments[] = {
    "/events",      "/analytics/",           "/assistant/",    "/vpn/diagnostics",
    "/inbox",       "/announcements",        "/notifications", "/speed-check/",
    "/attribution", "/measurement-requests", "/support/",      "/referral",
    "/shares",      "/cdn-cgi/trace",
};
constexpr std::string_view kCheckProbeFragment = "/cdn-cgi/trace";

struct UriParts {
  std::string scheme;
  std::string host;
  std::string path;
};

UriParts partsOf(const std::string& uri) {
  UriParts p;
  GUri* u = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!u) return p;
  if (const char* s = g_uri_get_scheme(u)) p.scheme = s;
  if (const char* h = g_uri_get_host(u)) p.host = h;
  if (const char* path = g_uri_get_path(u)) p.path = path;
  g_uri_unref(u);
  p.scheme = lowerAscii(p.scheme);
  return p;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool deferrablePath(std::string_view path) {
  return std::any_of(std::begin(kDeferrableFragments), std::end(kDeferrableFragments),
                     [&](std::string_view f) { return contains(path, f); });
}

Task<bool> noNativeHandler(int64_t, const NativeHoldPlan&) {
  kLog.debug("reconnect hold not armed: no handler on {}/reconnect_hold", kAppId);
  co_return false;
}

}  // namespace

struct ReconnectHold::State {
  std::optional<int64_t> nativeToken;
  bool nativeOrphaned = false;
  bool appInsideHold = false;
  std::optional<MonoTime> nativeStartedAt;
  std::optional<MonoTime> nativeDeadline;
  std::optional<int64_t> appGateToken;
  std::optional<MonoTime> appGateDeadline;
  int64_t nextAppGateToken = 0;
  int64_t gateGeneration = 0;
  bool checkWindowOpen = false;
  std::optional<std::string> checkProxy;
  std::optional<Completer<void>> change;
  NativeArm nativeArm = noNativeHandler;

  bool nativeLive(MonoTime now) const {
    return nativeToken && nativeDeadline && now < *nativeDeadline;
  }
  bool gateLive(MonoTime now) const {
    return appGateToken && appGateDeadline && now < *appGateDeadline;
  }
  void wake() {
    if (!change) return;
    auto c = std::move(*change);
    change.reset();
    c.complete();
  }
  Task<void> changed() {
    if (!change) change.emplace();
    return change->future();
  }
  // Extends the native deadline: 75 s from now, never past 150 s from its start.
  void extend(bool restart) {
    const MonoTime now = scheduler().now();
    if (restart || !nativeStartedAt) nativeStartedAt = now;
    nativeDeadline = std::min(now + kNativeHoldLease, *nativeStartedAt + kNativeHoldCap);
  }
  void forget() {
    nativeToken.reset();
    nativeOrphaned = false;
    appInsideHold = false;
    nativeStartedAt.reset();
    nativeDeadline.reset();
    wake();
  }
};

namespace {

std::shared_ptr<ReconnectHold::State>& reconnectHoldCurrent() {
  static auto state = std::make_shared<ReconnectHold::State>();
  return state;
}

ReconnectHold::State& reconnectHoldSelf() { return *reconnectHoldCurrent(); }

// Wakes at the next change of the hold or at `deadline`, whichever comes first.
Task<void> changeOrDeadline(std::shared_ptr<ReconnectHold::State> state, MonoTime deadline) {
  Completer<void> woken;
  const auto wait = std::max(Duration::zero(),
                             std::chrono::duration_cast<Duration>(deadline - scheduler().now()));
  ScopedTimer timer = scheduler().after(wait, [woken] { woken.complete(); });
  state->changed().onDone([woken] { woken.complete(); });
  co_await woken.future();
}

// Whether a request to `uri` from work that carries `zone` waits now.
bool mustWaitAs(const std::string& uri, std::optional<int64_t> zone) {
  const UriParts parts = partsOf(uri);
  if (ReconnectHold::_isLoopback(parts.host)) return false;
  const ReconnectHold::State& s = reconnectHoldSelf();
  const MonoTime now = scheduler().now();
  const bool native = s.nativeLive(now);
  const bool gate = s.gateLive(now);
  if (!native && !gate) return false;
  const bool check = zone == 0 && s.checkWindowOpen;
  if (check && contains(parts.path, kCheckProbeFragment)) return false;
  if (deferrablePath(parts.path)) return true;
  if (check) return false;
  if (native && !s.nativeOrphaned && zone != s.nativeToken) return true;
  if (gate && zone != s.appGateToken) return true;
  return false;
}

}  // namespace

const TaskLocal<int64_t>& ReconnectHold::zoneKey() {
  static const TaskLocal<int64_t> key;
  return key;
}

std::optional<int64_t> ReconnectHold::zoneToken() { return zoneKey().get(); }

bool ReconnectHold::_isLoopback(std::string host) {
  host = lowerAscii(host);
  if (host == "localhost") return true;
  constexpr std::string_view kSuffix = ".localhost";
  if (host.size() > kSuffix.size() &&
      host.compare(host.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return true;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (!address) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

bool ReconnectHold::isDeferrable(const std::string& uri) {
  return deferrablePath(partsOf(uri).path);
}

bool ReconnectHold::mustWait(const std::string& uri) { return mustWaitAs(uri, zoneToken()); }

std::optional<MonoTime> ReconnectHold::_latestDeadline() {
  const State& s = reconnectHoldSelf();
  const MonoTime now = scheduler().now();
  std::optional<MonoTime> latest;
  if (s.nativeLive(now)) latest = s.nativeDeadline;
  if (s.gateLive(now) && (!latest || *s.appGateDeadline > *latest)) latest = s.appGateDeadline;
  return latest;
}

bool ReconnectHold::inOwnerZone() {
  const State& s = reconnectHoldSelf();
  const auto zone = zoneToken();
  return zone && s.nativeToken && *zone == *s.nativeToken && !s.nativeOrphaned;
}

Task<void> ReconnectHold::gate(std::string uri) {
  auto state = reconnectHoldCurrent();
  while (mustWait(uri)) {
    const auto deadline = _latestDeadline();
    if (!deadline) co_return;
    co_await changeOrDeadline(state, *deadline);
  }
}

Task<void> ReconnectHold::whenReleased() {
  auto state = reconnectHoldCurrent();
  while (const auto deadline = _latestDeadline()) {
    co_await changeOrDeadline(state, *deadline);
  }
}

bool ReconnectHold::wasHeld(const RequestExtras& extra) {
  return extra.flag("reconnect_hold_held");
}

std::optional<std::string> ReconnectHold::proxyFor(const std::string& uri) {
  const State& s = reconnectHoldSelf();
  if (!s.checkProxy || !s.checkWindowOpen || zoneToken() != 0) return std::nullopt;
  const UriParts parts = partsOf(uri);
  if (parts.scheme != "https" || _isLoopback(parts.host)) return std::nullopt;
  return "PROXY " + *s.checkProxy;
}

bool ReconnectHold::ownRequestBlocked(const std::string& uri) {
  const State& s = reconnectHoldSelf();
  if (!s.appInsideHold || !s.nativeToken || !s.nativeDeadline) return false;
  if (scheduler().now() >= *s.nativeDeadline) return false;
  if (zoneToken() != s.nativeToken) return false;
  return !_isLoopback(partsOf(uri).host);
}

bool ReconnectHold::anyGateLive() { return _latestDeadline().has_value(); }

bool ReconnectHold::holdingAppTraffic() {
  // An ordinary request, whoever asks, to a placeholder host that no rule names: loopback,
  // deferrable and check rules stay out.
  return mustWaitAs("https://app-traffic.invalid/", std::nullopt);
}

int64_t ReconnectHold::openAppGate() {
  State& s = reconnectHoldSelf();
  const int64_t token = --s.nextAppGateToken;
  s.appGateToken = token;
  s.appGateDeadline = scheduler().now() + kAppGateLifetime;
  ++s.gateGeneration;
  s.wake();
  return token;
}

void ReconnectHold::closeAppGate(int64_t token) {
  State& s = reconnectHoldSelf();
  if (s.appGateToken != token) return;
  s.appGateToken.reset();
  s.appGateDeadline.reset();
  s.wake();
}

void ReconnectHold::releaseAll() {
  State& s = reconnectHoldSelf();
  if (!s.appGateToken) return;
  s.appGateToken.reset();
  s.appGateDeadline.reset();
  s.wake();
}

int64_t ReconnectHold::gateGeneration() { return reconnectHoldSelf().gateGeneration; }

Task<std::optional<int64_t>> ReconnectHold::arm(NativeHoldPlan) {
  // No tunnel extension on this desktop: callers open an app gate instead.
  return readyTask(std::optional<int64_t>());
}

Task<bool> ReconnectHold::rearm(int64_t token, NativeHoldPlan plan) {
  auto state = reconnectHoldCurrent();
  if (state->nativeToken != token) co_return false;
  bool armed = false;
  try {
    auto answer = co_await withTimeout(state->nativeArm(token, plan), kNativeArmAnswerLimit);
    armed = answer.value_or(false);
    if (!answer)
      kLog.debug("reconnect hold not armed: no answer within {} s", kNativeArmAnswerLimit.count());
  } catch (const std::exception& e) {
    kLog.debug("reconnect hold not armed: {}", e.what());
  }
  if (state->nativeToken == token) {
    if (armed) {
      state->extend(false);
    } else {
      state->forget();
    }
  }
  co_return armed;
}

void ReconnectHold::release(int64_t) {}

void ReconnectHold::orphan(int64_t token) {
  State& s = reconnectHoldSelf();
  if (s.nativeToken != token) return;
  s.nativeOrphaned = true;
  s.wake();
}

std::vector<std::string> ReconnectHold::nodeAddresses(
    const std::vector<std::optional<std::string>>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) {
    if (!a) continue;
    std::string trimmed = trimAscii(*a, kLineBlanks);
    if (trimmed.empty()) continue;
    if (std::find(out.begin(), out.end(), trimmed) == out.end()) out.push_back(std::move(trimmed));
  }
  return out;
}

void ReconnectHold::setCheckWindow(bool open) {
  State& s = reconnectHoldSelf();
  if (!open) s.checkProxy.reset();
  if (s.checkWindowOpen == open) return;
  s.checkWindowOpen = open;
  s.wake();
}

void ReconnectHold::setCheckProxy(std::optional<std::string> address) {
  reconnectHoldSelf().checkProxy = std::move(address);
}

void ReconnectHold::installHooks() {
  auto& hold = MyAPI::hooks().hold;
  hold.gate = [](const std::string& url) { return gate(url); };
  hold.inOwnerZone = [] { return inOwnerZone(); };
  hold.whenReleased = [] { return whenReleased(); };
}

void ReconnectHold::resetForTest() {
  auto old = reconnectHoldCurrent();
  reconnectHoldCurrent() = std::make_shared<State>();
  old->wake();
}

int64_t ReconnectHold::_armNativeForTest(bool includesApp) {
  State& s = reconnectHoldSelf();
  static int64_t lastNativeToken = 0;
  const int64_t token = ++lastNativeToken;
  s.nativeToken = token;
  s.nativeOrphaned = false;
  s.appInsideHold = includesApp;
  s.extend(true);
  s.wake();
  return token;
}

void ReconnectHold::setNativeArmForTest(NativeArm arm) {
  reconnectHoldSelf().nativeArm = arm ? std::move(arm) : NativeArm(noNativeHandler);
}

}  // namespace quelvo
