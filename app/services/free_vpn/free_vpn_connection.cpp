/*
 * Keeps the process-wide state of free connections and the rules that judge sessions, profiles and
 * device keys. The takeover request, route override, snapshot and last saved route each carry the
 * owner they were made for, and readers ignore them once freeOwnerNow() gives another. Takeover
 * and override are spent by the next allocation that reaches them, and the allocation writes back
 * the snapshot and the cities it was granted. The rules touch none of this state: they compare
 * JSON from the backend or daemon with what was asked and answer none, false or "busy" when
 * something does not fit.
 */
#include "services/free_vpn/free_vpn_connection.h"

#include <algorithm>
#include <memory>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "services/free_vpn/free_vpn_connection_state.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "utils/process_instance.h"
#include "utils/service_dates.h"

namespace quelvo {

namespace {

using json = nlohmann::json;

struct FreeConnectionNote {
  std::string owner;
};

// A route for the next allocation only. The exit is stored beside the cities so that it can be
// compared with the saved route when the override is consumed.
struct FreeRouteOverride {
  std::string owner;
  FreeVpnConnection::CityIds cityIds;
  int64_t exitCityId = 0;
};

// The last capabilities and configuration read together. The time is monotonic and decides how
// long they may be reused.
struct FreeSnapshotNote {
  std::string owner;
  FreeVpnCapabilities capabilities;
  json config;
  MonoTime takenAt;
};

// The route last saved or allocated, with the configuration revision it belongs to, or none when
// no revision is known.
struct FreeLastSavedNote {
  std::string owner;
  FreeVpnConnection::CityIds cityIds;
  std::optional<std::string> revision;
};

// One instance serves the whole process, so account changes are handled by comparing owners, not
// by clearing it.
struct FreeConnectionState {
  std::optional<FreeVpnError> lastError;
  std::optional<std::string> pendingTakeover;  // owner
  std::optional<FreeRouteOverride> routeOverride;
  std::optional<FreeSnapshotNote> snapshot;
  std::optional<FreeLastSavedNote> lastSaved;
  bool operationInFlight = false;
  std::optional<std::string> pendingBaseRevision;
};

std::optional<int64_t> freeIntegerOf(const json& value) {
  // Tested first because nlohmann also counts unsigned numbers as integers, and a value above
  // INT64_MAX would turn negative in the cast. Floating-point numbers are refused, so 7.0 is no
  // city id.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

const json& freeMember(const json& object, const char* key) {
  // A static null gives missing members something lasting to refer to. A member that is found
  // lives inside `object`, so the result must not outlive it.
  static const json kNull;
  const json* m = object.is_object() ? jsonMember(object, key) : nullptr;
  return m ? *m : kNull;
}

std::optional<std::string> freeTextMember(const json& object, const char* key) {
  const json& v = freeMember(object, key);
  // Text of the wrong type counts as missing, which lets callers test one optional.
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// Lists keep their order, objects sort their keys; an object with a key that is no text is null.
json freeCanonical(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& e : value) out.push_back(freeCanonical(e));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();  // nlohmann's object keeps its keys sorted
    for (const auto& [k, v] : value.items()) out[k] = freeCanonical(v);
    return out;
  }
  return value;
}

// The engine's seam: the allocation's reason, or "free_unavailable" when it has none.
Task<FreeAllocation> freeEngineAllocate(std::function<bool()> isCurrent) {
  Task<FreeAllocationResult> allocating =
      FreeVpnConnection::allocateSavedDetailed(std::move(isCurrent));
  FreeAllocationResult result = co_await allocating;
  FreeAllocation out;
  out.service = std::move(result.service);
  // A cancelled attempt has no error, so errorReason keeps its default.
  if (result.error) out.errorReason = result.error->reason;
  co_return out;
}

// Created on first use and shared by the functions below.
FreeConnectionState& freeConnectionState() { return processInstance<FreeConnectionState>(); }

}  // namespace

void FreeVpnConnection::resetForTest() { processSlot<FreeConnectionState>().reset(); }

// Must run before the engine allocates through this seam, as it puts the function into the
// neighbour slot.
void FreeVpnConnection::install() {
  myVpnConnectNeighbours().allocateSavedDetailed.install(&freeEngineAllocate);
}

// The reference follows the live state, and the next allocation clears it at its start, so copy
// the error to keep it.
const std::optional<FreeVpnError>& FreeVpnConnection::lastError() {
  return freeConnectionState().lastError;
}

bool FreeVpnConnection::operationInFlight() { return freeConnectionState().operationInFlight; }

// Handed out as a mutable reference: callers set and clear the value directly.
std::optional<std::string>& FreeVpnConnection::pendingBaseRevision() {
  return freeConnectionState().pendingBaseRevision;
}

// Worked out from the present access token at each call, so notes made under another account stop
// matching as soon as the token changes.
std::string freeOwnerNow() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// ---- takeover and route override ----

void FreeVpnConnection::requestTakeoverOnNextAllocate() {
  freeConnectionState().pendingTakeover = freeOwnerNow();
}

bool FreeVpnConnection::_consumeTakeover() {
  auto& s = freeConnectionState();
  const auto pending = std::move(s.pendingTakeover);
  // Moving from an optional leaves it engaged, so without this reset the request would be seen
  // again.
  s.pendingTakeover.reset();
  // A request made under another account is spent too, but has no effect.
  return pending && *pending == freeOwnerNow();
}

void FreeVpnConnection::useRouteOnNextAllocate(CityIds cityIds, int64_t exitCityId) {
  freeConnectionState().routeOverride =
      FreeRouteOverride{freeOwnerNow(), std::move(cityIds), exitCityId};
}

void FreeVpnConnection::clearRouteOverride() { freeConnectionState().routeOverride.reset(); }

// Takes the override out whatever the outcome, then returns it only if it is a pair for the same
// owner whose exit equals the saved route's last city.
std::optional<FreeVpnConnection::CityIds> FreeVpnConnection::_consumeRouteOverride(
    const CityIds& saved) {
  auto& s = freeConnectionState();
  const auto o = std::move(s.routeOverride);
  s.routeOverride.reset();
  if (!o || o->owner != freeOwnerNow()) return std::nullopt;
  // Saved [7] or [5, 7] accepts an override leaving at 7. If the saved exit has since become 9,
  // the override is stale and the saved route stands.
  if (saved.empty() || saved.size() > 2 || saved.back() != o->exitCityId) return std::nullopt;
  if (o->cityIds.size() != 2 || o->cityIds.back() != o->exitCityId) return std::nullopt;
  return o->cityIds;
}

// ---- notes ----

void FreeVpnConnection::_noteAllocatedCities(const json& session, const CityIds& cityIds) {
  auto& s = freeConnectionState();
  const std::string owner = freeOwnerNow();
  std::optional<std::string> revision;
  const json* r = &freeMember(session, "config_revision");
  // The session's own revision comes first, then the one in its config.
  if (r->is_null()) r = &freeMember(freeMember(session, "config"), "config_revision");
  if (!r->is_null()) {
    // A revision that is present but empty or not text yields none; it does not fall back to the
    // older one.
    if (r->is_string() && !r->get<std::string>().empty()) revision = r->get<std::string>();
  } else if (s.lastSaved && s.lastSaved->owner == owner) {
    // The answer named no revision, so the one known for this owner is carried over rather than
    // lost.
    revision = s.lastSaved->revision;
  }
  s.lastSaved = FreeLastSavedNote{owner, cityIds, revision};
  // Keeps the snapshot in line with the granted cities. Its time is not renewed, so it still
  // expires when it would have.
  if (s.snapshot && s.snapshot->owner == owner) s.snapshot->config["city_ids"] = cityIds;
}

void FreeVpnConnection::_noteSaved(const json& data, const CityIds& cityIds) {
  auto& s = freeConnectionState();
  // A save makes the earlier configuration out of date, so the next reader has to fetch it.
  s.snapshot.reset();
  std::optional<std::string> revision = freeTextMember(data, "config_revision");
  if (revision && revision->empty()) revision.reset();
  CityIds route = cityIds;
  if (const json& ids = freeMember(data, "city_ids"); ids.is_array() && !ids.empty()) {
    CityIds stored;
    for (const auto& e : ids) {
      if (const auto v = freeIntegerOf(e)) stored.push_back(*v);
    }
    // The stored route is used only if each entry was an integer. From ["x", 7] only 7 survives,
    // one entry against two, and the route passed in is kept.
    if (stored.size() == ids.size()) route = std::move(stored);
  }
  s.lastSaved = FreeLastSavedNote{freeOwnerNow(), std::move(route), std::move(revision)};
}

// Gives copies, so later changes to the state do not reach the caller. A snapshot exactly at the
// freshness limit still counts.
std::optional<FreeSavedSnapshot> FreeVpnConnection::recentSavedSnapshot() {
  const auto& s = freeConnectionState();
  if (!s.snapshot || s.snapshot->owner != freeOwnerNow()) return std::nullopt;
  // The monotonic clock: a wall clock set back would keep a stale snapshot fresh for ever.
  if (scheduler().now() - s.snapshot->takenAt > kFreeSnapshotFreshness) return std::nullopt;
  return FreeSavedSnapshot{s.snapshot->capabilities, s.snapshot->config};
}

// Works once: the note is removed even when it belongs to another owner.
std::optional<FreeLastSaved> FreeVpnConnection::takeLastSaved() {
  auto& s = freeConnectionState();
  auto note = std::move(s.lastSaved);
  s.lastSaved.reset();
  if (!note || note->owner != freeOwnerNow()) return std::nullopt;
  return FreeLastSaved{std::move(note->cityIds), std::move(note->revision)};
}

void freeNoteSnapshot(const FreeVpnCapabilities& capabilities, const json& config) {
  freeConnectionState().snapshot =
      FreeSnapshotNote{freeOwnerNow(), capabilities, config, scheduler().now()};
}

void freeClearSnapshot() { freeConnectionState().snapshot.reset(); }

void freeDropLastSaved() { freeConnectionState().lastSaved.reset(); }

void freeSetLastError(const std::optional<FreeVpnError>& error) {
  freeConnectionState().lastError = error;
}

void freeSetOperationInFlight(bool on) { freeConnectionState().operationInFlight = on; }

// Reads the revision without consuming the note, unlike takeLastSaved().
std::optional<std::string> freeLastSavedRevisionForOwner() {
  const auto& s = freeConnectionState();
  if (!s.lastSaved || s.lastSaved->owner != freeOwnerNow()) return std::nullopt;
  return s.lastSaved->revision;
}

// ---- pure rules ----

std::optional<FreeVpnConnection::CityIds> FreeVpnConnection::routeOf(const json& value) {
  // A route is one city, or an entry followed by an exit.
  if (!value.is_array() || value.empty() || value.size() > 2) return std::nullopt;
  CityIds ids;
  for (const auto& e : value) {
    const auto v = freeIntegerOf(e);
    if (!v || *v < 1) return std::nullopt;
    ids.push_back(*v);
  }
  // Entry and exit must differ: [7, 7] is refused, not shortened to [7].
  if (ids.size() == 2 && ids[0] == ids[1]) return std::nullopt;
  return ids;
}

bool FreeVpnConnection::_sameConfiguration(const json& a, const json& b) {
  // Compares the text of both values with sorted keys. The order of keys does not matter, but the
  // order of lists does: [3, 7] and [7, 3] are different routes.
  return freeCanonical(a).dump() == freeCanonical(b).dump();
}

// "busy" means the status cannot be understood and nothing should be sent, "session" asks for a
// new session, and "refresh" reuses the one described. The time is passed in, which keeps the
// result dependent on the arguments alone.
FreeAllocationDecision FreeVpnConnection::allocationDecision(const json& status,
                                                             const CityIds& cityIds,
                                                             const std::string& countryCode,
                                                             const json& splitRules,
                                                             WallTime nowUtc) {
  const FreeAllocationDecision busy{"busy", std::nullopt}, fresh{"session", std::nullopt};
  // A missing session member is an unclear answer, whereas an explicit null below says there is no
  // session.
  if (!status.is_object() || !status.contains("session")) return busy;
  const json& session = status["session"];
  if (session.is_null()) return fresh;
  if (!session.is_object()) return busy;
  const auto state = freeTextMember(session, "state");
  // Checked before the date, because an ended session needs no valid expiry to be replaced.
  if (state == std::optional<std::string>("ended")) return fresh;
  const auto expiresText = freeTextMember(session, "expires_at");
  const auto expires = expiresText ? parseServiceDate(*expiresText) : std::nullopt;
  if (!expires) return busy;
  if (state != "active" && state != "releasing" && state != "reserved") return busy;
  const auto id = freeTextMember(session, "session_id");
  const json& config = freeMember(session, "config");
  // A refresh needs an unexpired active session with the same country, cities and rules. An active
  // session on [3, 7] with [7] requested fails the city comparison and leads to a new session.
  if (*expires > nowUtc && state == "active" && id && isFreeSessionUuid(*id) &&
      config.is_object() &&
      freeTextMember(config, "domestic_country_code") == std::optional<std::string>(countryCode) &&
      _sameConfiguration(freeMember(config, "city_ids"), json(cityIds))) {
    const json& rules = freeMember(config, "split_rules");
    // A config without split_rules equals an empty list, so having no rules on either side still
    // allows a refresh.
    if (_sameConfiguration(rules.is_null() ? json::array() : rules, splitRules))
      return {"refresh", *id};
  }
  // Reached by sessions that are expired, releasing, reserved or set up differently.
  return fresh;
}

// Picks the granted route from the signed policy, the session's fields or the request, in that
// order of preference, for validProfile to check afterwards.
FreeVpnConnection::CityIds FreeVpnConnection::resolveAllocatedCityIds(const json& session,
                                                                      const json& payload,
                                                                      const CityIds& requested) {
  const json& policy = freeMember(payload, "free_policy");
  const auto signedRoute =
      policy.is_object() ? routeOf(freeMember(policy, "selected_city_ids")) : std::nullopt;
  std::optional<CityIds> server = routeOf(freeMember(session, "city_ids"));
  if (!server) server = routeOf(freeMember(freeMember(session, "config"), "city_ids"));
  // Last resort for a session that names a single city instead of a list.
  if (!server) {
    if (const auto one = freeIntegerOf(freeMember(session, "city_id")); one && *one >= 1)
      server = CityIds{*one};
  }
  // The signed route counts only if it ends at its own default exit and the server's route is
  // absent or equal. With [3, 7] signed and [7] from the server, [7] is returned, and validProfile
  // then refuses the profile because the lengths differ.
  if (signedRoute && freeIntegerOf(freeMember(policy, "default_exit_city_id")) ==
                         std::optional<int64_t>(signedRoute->back())) {
    if (!server || *server == *signedRoute) return *signedRoute;
  }
  return server ? *server : requested;
}

bool FreeVpnConnection::validProfile(const json& payload, const std::string& sessionId,
                                     const FreeDomesticPolicy& policy, const CityIds& cityIds,
                                     std::optional<int64_t> expectedRateMbps) {
  if (freeTextMember(payload, "profile_type") != std::optional<std::string>("free")) return false;
  if (freeTextMember(payload, "free_session_id") != std::optional<std::string>(sessionId))
    return false;
  const json& p = freeMember(payload, "free_policy");
  // Only a JSON true passes; 1 or "true" is refused.
  if (!p.is_object() || freeMember(p, "mandatory") != json(true)) return false;
  const auto rate = freeIntegerOf(freeMember(p, "rate_kbps"));
  if (!rate || *rate <= 0) return false;
  // The limit is in Mbps and the profile in kbps, so 10 requires exactly 10000. No expectation, or
  // zero, leaves only the check that the rate is positive.
  if (expectedRateMbps && *expectedRateMbps > 0 && *rate != *expectedRateMbps * 1000) return false;
  const auto maxLocations = freeIntegerOf(freeMember(p, "max_locations"));
  // The profile must permit at least as many locations as the route has, so a pair needs two or
  // more.
  if (!maxLocations || *maxLocations < static_cast<int64_t>(cityIds.size())) return false;
  if (cityIds.empty() || cityIds.size() > 2) return false;
  const json& selected = freeMember(p, "selected_city_ids");
  if (!selected.is_array() || selected.size() != cityIds.size()) return false;
  if (freeIntegerOf(freeMember(p, "default_exit_city_id")) !=
      std::optional<int64_t>(cityIds.back()))
    return false;
  // Compared position by position, as swapping entry and exit would be another route.
  for (size_t i = 0; i < cityIds.size(); ++i) {
    if (freeIntegerOf(selected[i]) != std::optional<int64_t>(cityIds[i])) return false;
  }
  // The profile names these members differently, so they are copied under the names
  // FreeDomesticPolicy::fromJson reads. A missing member arrives there as null.
  RecordJson record = RecordJson::object();
  record["version"] = RecordJson::parse(freeMember(p, "rules_version").dump());
  record["country_code"] = RecordJson::parse(freeMember(p, "country_code").dump());
  record["direct_domains"] = RecordJson::parse(freeMember(p, "domains").dump());
  const auto enforced = FreeDomesticPolicy::fromJson(record);
  // Version, country and domains must all equal the policy the session was requested with.
  return enforced && enforced->version == policy.version &&
         enforced->countryCode == policy.countryCode &&
         enforced->directDomains == policy.directDomains;
}

bool FreeVpnConnection::validPublicIdentity(const json& data) {
  // The app needs only the public half, so a reply that carries a seed or private key is refused
  // outright.
  if (!data.is_object() || data.contains("seed") || data.contains("private_key")) return false;
  const auto keyId = freeTextMember(data, "key_id");
  const auto publicKey = freeTextMember(data, "public_key");
  if (!keyId || keyId->empty() || keyId->size() > 128) return false;
  if (!publicKey || publicKey->size() > 512) return false;
  std::vector<std::string> parts;
  std::string part;
  for (const char c : *publicKey) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!part.empty()) parts.push_back(std::move(part));
      // A moved-from string has an unspecified value, so it is cleared before the next part is
      // collected.
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  // Exactly a type and a key: a trailing comment, usual in SSH key files, makes three parts and is
  // refused.
  if (parts.size() != 2 || parts[0] != "ssh-ed25519") return false;
  const auto bytes = base64Decode(parts[1]);
  // The length is given because the text contains zero bytes and would otherwise end at the first.
  // An SSH Ed25519 key blob is this 19-byte prefix, two length fields around the type name, plus
  // 32 key bytes: 51 in all.
  static const std::string kPrefix = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
  return bytes && bytes->size() == 51 && bytes->compare(0, kPrefix.size(), kPrefix) == 0;
}

ActiveService FreeVpnConnection::freeService(const std::string& sessionId,
                                             const FreeDomesticPolicy& policy,
                                             const std::string& envelopeText) {
  ActiveServiceFields s;
  // The same form that freeEngineRuns compares with the engine's active service.
  s.id = std::string(kFreeServicePrefix) + sessionId;
  s.location = "FREE";
  s.protocolId = "quelvo-kestrix";
  s.dateRenews = "";
  s.serviceTier = ConsumerVpnTier::free;
  s.vpnTier = "free";
  s.splitTunneling = true;
  s.freeDomesticPolicy = policy;
  ServiceProtocol protocol;
  protocol.id = "quelvo-kestrix";
  protocol.name = "quelvo-kestrix";
  // Carries the envelope text exactly as it was verified; Base64 only wraps it.
  protocol.artefacts = {{"config_json", base64Encode(envelopeText)}};
  s.protocols = {std::move(protocol)};
  return ActiveService(std::move(s));
}

}  // namespace quelvo
