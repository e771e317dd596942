// The location split page's start: the copy of the opened configuration, the device-only copy and
// the program groups of this desktop, both loaded without being awaited.
#include "pages/split/location_split_state.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "pages/settings/custom_preset_page.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/app_routes.h"
#include "services/split_routing/split_prefs.h"
#include "utils/page_registry.h"
#include "widgets/split/location_split_theme.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SPLIT");

// Completes the page's completer however the load ends, so a save never waits for ever.
struct CompleteOnExit {
  Completer<void> completer;
  ~CompleteOnExit() { completer.complete(); }
};

}  // namespace

// Gives a text for comparing configurations: an empty others and "direct" come out the same, so
// the clearing done when the page starts does not read as a change. The configuration itself is
// left alone.
std::string locationSplitConfigText(const LocationSplitConfig& config) {
  RecordJson json = config.toJson();
  if (json.value("others", std::string()).empty()) json["others"] = "direct";
  return json.dump();
}

std::unique_ptr<StateBase> LocationSplitPage::createState() const {
  return std::make_unique<LocationSplitPageState>();
}

Widget MakeLocationSplitPage(LocationSplitPageArgs args) {
  return make<LocationSplitPage>(std::move(args));
}

void installLocationSplitPages(PageRegistry& pages) {
  pages.add<LocationSplitPageArgs>(kLocationSplitPageRoute, [](const LocationSplitPageArgs& args) {
    return MakeLocationSplitPage(args);
  });
  // The split editor's own preset editor, in the editor's colours.
  pages.add<CustomPresetPageArgs>(kCustomPresetPageRoute, [](const CustomPresetPageArgs& args) {
    return SplitTheme(MakeCustomPresetPage(args.preset, args.onDelete));
  });
}

// A missing editor scope counts as not current, while a missing test from the opener counts as a
// yes.
bool LocationSplitPageState::_originCurrent() const {
  if (!mounted() || !_editorScope || !_editorScope->isCurrentNativeSession()) return false;
  const auto& test = args().isCurrent;
  return !test || test();
}

void LocationSplitPageState::initState() {
  // The page works on the opener's own object when there is one, so its changes are visible
  // through the opener's pointer too.
  c = args().config ? args().config : std::make_shared<LocationSplitConfig>();
  _editorScope = args().scope;
  // Copied through JSON to stay independent of later changes to the shared object.
  _syncedConfig = LocationSplitConfig::fromJson(c->toJson());
  if (!_originCurrent()) {
    // The load that would complete this is not started here, so it is completed at once for those
    // who wait on it.
    appPresetsLoaded.complete();
    return;
  }
  spawn(_loadAppPresets(), "split app presets");
  spawn(_loadPerDeviceConfig(), "split device config");
  // Without a saved entry, "direct" is taken as no choice made yet and is cleared. A configuration
  // with a saved entry keeps it.
  if (args().savedEntryServiceId.empty() && c->others == "direct") c->others.clear();
  openedConfigJson = locationSplitConfigText(*c);
}

Task<void> LocationSplitPageState::_loadAppPresets() {
  // Declared first so that it is destroyed last: waiters are released after the groups are in
  // place, and also on each early return or failure.
  CompleteOnExit done{appPresetsLoaded};
  const Alive alive = this->alive();
  if (!AppRoutePresetStore::_linuxApp()) co_return;
  std::vector<AppRoutePreset> kept;
  try {
    const AppRoutePlatform platform = _activeAppRoutePlatform();
    const std::vector<AppRoutePreset> inConfig =
        c->appPresets ? *c->appPresets : std::vector<AppRoutePreset>{};
    // Groups of other platforms are set aside before the first wait, apart from the list shown
    // here.
    otherPlatformAppPresets = appRoutePresetsForOtherPlatforms(inConfig, platform);
    AppRoutePresetStore& store = _appStore();
    auto migrated = store.migrateLegacy();
    const std::vector<AppRoutePreset> stored = co_await migrated;
    if (!alive) co_return;
    kept = appRoutePresetsForPlatform(stored, platform);
    // The store is written back only when the platform filter dropped something.
    if (kept.size() != stored.size() || kept != stored) {
      auto saved = store.save(kept);
      (void)co_await saved;
      if (!alive) co_return;
    }
    // The store wins over the configuration, which serves as a fallback. With an empty store and a
    // configuration holding two groups for this platform and one for another, the two are stored
    // and shown.
    if (kept.empty() && !inConfig.empty()) {
      kept = appRoutePresetsForPlatform(inConfig, platform);
      auto saved = store.save(kept);
      (void)co_await saved;
      if (!alive) co_return;
    }
  } catch (const std::exception& e) {
    kLog.debug("program groups unavailable: {}", e.what());
    co_return;
  }
  if (!mounted()) co_return;
  setState([&] { appPresets = std::move(kept); });
}

Task<void> LocationSplitPageState::_loadPerDeviceConfig() {
  const Alive alive = this->alive();
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!alive || !_originCurrent() || !prefs) co_return;
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  const bool flag = isSplitTunnelPerDeviceOnly(*prefs, owner);
  std::optional<LocationSplitConfig> local;
  if (flag) local = readLocalLocationSplitConfig(*prefs, owner);
  if (!mounted()) co_return;
  // With the flag set but no readable copy, only the flag changes and the opened configuration
  // stays.
  setState([&] {
    perDeviceOnly = flag;
    if (local) {
      _adoptConfig(*local);
      showMissingChoices = false;
    }
  });
}

// Fills the existing object instead of replacing it, so other holders of the pointer see the new
// values. The argument must not be that same object, whose lists are cleared before they are read.
void LocationSplitPageState::_adoptConfig(const LocationSplitConfig& x) {
  c->entryServiceId = x.entryServiceId;
  c->others = x.others;
  c->presets.clear();
  for (const auto& p : x.presets) {
    TrafficPreset copy;
    copy.id = p.id;
    copy.name = p.name;
    copy.networks = p.networks;
    copy.domains = p.domains;
    c->presets.push_back(std::move(copy));
  }
  c->rules.clear();
  for (const auto& r : x.rules) c->rules.push_back({r.presetId, r.destination});
}

AppRoutePlatform LocationSplitPageState::_activeAppRoutePlatform() const {
  return AppRoutePresetStore::_linuxApp() ? AppRoutePlatform::linux : AppRoutePlatform::android;
}

}  // namespace quelvo
