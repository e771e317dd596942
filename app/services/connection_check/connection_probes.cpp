/*
 * Asks the system and public endpoints about the network and turns most failures into an empty
 * answer, while rethrowIfCancelled lets a cancellation through. liveProbes packs these questions
 * into callables for a check. definitelyOffline first reads the interface list, then starts four
 * probes that share one OfflineRace, and claims "offline" only when all of them have failed.
 */
#include "services/connection_check/connection_probes.h"

#include <memory>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "platform/network_interfaces.h"
#include "services/connection_check/check_endpoints.h"
#include "services/connection_check/host_resolver.h"
#include "services/connection_check/probe_race.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/reconnect_hold.h"

namespace quelvo {

namespace {

// One trace endpoint, as text; no answer on any failure.
Task<std::optional<ConnectionTrace>> traceAttempt(std::shared_ptr<HttpClient> client,
                                                  std::string url, CancelToken cancel) {
  try {
    Options options;
    options.cancelToken = cancel;
    Task<HttpResponse> answer = client->get(url, options);
    // The request can outlast the wait below. This handler takes its result whenever it arrives
    // and drops the exception of a late failure.
    answer.onDone([answer] {
      try {
        answer.get();
      } catch (...) {
      }
    });
    const auto response = co_await withTimeout(answer, kConnectionProbeLimit);
    // No response means the limit ran out. A 200 page that is not a trace gets past this line, but
    // parse refuses it when it has no ip line.
    if (!response || response->status != 200) co_return std::nullopt;
    const std::string body = response->bodyText();
    if (body.empty()) co_return std::nullopt;
    co_return ConnectionTrace::parse(body);
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<std::optional<std::vector<std::string>>> listedInterfaceNames() {
  auto interfaces = platformService<NetworkInterfaces>();
  // Without the platform service the answer is "unknown", which differs from an empty list: that
  // one means no link at all.
  if (!interfaces) co_return std::nullopt;
  std::vector<std::string> names;
  for (const auto& i : interfaces->list()) names.push_back(i.name);
  co_return names;
}

// Only connected and disconnected give a definite answer; any other status, like a failed reading,
// gives none.
Task<std::optional<bool>> tunnelUpFrom(ConnectionCheck::StatusReader status) {
  try {
    Task<TunnelStatus> reading = status();
    const TunnelStatus s = co_await reading;
    if (s == TunnelStatus::connected) co_return true;
    if (s == TunnelStatus::disconnected) co_return false;
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return std::nullopt;
}

// The offline test's probes settle one answer; later ones are dropped.
struct OfflineRace {
  Completer<bool> online;
  int failures = 0;
  int total = 0;
};

// One success settles the race as online at once, while a failure only counts. With a total of 4,
// three failures leave the race open and the fourth settles it as offline; a single success keeps
// the count at 3 or below, so false can't follow.
Task<void> offlineProbe(std::shared_ptr<OfflineRace> race, Task<bool> probe) {
  bool ok = false;
  try {
    ok = co_await probe;
  } catch (...) {
    rethrowIfCancelled();
    ok = false;
  }
  if (ok) {
    race->online.complete(true);
  } else if (++race->failures == race->total) {
    race->online.complete(false);
  }
}

Task<bool> offlineLookup(std::string host) {
  // An unset host counts as a failed probe, so the race still gets its full number of results.
  if (host.empty()) co_return false;
  auto looking = HostResolver::resolves(std::move(host));
  co_return co_await looking;
}

Task<bool> offlineTrace() {
  auto tracing = ConnectionCheck::traceRace();
  const auto trace = co_await tracing;
  co_return trace.has_value();
}

Task<bool> offlineApi() {
  auto asking = ConnectionCheck::apiReachable();
  const auto base = co_await asking;
  co_return base.has_value();
}

}  // namespace

Task<std::optional<std::string>> ConnectionCheck::apiReachable() {
  try {
    auto asking = ApiEndpoint::reachableCandidate();
    co_return co_await asking;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<std::optional<ConnectionTrace>> ConnectionCheck::traceRace() {
  std::vector<std::string> urls;
  // If no address passes the filter, the race gets an empty list and answers "no trace" at once
  // instead of waiting for the limit.
  for (const auto& url : CheckEndpoints::current().traceUrls)
    if (CheckEndpoints::allowedUrl(url)) urls.push_back(url);
  return firstProbeAnswer<std::optional<ConnectionTrace>>(kConnectionProbeLimit, std::move(urls),
                                                          traceAttempt, "trace settled");
}

ConnectionProbes ConnectionCheck::liveProbes(StatusReader status, LiveProbeArgs args) {
  ConnectionProbes probes;
  probes.tunnelAdapter = std::move(args.tunnelAdapter);
  probes.tunnelUp = [status] { return tunnelUpFrom(status); };
  probes.deviceLinkUp = [] { return deviceLinkUp(); };
  probes.resolves = [](std::string host) { return HostResolver::resolves(std::move(host)); };
  probes.apiReachable = [] { return ConnectionCheck::apiReachable(); };
  probes.trace = [] { return traceRace(); };
  probes.routesCaptured = std::move(args.routesCaptured);
  probes.splitOthersDirect = std::move(args.splitOthersDirect);
  return probes;
}

// True as soon as one name has none of the virtual prefixes. {"lo", "wg0"} gives false and {"lo",
// "eth0"} gives true; case is ignored, and an empty list gives false.
bool ConnectionCheck::hasDeviceLink(const std::vector<std::string>& names) {
  for (const auto& original : names) {
    const std::string name = lowerAscii(original);
    bool virtualLink = false;
    for (const char* prefix : {"utun", "tun", "tap", "ipsec", "wg", "lo"})
      if (name.rfind(prefix, 0) == 0) virtualLink = true;
    if (!virtualLink) return true;
  }
  return false;
}

Task<std::optional<bool>> ConnectionCheck::deviceLinkStatus(InterfaceNames interfaceNames) {
  try {
    std::optional<std::vector<std::string>> names;
    if (interfaceNames) {
      auto reading = interfaceNames();
      // Two layers of optional: an empty outer one is the time-out and ends the test as unknown,
      // an empty inner one means the caller has no names, and the system's list is read instead.
      const auto given = co_await withTimeout(std::move(reading), kConnectionProbeLimit);
      if (!given) co_return std::nullopt;
      names = *given;
    }
    if (!names) {
      auto listing = listedInterfaceNames();
      const auto listed = co_await withTimeout(std::move(listing), kConnectionProbeLimit);
      if (!listed || !*listed) co_return std::nullopt;
      names = **listed;
    }
    co_return hasDeviceLink(*names);
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// Folds "unknown" into false. definitelyOffline therefore calls deviceLinkStatus itself, since an
// unreadable interface list must not count as offline.
Task<bool> ConnectionCheck::deviceLinkUp() {
  auto reading = deviceLinkStatus();
  const auto link = co_await reading;
  co_return link.value_or(false);
}

Task<bool> ConnectionCheck::definitelyOffline() {
  // While a gate is live the answer is "not offline", and no probe is started.
  if (ReconnectHold::anyGateLive()) co_return false;
  std::optional<bool> link;
  try {
    auto reading = deviceLinkStatus();
    link = co_await reading;
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
  if (!link) co_return false;
  // Without a link the answer is certain, so the network probes are spared.
  if (!*link) co_return true;
  const CheckEndpoints& endpoints = CheckEndpoints::current();
  auto race = std::make_shared<OfflineRace>();
  // Has to equal the number of probes spawned below and be set before them: too small and false
  // comes early, too large and it never comes.
  race->total = 4;
  spawn(offlineProbe(race, offlineLookup(endpoints.apiHost)), "offline test: api host");
  spawn(offlineProbe(race, offlineLookup(endpoints.mirrorDomain)), "offline test: mirror");
  spawn(offlineProbe(race, offlineTrace()), "offline test: trace");
  spawn(offlineProbe(race, offlineApi()), "offline test: api");
  auto answer = withTimeout(race->online.future(), kConnectionProbeLimit);
  const std::optional<bool> online = co_await answer;
  // A time-out leaves `online` empty and counts as not offline; only a settled false makes this
  // true.
  co_return online.has_value() && !*online;
}

}  // namespace quelvo
