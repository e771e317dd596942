/*
 * Builds the lists of bases the trial client may talk to and finds out which one answers first.
 * The lists come from the configured addresses and from door entries that pass the trust check,
 * and each address goes through one filter that drops empty and refused ones; duplicates are
 * removed at the end. A race then spawns one health probe per base, and the probes report into a
 * shared record. The first success decides the race, or the last failure if none succeeds, and
 * later probes change nothing.
 */
#include "features/nopay/api/nopay_bases.h"

#include <exception>
#include <set>

#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/nopay_config.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/reconnect_hold.h"

namespace quelvo {

namespace {

constexpr Logger kNopayBasesLog("nopay");
// Limits the attempts listed in an event; the race itself probes every base it is given.
constexpr size_t kNopayRaceTried = 8;

// Request paths begin with a slash, so trailing ones are removed here. It also lets two spellings
// of one address compare equal.
std::string nopayBaseTrim(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The first entry of an address wins, so one listed as both primary and door stays primary.
std::vector<NopayBase> nopayBasesUnique(std::vector<NopayBase> bases) {
  std::set<std::string> seen;
  std::vector<NopayBase> out;
  for (auto& b : bases) {
    if (seen.insert(b.url).second) out.push_back(std::move(b));
  }
  return out;
}

void nopayBasesAdd(std::vector<NopayBase>& out, NopayVia via, const std::string& url) {
  std::string trimmed = nopayBaseTrim(url);
  if (trimmed.empty()) return;
  // The bearer and the trial secret never travel in clear.
  if (!NopayEndpoints::allowsSecrets(trimmed)) {
    kNopayBasesLog.warn("trial base refused: not https");
    return;
  }
  out.push_back({via, std::move(trimmed)});
}

int64_t nopayRaceMsSince(MonoTime start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - start).count();
}

// State of one race, owned jointly by its probes, so those still running after the decision have a
// valid record to look at.
struct NopayRaceShared {
  Completer<NopayRaceResult> done;
  std::vector<NopayRaceAttempt> attempts;
  size_t pending = 0;
  MonoTime start;
  bool decided = false;

