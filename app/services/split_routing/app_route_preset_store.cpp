/*
 * Keeps app-route presets as JSON text in the preferences, one entry per account key, and moves
 * the account's older app rules from the backend into a preset. load() and save() use the current
 * account, while loadFor() and saveFor() take the key, so longer work stays with the account it
 * began with. migrateLegacy() loads, fetches, saves and sets a per-account flag last; a failed
 * fetch or save leaves the flag unset for another try.
 */
#include "services/split_routing/app_route_preset_store.h"

#include <stdexcept>
#include <unordered_set>

#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/my_api.h"
#include "services/my_api/relay_routing_api.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/stored_json.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {
namespace {

constexpr Logger kAppRoutePresetStoreLog("APP ROUTES", "⚠️");

std::string presetsKey(const std::string& accountKey) {
  return kAppRoutePresetsKeyPrefix + accountKey;
}
std::string migratedKey(const std::string& accountKey) {
  return kAppRoutePresetsMigratedKeyPrefix + accountKey;
}

// Throws on anything that is not a list of preset objects.
std::vector<AppRoutePreset> decodePresets(const std::string& text) {
  const auto decoded = decodeStoredJson(text);
  if (!decoded) throw std::runtime_error("not JSON, or nested too deep");
  if (!decoded->is_array()) throw std::runtime_error("not a list");
  std::vector<AppRoutePreset> presets;
  for (const auto& entry : *decoded) {
    if (!entry.is_object()) throw std::runtime_error("an entry is not an object");
    AppRoutePreset preset = AppRoutePreset::fromJson(entry);
    // A preset without an id or packages is skipped alone, whereas an entry that is no object
    // makes the whole list unreadable.
    if (preset.id.empty() || preset.packages.empty()) continue;
    presets.push_back(std::move(preset));
  }
  return presets;
}

}  // namespace

AppRoutePresetStore& AppRoutePresetStore::instance() {
  static AppRoutePresetStore store;
  return store;
}

AppRoutePlatform AppRoutePresetStore::platform() {
  return splitLinuxAppRoutes.on() ? AppRoutePlatform::linux : AppRoutePlatform::unsupported;
}

Task<std::vector<AppRoutePreset>> AppRoutePresetStore::load() {
  return loadFor(MyAPI::accountKey());
}

Task<std::vector<AppRoutePreset>> AppRoutePresetStore::loadFor(
    std::optional<std::string> accountKey) {
  if (!accountKey) co_return std::vector<AppRoutePreset>{};
  std::vector<AppRoutePreset> presets;
  try {
    Prefs* prefs = co_await Prefs::instance();
    const auto text = prefs->getString(presetsKey(*accountKey));
    // A missing or empty text means that nothing was saved yet. An undecodable one is logged and
    // also gives an empty list.
    if (text && !text->empty()) presets = decodePresets(*text);
  } catch (const std::exception& e) {
    kAppRoutePresetStoreLog.debug("unreadable store: {}", e.what());
    presets.clear();
  }
  co_return presets;
}

Task<bool> AppRoutePresetStore::save(std::vector<AppRoutePreset> presets) {
  const auto accountKey = MyAPI::accountKey();
  if (!accountKey) return readyTask(false);
  return saveFor(*accountKey, std::move(presets));
}

Task<bool> AppRoutePresetStore::saveFor(std::string accountKey,
                                        std::vector<AppRoutePreset> presets) {
  RecordJson list = RecordJson::array();
  for (const auto& preset : presets) {
    // Presets without packages or a destination are left out, so the stored list can be shorter
    // than the one passed in.
    if (!preset.packages.empty() && !preset.destination.empty()) list.push_back(preset.toJson());
  }
  // With the default handler dump() throws on invalid UTF-8; this one writes a replacement
  // character and the save goes on.
  const std::string text = list.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
  Prefs* prefs = co_await Prefs::instance();
  co_return co_await prefs->setString(presetsKey(accountKey), text);
}

Task<std::optional<std::vector<RelayRoutingRule>>> AppRoutePresetStore::_liveLegacyRules(
    AccountRequestScope scope) {
  RoutingRulesArgs args;
  args.accountScope = std::move(scope);
  Task<DataOrFailure<std::vector<RelayRoutingRule>>> call =
      RelayRoutingApi::getRoutingRules(std::move(args));
  const auto result = co_await call;
  // No value stands for a failed fetch. A successful empty list is returned as such and lets the
  // migration finish.
  if (!result.isSuccess() || !result.value()) co_return std::nullopt;
  co_return *result.value();
}

Task<std::vector<AppRoutePreset>> AppRoutePresetStore::migrateLegacy() {
  // The rules are fetched for the account whose key is taken here, never for one signed in later.
  const auto accountKey = MyAPI::accountKey();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::vector<AppRoutePreset> loaded = co_await loadFor(accountKey);
  if (!accountKey || !migratesLegacy()) co_return loaded;
  if ((co_await Prefs::instance())->getBool(migratedKey(*accountKey)).value_or(false))
    co_return loaded;

  const auto rules = co_await _liveLegacyRules(scope);
  if (!rules) co_return loaded;  // the flag stays unset: a later call tries again

  std::unordered_set<std::string> routed;
  // Apps in a saved preset keep that route: if "firefox" is in one, its old rule is skipped, while
  // a rule for "vlc" is moved.
  for (const auto& preset : loaded) routed.insert(preset.packages.begin(), preset.packages.end());
  std::vector<std::string> targets;
  for (const auto& rule : *rules) {
    if (rule.targetType == RelayRuleTargetType::app && !routed.contains(trimText(rule.target))) {
      targets.push_back(rule.target);
    }
  }
  std::vector<AppRoutePreset> presets = loaded;
  AppRoutePreset legacy(kLegacyAppPresetId, tr("apps_without_vpn_title"), std::move(targets),
                        "direct");
  // With nothing to move no preset is added, but the flag below is still set, so the rules are not
  // fetched again.
  if (!legacy.packages.empty()) {
    // Counted before the move on the next line empties `legacy`.
    const auto moved = static_cast<int64_t>(legacy.packages.size());
    presets.push_back(std::move(legacy));
    if (!co_await saveFor(*accountKey, presets)) co_return loaded;
    AppActionEvents::SplitRuleArgs event;
    event.targetType = "apps";
    event.destination = "direct";
    event.count = moved;
    AppActionEvents::splitRule("app_preset_migrated", event);
  }
  // Set only after the save: in the other order a failed save would leave the old rules unmoved
  // for good.
  co_await (co_await Prefs::instance())->setBool(migratedKey(*accountKey), true);
  co_return presets;
}

}  // namespace quelvo
