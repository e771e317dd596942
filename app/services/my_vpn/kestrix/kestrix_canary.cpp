/*
 * Gathers what the engine is started with from the keyring and the API seams and turns it into one
 * options object. `prepare` runs the port plan load, the grant lookup and the battery saver read
 * side by side, joins them, and lets `startOptions` merge the results into the grant's JSON.
 * Keyring and seam failures are caught near the call and become a default, so a start goes on with
 * fewer options. The process-wide state holds the remembered connection mode and the grant fetches
 * under way. `fromJournal` stands apart and works on log lines alone.
 */
#include "services/my_vpn/kestrix/kestrix_canary.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/single_flight.h"
#include "models/lenient_text.h"
#include "platform/secure_storage.h"
#include "services/my_vpn/kestrix/kestrix_api_seams.h"
#include "services/my_vpn/protocols/kestrix_payload.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {

namespace {

constexpr Logger kKestrixCanaryLog("KESTRIX");

using json = nlohmann::json;
using MaybeText = std::optional<std::string>;

// One instance per process. The fetch table sits behind a pointer so that the test reset can swap
// in a new one.
struct CanaryState {
  std::optional<std::pair<std::string, std::string>> connectionMode;  // service id, mode
  // Keyed by the grant's keyring entry name.
  std::unique_ptr<SingleFlight<std::string, MaybeText>> inFlightGrants =
      std::make_unique<SingleFlight<std::string, MaybeText>>();
};

CanaryState& kestrixCanaryState() { return lastingProcessInstance<CanaryState>(); }

bool isMode(std::string_view mode) {
  return mode == kKestrixModeAuto || mode == kKestrixModeU1 || mode == kKestrixModeU2;
}

// "auto" is a valid mode but forces nothing, so it adds no member to the options and is stored as
// a missing entry.
bool isForcedMode(std::string_view mode) {
  return mode == kKestrixModeU1 || mode == kKestrixModeU2;
}

// Throws instead of returning null, so a missing keyring takes the same catch path as a failed
// read or write.
std::shared_ptr<SecureStorage> keyring() {
  auto storage = platformService<SecureStorage>();
  if (!storage) throw PlatformException(kPlatformUnavailable, "no keyring");
  return storage;
}

// A keyring read whose failure reads as nothing stored.
Task<MaybeText> readQuietly(std::string key) {
  MaybeText value;
  try {
    auto storage = keyring();
    Task<MaybeText> reading = storage->read(key);
    value = co_await reading;
  } catch (const std::exception&) {
    value.reset();
  }
  co_return value;
}

// Writes `value`, or deletes the entry when there is none; false when the keyring failed.
Task<bool> changeQuietly(std::string key, MaybeText value) {
  bool changed = true;
  try {
    auto storage = keyring();
    if (value) {
      Task<void> writing = storage->write(key, *value);
      co_await writing;
    } else {
      Task<void> removing = storage->remove(key);
      co_await removing;
    }
  } catch (const std::exception&) {
    kKestrixCanaryLog.warn("start setting {} not changed: {}", key,
                           describeCurrentException().type);
    changed = false;
  }
  co_return changed;
}

// The grant's decoded payload object, or none.
std::optional<json> grantPayload(const MaybeText& grant) {
  if (!grant) return std::nullopt;
  return kestrixEnvelopePayload(*grant);
}

// An absent answer leaves the stored entry as it was. The result of storing is ignored on purpose:
// a grant the keyring would not take still serves this start.
Task<MaybeText> fetchAndStore(std::string entry, std::string serviceId, std::string deviceId) {
  // A copy: the seam may be replaced while the fetch runs.
  const auto fetch = kestrixApiSeams().kestrixFeatures;
  if (!fetch) co_return std::nullopt;
  Task<MaybeText> fetching = fetch(serviceId, deviceId);
  MaybeText grant = co_await fetching;
  if (!grant) co_return std::nullopt;
  Task<bool> storing = changeQuietly(entry, grant);
  co_await storing;
  co_return grant;
}

// One fetch per grant entry at a time; the first caller's fetch serves every later one.
Task<MaybeText> refreshEntry(std::string entry, std::string serviceId, std::string deviceId) {
  // The entry name holds service and device, so fetches for different devices don't wait for each
  // other. The ids are captured by value because the fetch can outlive this call.
  return kestrixCanaryState().inFlightGrants->run(
      entry, [entry, serviceId, deviceId] { return fetchAndStore(entry, serviceId, deviceId); });
}

// Turns a failure into "no grant", because `loadGrant` may return without waiting for this task
// and then nobody would receive the exception. An empty `refresh` also gives none.
Task<MaybeText> refreshQuietly(KestrixCanary::Refresh refresh) {
  MaybeText grant;
  try {
    if (refresh) {
      Task<MaybeText> refreshing = refresh();
      grant = co_await refreshing;
    }
  } catch (const std::exception&) {
    kKestrixCanaryLog.warn("features grant not refreshed: {}", describeCurrentException().type);
    grant.reset();
  }
  co_return grant;
}

// The grant's keyring entry uses the raw ids: it is a keyring name, never a path.
Task<MaybeText> grantFor(std::string serviceId, std::string deviceId) {
  // Service "s1" and device "d1" give the entry "kestrix_grant_s1_d1".
  const std::string entry = kKestrixGrantKeyPrefix + serviceId + "_" + deviceId;
  Task<MaybeText> reading = readQuietly(entry);
  MaybeText stored = co_await reading;
  KestrixCanary::Refresh refresh = [entry, serviceId, deviceId] {
    return refreshEntry(entry, serviceId, deviceId);
  };
  Task<MaybeText> loading = KestrixCanary::loadGrant(std::move(stored), std::move(refresh));
  co_return co_await loading;
}

Task<void> loadPortPlan(std::string serviceId) {
  // The local copy keeps the function alive until the load has ended, even if the seam is replaced
  // meanwhile.
  const auto load = kestrixApiSeams().loadKestrixPortDistribution;
  if (!load) co_return;
  try {
    Task<void> loading = load(serviceId);
    co_await loading;
  } catch (const std::exception&) {
    kKestrixCanaryLog.warn("port plan not loaded: {}", describeCurrentException().type);
  }
}

// Reads what is in memory without waiting, so call it after `loadPortPlan` has finished. An empty
// seam or an exception counts as no ports.
std::optional<std::vector<std::string>> carrierPorts(const std::string& serviceId) {
  const auto ports = kestrixApiSeams().getKestrixCustomCarrierPortsForEngine;
  if (!ports) return std::nullopt;
  try {
    return ports(serviceId);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Its length is used below to step back from the end of a mark, so that the text cut out begins
// with the prefix itself.
constexpr std::string_view kGenerationPrefix = "KESTRIX/";

// "protocol (KESTRIX/[12][^,]*)": the first group, trimmed.
std::optional<std::string> protocolIn(std::string_view line) {
  constexpr std::string_view mark = "protocol KESTRIX/";
  // Goes on to later mentions when the digit after one is neither 1 nor 2. For "protocol KESTRIX/2
  // fast, port 5" the result is "KESTRIX/2 fast"; without a comma the rest of the line is taken.
  for (size_t at = line.find(mark); at != std::string_view::npos; at = line.find(mark, at + 1)) {
    const size_t digit = at + mark.size();
    if (digit >= line.size() || (line[digit] != '1' && line[digit] != '2')) continue;
    const size_t start = at + mark.size() - kGenerationPrefix.size();
    const size_t end = line.find(',', digit);
    return trimText(line.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return std::nullopt;
}

struct PoolMatch {
  std::string pool;
  std::string generations;
};

// "pool (KESTRIX/(1\+2|2) .*?)(, dropped|$)": the first group trimmed, and the second.
std::optional<PoolMatch> poolIn(std::string_view line) {
  constexpr std::string_view mark = "pool KESTRIX/";
  for (size_t at = line.find(mark); at != std::string_view::npos; at = line.find(mark, at + 1)) {
    const std::string_view rest = line.substr(at + mark.size());
    std::string_view generations;
    // The space belongs to the test: "2 " matches, while "20 " is passed over and the search goes
    // on to the next mention.
    if (rest.substr(0, 4) == "1+2 ") {
      generations = "1+2";
    } else if (rest.substr(0, 2) == "2 ") {
      generations = "2";
    } else {
      continue;
    }
    const size_t start = at + mark.size() - kGenerationPrefix.size();
    // Skips the generations and the space after them before looking for the end. In "pool
    // KESTRIX/1+2 a-b, dropped 3" the mark is 13 long, so `start` is 13 - 8 = 5 and `tail` is 13 +
    // 3 + 1 = 17; the pool is "KESTRIX/1+2 a-b".
    const size_t tail = at + mark.size() + generations.size() + 1;
    const size_t end = line.find(", dropped", tail);
    return PoolMatch{
        trimText(line.substr(start, end == std::string_view::npos ? end : end - start)),
        std::string(generations)};
  }
  return std::nullopt;
}

}  // namespace

KestrixApiSeams& kestrixApiSeams() { return lastingProcessInstance<KestrixApiSeams>(); }

// Empty for no grant, an undecodable one and one without a "features" array alike, so a caller
// that must tell these apart has to look at the grant too. Array items that aren't strings are
// skipped.
std::vector<std::string> KestrixCanary::grantFeatures(const MaybeText& grant) {
  std::vector<std::string> names;
  const auto payload = grantPayload(grant);
  if (!payload) return names;
  const json* features = jsonMember(*payload, "features");
  if (features == nullptr || !features->is_array()) return names;
  for (const auto& feature : *features) {
    if (feature.is_string()) names.push_back(feature.get<std::string>());
  }
  return names;
}

// None when the date is missing or can't be parsed; `loadGrant` then waits for the refresh as if
// the grant had run out.
std::optional<WallTime> KestrixCanary::grantExpiry(const MaybeText& grant) {
  const auto payload = grantPayload(grant);
  if (!payload) return std::nullopt;
  const json* expires = jsonMember(*payload, "expires_at");
  if (expires == nullptr || !expires->is_string()) return std::nullopt;
  const auto date = parseLenientDate(expires->get_ref<const std::string&>());
  if (!date) return std::nullopt;
  return date->time;
}

Task<MaybeText> KestrixCanary::loadGrant(MaybeText stored, Refresh refresh) {
  const auto expiry = grantExpiry(stored);
  const auto now = scheduler().wallNow();
  // Runs in every case, so a fresh grant is still renewed in the background.
  Task<MaybeText> refreshing = refreshQuietly(std::move(refresh));
  // The comparison is strict: 61 seconds left answers at once, exactly 60 waits for the refresh.
  if (stored && expiry && *expiry - now > kKestrixGrantFreshFor) co_return stored;
  MaybeText fresh = co_await refreshing;
  co_return fresh ? fresh : stored;
}

// Merges the start settings into the grant's text. With "v2" among the features, mode "u1" adds
// "diagnostic_mode" and sets "force_kestrix1", while "u2" adds "diagnostic_mode" alone; without
// "v2" the mode is ignored.
KestrixStartOptions KestrixCanary::startOptions(
    const std::string& grant, const std::vector<std::string>& features, const std::string& mode,
    bool batterySaver, const std::optional<std::vector<std::string>>& ports) {
  const bool offersV2 = std::find(features.begin(), features.end(), "v2") != features.end();
  const bool modeApplies = offersV2 && isForcedMode(mode);
  KestrixStartOptions options = KestrixStartOptions::object();
  // With nothing to add, the grant goes out exactly as it came instead of being parsed and written
  // again.
  if (!modeApplies && !batterySaver && !ports) {
    options["features"] = grant;
    return options;
  }
  std::string text = grant;
  // The ordered type keeps the grant's members in their order. An empty grant starts from {}, so
  // battery saver alone gives {"battery_saver":true}. A grant that parses to something other than
  // an object is passed on unchanged.
  nlohmann::ordered_json object =
      grant.empty() ? nlohmann::ordered_json::object() : parseOrderedJsonBounded(grant);
  if (object.is_object()) {
    // Beside the grant's own members ("payload" among them), outside the signed payload.
    if (modeApplies) object["diagnostic_mode"] = mode;
    if (batterySaver) object["battery_saver"] = true;
    if (ports) object["carrier_ports"] = *ports;
    // A strict dump throws on text that isn't valid UTF-8; the grant is then used without the
    // additions.
    try {
      text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const std::exception&) {
      text = grant;
    }
  }
  options["features"] = text;
  if (modeApplies && mode == kKestrixModeU1) options["force_kestrix1"] = true;
  return options;
}

Task<KestrixStartOptions> KestrixCanary::prepare(MaybeText serviceId, MaybeText deviceId) {
  if (!serviceId || serviceId->empty() || !deviceId) co_return KestrixStartOptions::object();
  const std::string service = *serviceId;

  // All three are started before the first wait, so the start takes about as long as the slowest
  // of them rather than their sum.
  Task<void> portPlan = loadPortPlan(service);
  Task<MaybeText> granting = grantFor(service, *deviceId);
  Task<bool> saving = batterySaver();

  co_await portPlan;
  // Must follow the wait above, since the ports come from the plan it loads.
  const auto ports = carrierPorts(service);

  const MaybeText grant = co_await granting;
  const std::vector<std::string> features = grantFeatures(grant);
  // The marker follows the latest grant: "v2" sets it and a grant without "v2" removes it. With no
  // grant at all, nothing is known and the marker stays.
  if (std::find(features.begin(), features.end(), "v2") != features.end()) {
    Task<bool> marking = changeQuietly(kKestrixOffersV2Key, std::string("1"));
    co_await marking;
  } else if (grant) {
    Task<bool> clearing = changeQuietly(kKestrixOffersV2Key, std::nullopt);
    co_await clearing;
  }

  const bool saver = co_await saving;
  // A grant without readable features isn't handed on; the battery saver and the ports still are,
  // through the call below with an empty grant and "auto".
  if (grant && !features.empty()) {
    Task<std::string> reading = diagnosticMode();
    const std::string stored = co_await reading;
    co_return startOptions(*grant, features, modeFor(service, stored), saver, ports);
  }
  if (!saver && !ports) co_return KestrixStartOptions::object();
  co_return startOptions("", {}, kKestrixModeAuto, saver, ports);
}

// A valid stored mode wins. The force entry is read when there is none, and its "1" means "u1". A
// keyring failure gives "auto".
Task<std::string> KestrixCanary::diagnosticMode() {
  std::string mode = kKestrixModeAuto;
  try {
    auto storage = keyring();
    Task<MaybeText> reading = storage->read(kKestrixDiagnosticModeKey);
    const MaybeText stored = co_await reading;
    if (stored && isMode(*stored)) {
      mode = *stored;
    } else {
      Task<MaybeText> readingForce = storage->read(kKestrixForceKestrix1Key);
      const MaybeText force = co_await readingForce;
      if (force == "1") mode = kKestrixModeU1;
    }
  } catch (const std::exception&) {
    mode = kKestrixModeAuto;
  }
  co_return mode;
}

Task<void> KestrixCanary::setDiagnosticMode(std::string mode) {
  try {
    auto storage = keyring();
    // Removed before the mode is changed: "auto" is stored as no entry, so a force entry left
    // behind would make `diagnosticMode` answer "u1" again. If this removal fails, the stored mode
    // isn't touched.
    Task<void> dropping = storage->remove(kKestrixForceKestrix1Key);
    co_await dropping;
    if (isForcedMode(mode)) {
      Task<void> writing = storage->write(kKestrixDiagnosticModeKey, mode);
      co_await writing;
    } else {
      Task<void> removing = storage->remove(kKestrixDiagnosticModeKey);
      co_await removing;
    }
  } catch (const std::exception&) {
    kKestrixCanaryLog.warn("diagnostic mode not stored: {}", describeCurrentException().type);
  }
}

Task<bool> KestrixCanary::batterySaver() {
  Task<MaybeText> reading = readQuietly(kKestrixBatterySaverKey);
  const MaybeText stored = co_await reading;
  co_return stored == "1";
}

// Off is stored as a missing entry, which `batterySaver` reads as false.
Task<bool> KestrixCanary::setBatterySaver(bool on) {
  return changeQuietly(kKestrixBatterySaverKey, on ? MaybeText("1") : std::nullopt);
}

void KestrixCanary::setConnectionMode(const std::string& serviceId, MaybeText mode) {
  auto& held = kestrixCanaryState().connectionMode;
  if (!serviceId.empty() && mode && isMode(*mode)) {
    held.emplace(serviceId, *mode);
  } else {
    held.reset();
  }
}

MaybeText KestrixCanary::connectionModeFor(const std::string& serviceId) {
  const auto& held = kestrixCanaryState().connectionMode;
  if (held && held->first == serviceId) return held->second;
  return std::nullopt;
}

// The remembered mode takes precedence even when it is "auto", so it can suspend a stored "u1" for
// that service.
std::string KestrixCanary::modeFor(const std::string& serviceId, const std::string& storedMode) {
  return connectionModeFor(serviceId).value_or(storedMode);
}

KestrixJournalReading KestrixCanary::fromJournal(const std::vector<std::string>& lines) {
  KestrixJournalReading reading;
  // Walks from the newest line to the oldest, so the first value found for each field is the
  // latest one.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = *it;
    const bool carrierReady = line.find("carrier ready") != std::string_view::npos;
    if (!reading.protocol) reading.protocol = protocolIn(line);
    if (!reading.pool) {
      if (auto match = poolIn(line)) {
        reading.pool = std::move(match->pool);
        // A pool line also tells the generation, as in "KESTRIX/1+2", but a protocol already read
        // from this line or a newer one is kept. Both fields are therefore set once a pool is
        // found, and the loop ends there.
        if (!reading.protocol)
          reading.protocol = std::string(kGenerationPrefix) + match->generations;
      }
    }
    // Tested after the line has been read, so the "carrier ready" line itself still counts.
    if (carrierReady || (reading.pool && reading.protocol)) break;
  }
  return reading;
}

void KestrixCanary::resetForTest() {
  auto& s = kestrixCanaryState();
  s.connectionMode.reset();
  s.inFlightGrants = std::make_unique<SingleFlight<std::string, MaybeText>>();
}

}  // namespace quelvo
