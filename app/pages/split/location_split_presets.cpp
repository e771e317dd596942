// The location split page's preset operations: composing, editing and deleting custom presets,
// the one-click presets, the domestic direct card and the device-only switch. Apart from the
// device-only switch and the local copy, they change only the edited configuration.
#include <algorithm>

#include "localization/translations.h"
#include "models/split_one_click_preset.h"
#include "pages/settings/custom_preset_page.h"
#include "pages/split/location_split_engine.h"
#include "pages/split/location_split_state.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_missing_exits.h"
#include "services/split_routing/split_prefs.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

constexpr const char* kRuDirectPresetId = "custom:ru_banks_marketplaces_direct";

// Both forms of the domestic card count, the country preset and the composed one, but only when
// sent direct. A country:RU rule sent to a service doesn't match, so with that rule alone the card
// reads as off.
bool domesticDirect(const TrafficRule& r) {
  return (r.presetId == "country:RU" || r.presetId == kRuDirectPresetId) &&
         r.destination == "direct";
}

// Keeps one preset per id: a match is replaced in its place, so the library order holds, and a new
// id goes to the end.
void putPreset(LocationSplitConfig& c, TrafficPreset preset) {
  for (auto& p : c.presets) {
    if (p.id == preset.id) {
      p = std::move(preset);
      return;
    }
  }
  c.presets.push_back(std::move(preset));
}

// Leaves one rule for the preset, at the front: with rules A, B, C and preset B the list becomes
// B, A, C. presetId must not refer to a string inside c.rules, since the erase shifts those
// elements before the insert reads it.
void ruleFirst(LocationSplitConfig& c, const std::string& presetId,
               const std::string& destination) {
  auto& rules = c.rules;
  rules.erase(std::remove_if(rules.begin(), rules.end(),
                             [&](const TrafficRule& r) { return r.presetId == presetId; }),
              rules.end());
  rules.insert(rules.begin(), {presetId, destination});
}

// Takes the configuration by value, so the coroutine holds its own copy across the waits even if
// the page goes or is edited further. Without Prefs nothing is written.
Task<void> writeLocalCopy(LocationSplitConfig config) {
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!prefs) co_return;
  auto written = writeLocalLocationSplitConfig(
      *prefs, MyAPI::_accessTokenOwner(MyAPI::_accessToken()), config);
  co_await written;
}

}  // namespace

bool LocationSplitPageState::_isRuDirectPresetActive() const {
  return std::any_of(c->rules.begin(), c->rules.end(), domesticDirect);
}

bool LocationSplitPageState::_hasCountryRuCatalogPreset() const {
  auto ru = [](const TrafficPreset& p) { return p.id == "country:RU"; };
  return std::any_of(args().catalogPresets.begin(), args().catalogPresets.end(), ru) ||
         std::any_of(c->presets.begin(), c->presets.end(), ru);
}

// Without a preset it composes a new one, otherwise it edits the given one. The pushed page
// reports back through the delete flag and the route's answer, and the flag is looked at first.
Task<void> LocationSplitPageState::custom(std::optional<TrafficPreset> preset) {
  if (!mounted()) co_return;
  const Alive alive = this->alive();
  // Shared ownership keeps the flag valid for as long as the pushed page holds onDelete.
  auto deleteAsked = std::make_shared<bool>(false);
  std::function<void()> onDelete;
  if (preset) onDelete = [deleteAsked] { *deleteAsked = true; };
  auto pushed = pages().open(context(), kCustomPresetPageRoute,
                             CustomPresetPageArgs{.preset = preset, .onDelete = onDelete});
  const std::any answer = co_await pushed;
  if (!alive || !mounted()) co_return;
  if (*deleteAsked && preset) {
    auto deleting = _deleteCustomPreset(preset->id);
    co_await deleting;
    co_return;
  }
  const auto* made = std::any_cast<TrafficPreset>(&answer);
  if (!made) co_return;
  setState([&] {
    if (!preset) {
      c->presets.push_back(*made);
      // Like a preset taken through add(), the new one gets a rule with an empty destination,
      // still to be chosen.
      c->rules.push_back({made->id, ""});
      return;
    }
    // Matched by the id it was opened with; if that preset has left the configuration meanwhile,
    // nothing changes. The rules aren't touched.
    for (auto& p : c->presets) {
      if (p.id == preset->id) {
        p = *made;
        break;
      }
    }
  });
}

