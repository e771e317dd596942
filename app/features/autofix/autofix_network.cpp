/*
 * Measures the network in a fixed order: traffic through the tunnel first, then the tunnel is
 * stopped, then the backend and the open internet are tried directly, and last the round trips to
 * a few locations. A snapshot of the account is checked again after the awaited steps, and a stale
 * measurement ends with AutofixNetworkSuperseded instead of facts. Other failures are turned into
 * plain values such as false, none or an empty list, while cancellation is passed on. A tunnel
 * that does not stop, or traffic that is held, ends the measurement early with partial facts.
 */
#include "features/autofix/autofix_network.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "features/best_location/https_location_probe.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {

namespace {

constexpr Logger kNetworkLog("autofix");

// The measurement is current while the account revision and the token's owner stand, the caller
// still wants it and its account scope holds.
struct MeasureCurrency {
  int64_t revision = 0;
  std::string owner;
  std::function<bool()> isCurrent;
  std::optional<AccountRequestScope> scope;

  // The cheap comparisons with the snapshot come first; a missing callback or scope counts as
  // still current.
  bool holds() const {
    if (MyAPI::accountRevision().value() != revision) return false;
    if (MyAPI::_accessTokenOwner(MyAPI::_accessToken()) != owner) return false;
    if (isCurrent && !isCurrent()) return false;
    return !scope || scope->isCurrent();
  }
  void require() const {
    if (!holds()) throw AutofixNetworkSuperseded();
  }
};

// Takes the revision and owner as they are now, so it has to run before the first await; a later
// snapshot would accept an account change that had already happened.
MeasureCurrency captureMeasureCurrency(std::function<bool()> isCurrent,
                                       std::optional<AccountRequestScope> scope) {
  MeasureCurrency c;
  c.revision = MyAPI::accountRevision().value();
  c.owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  c.isCurrent = std::move(isCurrent);
  c.scope = std::move(scope);
  return c;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

std::string optionalBoolText(const std::optional<bool>& value) {
  return value ? boolText(*value) : "null";
}

// A bypass measurement whose failure counts as none.
Task<std::optional<AutofixNetworkFacts>> bypassOrNone() {
  try {
    auto probing = AutofixBypass::probe(kAutofixBypassProbeLimit);
    co_return co_await probing;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// A failed link check counts as up, so the device is not reported as unplugged merely because the
// question could not be answered.
Task<bool> measureLinkUp() {
  try {
    auto asking = ConnectionCheck::deviceLinkUp();
    co_return co_await asking;
  } catch (...) {
    rethrowIfCancelled();
    co_return true;
  }
}

// Facts for a tunnel that refused to stop. The bypass result goes only to the log, and direct and
// api stay false because nothing was measured directly; stuck tells readers why.
Task<AutofixNetworkFacts> stuckFacts(MeasureCurrency currency, std::optional<bool> tunnel) {
  auto probing = bypassOrNone();
  const auto around = co_await probing;
  currency.require();
  kNetworkLog.info("network: stuck tunnel, around it: {}", around ? around->text() : "unavailable");
  AutofixNetworkFacts facts;
  facts.wasConnected = true;
  facts.tunnel = tunnel;
  facts.link = true;
  facts.stuck = true;
  co_return facts;
}

// The location becomes the region of the probe, so a package without one is skipped even when it
// has a probe target.
bool reachMeasurable(const VpnPackage& package) {
  return package.location && !package.location->empty() &&
         HttpsLocationProbe::targetFor(package).has_value();
}

// Picks at most 2 packages from the client's own country and at most 4 foreign ones, one for each
// country. With three measurable home packages and six foreign countries, 2 + 4 = 6 are returned,
// home first. If either side is empty the whole list is, since the probes are meant to be compared
// between the two.
std::vector<VpnPackage> reachCandidates(const std::vector<VpnCountry>& countries) {
  std::vector<VpnPackage> home;
  for (const auto& country : countries) {
    if (!country.clientCountry) continue;
    for (const auto& package : country.packages) {
      if (home.size() < kAutofixHomeCandidates && reachMeasurable(package)) home.push_back(package);
    }
  }
  if (home.empty()) return {};
  std::vector<const VpnCountry*> others;
  for (const auto& country : countries)
    if (!country.clientCountry) others.push_back(&country);
  // The stable sort moves recommended countries to the front and otherwise keeps the catalogue's
  // order. The pointers refer into the caller's list, which is not changed here.
  std::stable_sort(others.begin(), others.end(), [](const VpnCountry* a, const VpnCountry* b) {
    return a->recommended && !b->recommended;
  });
  std::vector<VpnPackage> foreign;
  for (const VpnCountry* country : others) {
    if (foreign.size() >= kAutofixForeignCandidates) break;
    for (const auto& package : country->packages) {
      if (reachMeasurable(package)) {
        foreign.push_back(package);
        // One package is enough for a country; going on would let a large country use up the
        // foreign places.
        break;
      }
    }
  }
  if (foreign.empty()) return {};
  home.insert(home.end(), foreign.begin(), foreign.end());
  return home;
}

// The prober is shared and the package is copied, so a measurement still running keeps both alive.
// A failure is one missing round trip and does not end the other measurements.
Task<std::optional<ProbeDuration>> reachMeasureOne(std::shared_ptr<LocationProbe> prober,
                                                   VpnPackage package) {
  try {
    auto measuring = prober->measure(package);
    co_return co_await measuring;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<std::vector<AutofixReachProbe>> reachProbesOrEmpty(AccountRequestScope scope,
                                                        std::function<bool()> isCurrent) {
  try {
    auto probing = withTimeout(AutofixNetwork::reachProbes(std::move(scope), std::move(isCurrent)),
                               kAutofixReachLimit);
    auto probes = co_await probing;
    co_return probes.value_or(std::vector<AutofixReachProbe>{});
  } catch (const AutofixNetworkSuperseded&) {
    // Has to stand before the broad catch, which would turn a superseded measurement into an empty
    // list and let the caller go on with stale facts.
    throw;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::vector<AutofixReachProbe>{};
  }
}

AutofixNetwork::ProberFactory defaultReachProberFactory() {
  return [] {
    HttpsLocationProbeOptions options;
    options.samples = 1;
    options.timeout = kAutofixReachProbeTimeout;
    return std::unique_ptr<LocationProbe>(std::make_unique<HttpsLocationProbe>(options));
  };
}

}  // namespace

RecordJson AutofixReachProbe::toJson() const {
  RecordJson out = RecordJson::object();
  out["region"] = region;
  out["ok"] = ok;
  // A round trip below one millisecond is stored as 0, so such a probe is sent with ok true and no
  // rtt_ms.
  if (rttMs > 0) out["rtt_ms"] = rttMs;
  return out;
}

std::string AutofixReachProbe::text() const {
  return region + ":" + (ok ? std::to_string(rttMs) : std::string("x"));
}

// The link is not looked at: a device with a working link still has no internet when the direct
// tests, the backend and the probes all failed.
bool AutofixNetworkFacts::noInternet() const {
  if (direct || api) return false;
  return std::none_of(reach.begin(), reach.end(), [](const AutofixReachProbe& p) { return p.ok; });
}

std::string AutofixNetworkFacts::text() const {
  std::string out =
      fmt::format("AutofixNetworkFacts(wasConnected: {}, tunnel: {}, direct: {}, api: {}, link: {}",
                  boolText(wasConnected), optionalBoolText(tunnel), boolText(direct), boolText(api),
                  boolText(link));
  if (stuck) out += ", stuck";
  if (!reach.empty()) {
    out += ", reach: [";
    // Two probes read as "reach: [aa:42, bb:x]", where x marks the one that did not answer.
    for (size_t i = 0; i < reach.size(); ++i) out += (i ? ", " : "") + reach[i].text();
    out += "]";
  }
  out += ")";
  return out;
}

AutofixNetwork::ProberFactory& AutofixNetwork::proberFactory() {
  static ProberFactory factory = defaultReachProberFactory();
  return factory;
}

void AutofixNetwork::resetForTest() { proberFactory() = defaultReachProberFactory(); }

// The tunnel is stopped here and not started again; bringing it back is left to the caller. Facts
// are returned only while the account snapshot still holds.
Task<AutofixNetworkFacts> AutofixNetwork::measure(AutofixMeasureArgs args) {
  const MeasureCurrency currency = captureMeasureCurrency(args.isCurrent, args.accountScope);
  currency.require();

  std::optional<bool> tunnel;
  // Traffic is tested only through a tunnel that is up. While it is still connecting the value
  // stays none, which differs from a measured false.
  if (args.tunnelUp) {
    bool flows = false;
    try {
      auto probing = withTimeout(trafficProbe(), kAutofixTrafficProbeLimit);
      // No answer within 12 seconds counts the same as no traffic.
      flows = (co_await probing).value_or(false);
    } catch (...) {
      rethrowIfCancelled();
      flows = false;
    }
    currency.require();
    tunnel = flows;
  }
  const bool wasConnected = args.tunnelUp || args.tunnelConnecting;
  kNetworkLog.info("network: tunnelUp={} connecting={} tunnelInternet={}", boolText(args.tunnelUp),
                   boolText(args.tunnelConnecting), optionalBoolText(tunnel));

  // Runs while the tunnel is still up, before the step below stops it; the result is not used in
  // the facts.
  if (args.tunnelUp && tunnel == true) {
    auto probing = bypassOrNone();
    (void)co_await probing;
    currency.require();
  }

  if (wasConnected) {
    std::optional<std::string> stopFailure;
    try {
      if (args.disconnect) {
        auto stopping = args.disconnect();
        co_await stopping;
      }
    } catch (const AutofixNetworkSuperseded&) {
      throw;
    } catch (...) {
      rethrowIfCancelled();
      // The failure is kept as text because a coroutine cannot await inside a catch block; the
      // stuck measurement therefore starts after the handler has ended.
      stopFailure = describeCurrentException().logLine();
    }
    currency.require();
    if (stopFailure) {
      kNetworkLog.warn("network: the VPN did not stop ({}), measuring around the tunnel",
                       *stopFailure);
      auto stuck = stuckFacts(currency, tunnel);
      co_return co_await stuck;
    }
    kNetworkLog.info("network: the VPN is off, measuring directly");
    // While traffic is held a direct test would fail whatever the network is like, so the direct
    // tests are skipped. direct and api stay false, and link is true only if the bypass gave
    // facts.
    if (args.trafficHeld && args.trafficHeld()) {
      auto probing = bypassOrNone();
      const auto around = co_await probing;
      currency.require();
      kNetworkLog.info("network: held, measured around the hold: internet=false {}",
                       around ? around->text() : "null");
      AutofixNetworkFacts held;
      held.wasConnected = wasConnected;
      held.tunnel = tunnel;
      held.link = around.has_value();
      co_return held;
    }
  }

  // Both direct tests start before either is awaited.
  auto apiRacing = AutofixNetwork::raceApi();
  // The probes are told the tunnel is disconnected, which matches this point: it was either never
  // up or has just been stopped.
  auto tracing = AutofixNetwork::trace(ConnectionCheck::liveProbes(
      []() -> Task<TunnelStatus> { return readyTask(TunnelStatus::disconnected); }));
  const std::optional<std::string> apiBase = co_await apiRacing;
  const bool traced = co_await tracing;
  currency.require();

  if (apiBase) {
    try {
      // The race found a backend, so the endpoint choice is renewed. A failure here is ignored
      // because the facts depend on the race's own answer. The copied snapshot lets the selection
      // ask whether the account still holds.
      auto selecting = ApiEndpoint::select([currency] { return currency.holds(); });
      (void)co_await selecting;
    } catch (...) {
      rethrowIfCancelled();
    }
    currency.require();
  }

  AutofixNetworkFacts facts;
  facts.wasConnected = wasConnected;
  facts.tunnel = tunnel;
  facts.api = apiBase.has_value();
  // An answer from the backend proves internet access by itself, so a failed trace alone does not
  // make direct false.
  facts.direct = facts.api || traced;
  if (facts.direct) {
    // Locations are probed only with direct internet; otherwise each of them would just run into
    // its timeout.
    auto probing = reachProbesOrEmpty(args.accountScope, [currency] { return currency.holds(); });
    facts.reach = co_await probing;
    currency.require();
  }

  if (facts.direct) {
    // Working internet implies a link, so the device is asked only when the direct tests failed.
    facts.link = true;
  } else {
    auto linking = measureLinkUp();
    facts.link = co_await linking;
    currency.require();
    if (facts.link) {
      auto probing = bypassOrNone();
      (void)co_await probing;
      currency.require();
    }
  }
  kNetworkLog.info("network: direct internet={} api={} link={} reach={}", boolText(facts.direct),
                   apiBase.value_or("null"), boolText(facts.link), facts.reach.size());
  co_return facts;
}

Task<std::vector<AutofixReachProbe>> AutofixNetwork::reachProbes(AccountRequestScope scope,
                                                                 std::function<bool()> isCurrent) {
  // Takes its own snapshot, since this can be called without measure. When measure calls it, the
  // callback passed in carries the outer snapshot as well.
  const MeasureCurrency currency = captureMeasureCurrency(std::move(isCurrent), scope);
  currency.require();
  std::optional<std::vector<VpnCountry>> catalogue;
  try {
    PackageListArgs listArgs;
    listArgs.accountScope = scope;
    auto loading =
        withTimeout(PackageListApi::getFullPackageList(listArgs), kAutofixCatalogueLimit);
    const auto answer = co_await loading;
    if (answer && answer->isSuccess() && answer->value()) catalogue = *answer->value();
  } catch (...) {
    rethrowIfCancelled();
  }
  currency.require();
  // No catalogue, whether from a timeout, a failure or an unsuccessful answer, means no probes and
  // not an error.
  if (!catalogue) co_return std::vector<AutofixReachProbe>{};
  const std::vector<VpnPackage> candidates = reachCandidates(*catalogue);
  if (candidates.empty()) co_return std::vector<AutofixReachProbe>{};

  std::shared_ptr<LocationProbe> prober = proberFactory()();
  std::vector<Task<std::optional<ProbeDuration>>> running;
  running.reserve(candidates.size());
  // All the tasks are created before the first is awaited, and they share the one prober.
  for (const auto& package : candidates) running.push_back(reachMeasureOne(prober, package));
  std::vector<AutofixReachProbe> probes;
  // Results are awaited in candidate order, so index i pairs each round trip with its own region
  // whichever finishes first.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto measured = co_await running[i];
    if (!currency.holds()) {
      // The prober is closed before leaving, because the remaining measurements are no longer
      // wanted.
      prober->close();
      throw AutofixNetworkSuperseded();
    }
    AutofixReachProbe probe;
    probe.region = *candidates[i].location;
    probe.ok = measured.has_value();
    if (measured) {
      // The cast cuts off the fraction: 42.9 ms becomes 42.
      probe.rttMs = std::chrono::duration_cast<std::chrono::milliseconds>(*measured).count();
    }
    probes.push_back(std::move(probe));
  }
  prober->close();
  co_return probes;
}

}  // namespace quelvo