  // The attempts are copied at this moment, so the result lists only probes that finished before
  // the decision. It must run once per race, which the decided flag ensures.
  void decide(std::optional<NopayBase> winner) {
    decided = true;
    done.complete(NopayRaceResult{std::move(winner), attempts, nopayRaceMsSince(start)});
  }
};

// Nothing means the base is usable, a text is the reason it is not. Only status 200 with a success
// envelope counts: 204 gives refused, 503 gives http_5xx.
Task<std::optional<std::string>> nopayProbeOnce(std::shared_ptr<NopayHttpSender> transport,
                                                NopayHttpRequest request) {
  try {
    Task<NopayHttpResponse> sending = transport->send(std::move(request));
    const NopayHttpResponse response = co_await sending;
    if (response.status == 200 && response.isSuccessEnvelope()) co_return std::nullopt;
    co_return std::string(response.status >= 500 ? "http_5xx" : "refused");
  } catch (const NopayTransportException& e) {
    switch (e.kind()) {
      case NopayTransportKind::timeout:
        co_return std::string("timeout");
      case NopayTransportKind::dns:
        co_return std::string("dns");
      case NopayTransportKind::tls:
      // A pin failure is reported under the same code as other TLS failures.
      case NopayTransportKind::pin:
        co_return std::string("tls");
      case NopayTransportKind::refused:
      case NopayTransportKind::other:
        co_return std::string("refused");
    }
  } catch (const std::exception&) {
  }
  co_return std::string("refused");
}

// Takes the race by value, so a probe keeps its own hold on the transport and does not depend on
// the client that started it.
Task<void> nopayRaceOne(NopayApiRace race, NopayBase base,
                        std::shared_ptr<NopayRaceShared> shared) {
  const MonoTime start = scheduler().now();
  std::optional<std::string> outcome;
  try {
    Task<std::optional<std::string>> probing = race.probe(base);
    outcome = co_await probing;
  } catch (const std::exception&) {
    // Each probe has to reach the count below even when it throws; otherwise pending would not get
    // to zero and the waiting caller would hang.
    outcome = "refused";
  }
  if (shared->decided) co_return;
  shared->attempts.push_back({base.via, !outcome, nopayRaceMsSince(start), outcome});
  if (!outcome) {
    shared->decide(base);
  } else if (--shared->pending == 0) {
    // Only failures lower the count. With three bases, two failures leave one pending, and the
    // third ends the race without a winner.
    shared->decide(std::nullopt);
  }
}

}  // namespace

std::string NopayBase::toString() const {
  return "NopayBase(" + std::string(nopayWire(via)) + " " + url + ")";
}

// Plain http is accepted for a loopback host only; every other scheme is refused.
bool NopayEndpoints::allowsSecrets(std::string_view url) {
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  return ReconnectHold::_isLoopback(urlHost(std::string(url)));
}

// The order matters for duplicates, where the earlier entry is kept. Regional bases are labelled
// as mirrors.
std::vector<NopayBase> NopayEndpoints::regular() const {
  std::vector<NopayBase> out;
  nopayBasesAdd(out, NopayVia::primary, primary);
  nopayBasesAdd(out, NopayVia::fallback, fallback);
  nopayBasesAdd(out, NopayVia::mirror, mirror);
  for (const auto& r : regional) nopayBasesAdd(out, NopayVia::mirror, r);
  return out;
}

std::vector<NopayBase> NopayEndpoints::doorBases() const {
  std::vector<NopayBase> out;
  if (!trustedDoors) return out;
  for (const auto& door : trustedDoors()) {
    if (trust.isTrusted(door)) nopayBasesAdd(out, NopayVia::door, door.base);
  }
  return out;
}

std::vector<NopayBase> NopayEndpoints::candidates() const {
  auto out = regular();
  for (auto& b : doorBases()) out.push_back(std::move(b));
  return nopayBasesUnique(std::move(out));
}

// Unlike candidates, this adds the doors only when a scope function is set and answers all.
std::vector<NopayBase> NopayEndpoints::regularCandidates() const {
  auto out = regular();
  if (doorsScope && doorsScope() == NopayDoorsScope::all) {
    for (auto& b : doorBases()) out.push_back(std::move(b));
  }
  return nopayBasesUnique(std::move(out));
}

// Doors from the regular list come first, and the fallback doors have to pass the same trust
// check.
std::vector<NopayBase> NopayEndpoints::fallbackDoorCandidates() const {
  auto out = doorBases();
  if (fallbackDoors) {
    for (const auto& door : fallbackDoors()) {
      if (trust.isTrusted(door)) nopayBasesAdd(out, NopayVia::door, door.base);
    }
  }
  return nopayBasesUnique(std::move(out));
}

NopayEndpoints NopayEndpoints::of(const ApiBaseList& bases,
                                  std::shared_ptr<const NopayDoorList> doors) {
  NopayEndpoints e;
  e.primary = bases.primary;
  e.fallback = bases.fallback;
  e.mirror = bases.mirror;
  e.regional = bases.regional;
  if (doors) {
    // The functions share ownership of the door list and ask it on every call, so the candidates
    // follow its present content. Without a list they stay unset and no doors are added.
    e.trustedDoors = [doors] { return doors->doors(); };
    e.doorsScope = [doors] { return doors->scope(); };
    e.fallbackDoors = [doors] { return doors->fallbackDoors(); };
  }
  return e;
}

// A configured list is read by position: five entries give primary, fallback, mirror and two
// regional bases. An empty list falls back to the general API bases.
ApiBaseList NopayEndpoints::configuredBases() {
  const auto& list = NopayConfig::current().bases;
  if (list.empty()) return EndpointConfig::current().api;
  ApiBaseList out;
  out.primary = list[0];
  if (list.size() > 1) out.fallback = list[1];
  if (list.size() > 2) out.mirror = list[2];
  for (size_t i = 3; i < list.size(); ++i) out.regional.push_back(list[i]);
  return out;
}

NopayOrderedJson NopayRaceAttempt::toJson() const {
  NopayOrderedJson j = NopayOrderedJson::object();
  j["via"] = std::string(nopayWire(via));
  j["ok"] = ok;
  j["ms"] = ms;
  if (errCode) j["err_code"] = *errCode;
  return j;
}

NopayOrderedJson NopayRaceResult::eventProps() const {
  NopayOrderedJson j = NopayOrderedJson::object();
  j["winner"] = winner ? std::string(nopayWire(winner->via)) : std::string("none");
  j["ms"] = ms;
  NopayOrderedJson tried = NopayOrderedJson::array();
  for (size_t i = 0; i < attempts.size() && i < kNopayRaceTried; ++i) {
    tried.push_back(attempts[i].toJson());
  }
  j["tried"] = std::move(tried);
  return j;
}

NopayApiRace::NopayApiRace(std::shared_ptr<NopayHttpSender> transport, Duration probeTimeout)
    : transport_(std::move(transport)), probeTimeout_(probeTimeout) {}

Task<std::optional<std::string>> NopayApiRace::probe(NopayBase base) const {
  NopayHttpRequest request;
  request.method = "GET";
  request.baseUrl = base.url;
  request.path = "/health";
  request.headers = {{"Accept", "application/json"}};
  request.timeout = probeTimeout_;
  Task<std::optional<std::string>> once = nopayProbeOnce(transport_, std::move(request));
  // The outer limit is one second longer than the request's own, 6 s for a 5 s probe, so the
  // transport can normally report first. The outer optional is empty when that limit passed, the
  // inner one when the probe succeeded.
  Task<std::optional<std::optional<std::string>>> bounded =
      withTimeout(std::move(once), probeTimeout_ + std::chrono::seconds(1));
  auto outcome = co_await bounded;
  if (!outcome) co_return std::string("timeout");
  co_return *outcome;
}

Task<NopayRaceResult> NopayApiRace::run(std::vector<NopayBase> bases) const {
  if (bases.empty()) co_return NopayRaceResult{};
  auto shared = std::make_shared<NopayRaceShared>();
  shared->start = scheduler().now();
  // Set to the full number before the first probe starts, so an early failure cannot bring the
  // count to zero while others are still to be spawned.
  shared->pending = bases.size();
  Task<NopayRaceResult> decided = shared->done.future();
  for (auto& base : bases) {
    spawn(nopayRaceOne(*this, std::move(base), shared), "nopay base probe");
  }
  co_return co_await decided;
}

}  // namespace quelvo