Task<void> LocationSplitPageState::_deleteCustomPreset(std::string id) {
  if (saving || !_originCurrent()) co_return;
  const Alive alive = this->alive();
  setState([&] {
    auto& presets = c->presets;
    presets.erase(std::remove_if(presets.begin(), presets.end(),
                                 [&](const TrafficPreset& p) { return p.id == id; }),
                  presets.end());
    // Rules naming the preset go with it, or they would point at an id missing from the library.
    auto& rules = c->rules;
    rules.erase(std::remove_if(rules.begin(), rules.end(),
                               [&](const TrafficRule& r) { return r.presetId == id; }),
                rules.end());
  });
  SplitMissingExitsWatch::instance().adoptConfig(*c);
  // In device-only mode the local copy is rewritten here, without waiting for the page's save.
  if (perDeviceOnly) {
    auto writing = writeLocalCopy(*c);
    co_await writing;
    if (!alive) co_return;
  }
  spawn(locationSplitEngine().clearServiceConfigurations({}), "split configurations drop");
  spawn(locationSplitEngine().invalidateAll({}), "split profiles drop");
}

Task<void> LocationSplitPageState::_applyOneClickRoutingPreset(SplitTunnelPreset preset) {
  TrafficPreset t =
      composedTrafficPreset("custom:" + preset.id, tr(preset.nameKey), preset.targets);
  setState([&] {
    const std::string id = t.id;
    putPreset(*c, std::move(t));
    if (preset.id == "blocked_media_ai_vpn") {
      applyViaVpnOneClickRule(*c, id, owned());
      return;
    }
    if (preset.id == "ir_banks_services_direct") {
      auto ir = [](const TrafficPreset& p) { return p.id == "country:IR"; };
      // When country:IR exists as a preset, the rule goes to that country, at the front, and the
      // composed preset stored above gets no rule here.
      if (std::any_of(args().catalogPresets.begin(), args().catalogPresets.end(), ir) ||
          std::any_of(c->presets.begin(), c->presets.end(), ir)) {
        ruleFirst(*c, "country:IR", "direct");
        return;
      }
    }
    // A repeated tap finds the rule it made before and sets it to direct in place, instead of
    // adding a second one.
    for (auto& r : c->rules) {
      if (r.presetId == id) {
        r.destination = "direct";
        return;
      }
    }
    c->rules.push_back({id, "direct"});
  });
  co_return;
}

Task<void> LocationSplitPageState::_toggleRuDirectPreset() {
  if (saving) co_return;
  setState([&] {
    if (_isRuDirectPresetActive()) {
      auto& rules = c->rules;
      rules.erase(std::remove_if(rules.begin(), rules.end(), domesticDirect), rules.end());
      return;
    }
    const ActiveServiceList mine = owned();
    // An entry already chosen is kept. With owned services a and b, a current id of b picks b; a
    // current id that isn't owned falls back to a, the first.
    if (c->entryServiceId.empty() && !mine.empty()) {
      const auto& current = args().currentServiceId;
      const bool currentOwned =
          current && std::any_of(mine.begin(), mine.end(),
                                 [&](const ActiveServicePtr& s) { return s->id == *current; });
      c->entryServiceId = currentOwned ? *current : mine.front()->id;
    }
    // Comes after the entry is settled, because the default is filled in only when there is one;
    // othersExplicit is set just as _pickOthers does for a user's pick.
    if (!c->entryServiceId.empty() && c->others.empty()) {
      c->others = defaultVpnOthersDestination();
      othersExplicit = true;
    }
    if (_hasCountryRuCatalogPreset()) {
      ruleFirst(*c, "country:RU", "direct");
      return;
    }
    const auto builtIn = findSplitTunnelPreset("ru_banks_marketplaces_direct");
    if (!builtIn) return;
    putPreset(*c, composedTrafficPreset(kRuDirectPresetId, tr("split_tunnel_ru_direct_card_title"),
                                        builtIn->targets));
    ruleFirst(*c, kRuDirectPresetId, "direct");
  });
  co_return;
}

Task<void> LocationSplitPageState::_togglePerDeviceOnly(bool on) {
  const Alive alive = this->alive();
  // Read before the first wait, so the flag and the local copy go to the same account even if the
  // token changes meanwhile.
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!alive || !prefs) co_return;
  auto flag = setSplitTunnelPerDeviceOnly(*prefs, owner, on);
  co_await flag;
  if (!alive) co_return;
  if (on) {
    auto written = writeLocalLocationSplitConfig(*prefs, owner, *c);
    co_await written;
    if (!alive || !mounted()) co_return;
    setState([&] { perDeviceOnly = true; });
    co_return;
  }
  if (!mounted()) co_return;
  setState([&] {
    perDeviceOnly = false;
    // Switching off replaces what is being edited with _syncedConfig, so changes not in it leave
    // the page.
    _adoptConfig(_syncedConfig);
    // With no saved entry, a direct destination for other traffic is turned back into no choice,
    // which lets the domestic card fill in its default later.
    if (args().savedEntryServiceId.empty() && c->others == "direct") c->others.clear();
    showMissingChoices = false;
  });
}

}  // namespace quelvo
