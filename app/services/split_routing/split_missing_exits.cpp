/*
 * Works out which configured exits are missing and publishes them through revision. A check picks
 * the split owner, clears what belonged to another account, fetches and adopts the configuration,
 * loads the application presets and then stores the resulting set. State can change during each
 * await, so the test epoch and the session are compared again after both of them. Dismissals are
 * remembered by entry and missing ids, apart from the set itself.
 */
#include "services/split_routing/split_missing_exits.h"

#include <algorithm>

#include "foundation/log.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/split_routing/app_route_preset_store.h"
#include "services/split_routing/app_routes.h"

namespace quelvo {
namespace {

constexpr Logger kSplitMissingExitsLog("SplitMissingExitsWatch");

// Raised by resetForTest, so a check of an earlier test ends without touching the new state.
int64_t& watchEpoch() {
  static int64_t epoch = 0;
  return epoch;
}

// Entry "5", others "direct" and one rule p1 to 9 give "5|direct|p1>9". Only these fields and the
// order of the rules count as a change of configuration.
std::optional<std::string> fingerprintOf(const std::optional<LocationSplitConfig>& c) {
  if (!c) return std::nullopt;
  std::string out = c->entryServiceId + "|" + c->others + "|";
  for (size_t i = 0; i < c->rules.size(); ++i) {
    if (i) out += ",";
    out += c->rules[i].presetId + ">" + c->rules[i].destination;
  }
  return out;
}

// The first service that is not a guest's and carries split routing. The free tariff's rules are
// its own, not the account's split configuration: a free service owns none.
ActiveServicePtr splitOwnerOf(const ActiveServiceList& services) {
  for (const auto& s : services) {
    if (s && !s->isGuest() && !s->isFree() && s->splitTunneling) return s;
  }
  return nullptr;
}

std::string checkKey(int64_t revision, const std::string& ownerId,
                     const ActiveServiceList& services) {
  std::vector<std::string> ids;
  for (const auto& s : services) {
    if (s) ids.push_back(s->id);
  }
  // Sorting makes the key independent of list order: revision 3, owner 12 and services 7 and 12
  // give "3|12|12,7" either way round.
  std::sort(ids.begin(), ids.end());
  std::string out = std::to_string(revision) + "|" + ownerId + "|";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ",";
    out += ids[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> splitMissingDestinations(const LocationSplitConfig& config,
                                                  const ActiveServiceList& services,
                                                  const std::vector<AppRoutePreset>& presets) {
  const std::string& entry = config.entryServiceId;
  if (entry.empty()) return {};
  std::set<std::string> reachable;
  for (const auto& s : services) {
    // A listed service that is not reachable is left out, so a destination naming it counts as
    // missing.
    if (s && splitDestinationReachable(*s)) reachable.insert(s->id);
  }
  std::set<std::string> missing;
  // With entry "5", others "9", rules to "12" and "5", no presets, and 5 and 12 reachable, only
  // "9" is missing.
  const auto consider = [&](const std::string& candidate) {
    if (AppRoutePreset::isServiceId(candidate) && candidate != entry &&
        !reachable.contains(candidate))
      missing.insert(candidate);
  };
  consider(config.others);
  for (const auto& rule : config.rules) consider(rule.destination);
  for (const auto& preset : presets) {
    if (auto exit = preset.exitServiceId()) consider(*exit);
  }
  return {missing.begin(), missing.end()};
}

SplitMissingExitsWatch& SplitMissingExitsWatch::instance() {
  static auto* watch = new SplitMissingExitsWatch();
  return *watch;
}

Task<void> SplitMissingExitsWatch::check(ActiveServiceList services, bool force) {
  if (!enabled.on()) co_return;
  const ActiveServicePtr owner = splitOwnerOf(services);
  if (!owner) {
    // Without this reset an owner returning within the freshness time with the same list would be
    // skipped, leaving the state cleared here.
    lastCheckKey.reset();
    _set("", {});
    adoptConfig(std::nullopt);
    co_return;
  }
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const int64_t revisionNow = scope.expectedAccountRevision();
  // Runs before the checking test, so the former account's warning goes at once, even while
  // another check is under way.
  if (accountRevision != revisionNow) {
    accountRevision = revisionNow;
    lastCheckKey.reset();
    _set("", {});
    adoptConfig(std::nullopt);
  }
  const std::string key = checkKey(revisionNow, owner->id, services);
  const bool fresh = lastCheckAt && scheduler().now() - *lastCheckAt < kSplitMissingFreshness;
  // Comes before the force test: force bypasses freshness but never starts a second check beside a
  // running one.
  if (checking) co_return;
  if (!force && lastCheckKey == key && fresh) co_return;

  checking = true;
  const int64_t epoch = watchEpoch();
  const auto current = [scope] { return scope.isCurrentNativeSession(); };
  try {
    Task<nlohmann::json> asked = LocationSplitApi::locationSplitRequest("", scope, current);
    const nlohmann::json body = co_await asked;
    // After a reset the checking flag may belong to a newer check, so this one ends without
    // touching it.
    if (epoch != watchEpoch()) co_return;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object()) throw StateError("no configuration object");
    const LocationSplitConfig configuration = LocationSplitConfig::fromJson(RecordJson(*data));
    if (!current()) {
      // An early return skips the release at the end, so the flag is cleared here; left set, it
      // would block later checks.
      checking = false;
      co_return;
    }
    adoptConfig(configuration);
    Task<std::vector<AppRoutePreset>> loading = _appPresets();
    const std::vector<AppRoutePreset> presets = co_await loading;
    if (epoch != watchEpoch()) co_return;
    if (!current()) {
      checking = false;
      co_return;
    }
    // Recorded only after both awaits succeed in the same session, so an abandoned check does not
    // count as fresh.
    lastCheckKey = key;
    lastCheckAt = scheduler().now();
    std::vector<std::string> ids = splitMissingDestinations(configuration, services, presets);
    // With nothing missing the entry is emptied too, matching the cleared state, so _set sees no
    // change between the two.
    std::string entry = ids.empty() ? std::string() : configuration.entryServiceId;
    _set(std::move(entry), std::move(ids));
  } catch (const std::exception& e) {
    // A failed request or a reply without a data object keeps the previous missing set and check
    // time.
    kSplitMissingExitsLog.debug("check dropped: {}", e.what());
  }
  if (epoch == watchEpoch()) checking = false;
}

void SplitMissingExitsWatch::adoptConfig(std::optional<LocationSplitConfig> configuration) {
  std::optional<std::string> fingerprint = fingerprintOf(configuration);
  // Two absent fingerprints are equal, so dropping an already absent configuration raises nothing.
  if (fingerprint == configFingerprint) return;
  config = std::move(configuration);
  configFingerprint = std::move(fingerprint);
  _raise();
}

std::string SplitMissingExitsWatch::_key() const {
  std::string out = entryServiceId + ":";
  for (size_t i = 0; i < missingIds.size(); ++i) {
    if (i) out += ",";
    out += missingIds[i];
  }
  return out;
}

std::vector<std::string> SplitMissingExitsWatch::missing() const {
  // Dismissed keys accumulate, for example "5:12,9", so a set put away earlier stays hidden if it
  // comes back after a different one.
  if (dismissedKeys.contains(_key())) return {};
  return missingIds;
}

void SplitMissingExitsWatch::dismiss() {
  if (missingIds.empty()) return;
  if (dismissedKeys.insert(_key()).second) _raise();
}

void SplitMissingExitsWatch::_set(std::string entry, std::vector<std::string> ids) {
  if (entry == entryServiceId && ids == missingIds) return;
  entryServiceId = std::move(entry);
  missingIds = std::move(ids);
  _raise();
}

Task<std::vector<AppRoutePreset>> SplitMissingExitsWatch::_appPresets() {
  // In the test environment programs are not routed, so no presets count.
  if (!AppRoutePresetStore::_linuxApp()) co_return std::vector<AppRoutePreset>{};
  try {
    Task<std::vector<AppRoutePreset>> loading = AppRoutePresetStore::instance().load();
    co_return co_await loading;
  } catch (const std::exception& e) {
    // Unreadable presets count as none, so the check still completes from the configuration alone.
    kSplitMissingExitsLog.debug("application presets unreadable: {}", e.what());
  }
  co_return std::vector<AppRoutePreset>{};
}

void SplitMissingExitsWatch::resetForTest() {
  ++watchEpoch();
  auto& w = instance();
  w.entryServiceId.clear();
  w.missingIds.clear();
  w.lastCheckKey.reset();
  w.lastCheckAt.reset();
  w.accountRevision.reset();
  // A suspended check of the old epoch returns without clearing this flag.
  w.checking = false;
  w.dismissedKeys.clear();
  w.config.reset();
  w.configFingerprint.reset();
  w.revision.setValue(0);
}

}  // namespace quelvo
