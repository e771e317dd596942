// The free page's load: the capabilities, then the locations, the saved configuration and the
// country presets together; adopting the backend's configuration again; the upsell's prices;
// the preferred Russian entry city.
#include <regex>
#include <utility>

#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_personal_offer.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_prefs.h"

namespace quelvo {

namespace {

// Valid while the page is mounted.
OwnerTest freeLoadMounted(FreeVpnPageState* self, Alive alive) {
  return [self, alive]() -> std::optional<bool> { return alive && self->mounted(); };
}

// The local free split rules of the owner when routing is per-device only.
std::optional<std::vector<RecordJson>> freeLoadLocalRules(Prefs* prefs, const std::string& owner) {
  if (!prefs || !isSplitTunnelPerDeviceOnly(*prefs, owner)) return std::nullopt;
  return readLocalFreeSplitRules(*prefs, owner);
}

nlohmann::json freeLoadPlain(const std::vector<RecordJson>& rules) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rules) list.push_back(record_json::plain(r));
  return list;
}

}  // namespace

Task<std::string> FreeVpnPageState::_loadPreferredRuEntryMode() {
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!prefs) co_return "auto";
  const std::string mode = freeVpnNormalMode(prefs->getString(kFreeRuEntryModePref).value_or(""));
  co_return mode.empty() ? "auto" : mode;
}

Task<void> FreeVpnPageState::_load(FreeVpnPageState* self, Alive alive) {
  FreePageStepEnd end{self, alive};
  const auto reading = _loadPreferredRuEntryMode();
  const std::string mode = co_await reading;
  if (!alive || !self->mounted()) co_return;
  self->_ruEntryMode = mode;
  if (!MyAPI::_accessToken()) {
    self->setState([self] {
      self->_loading = false;
      self->_signedOut = true;
    });
    co_return;
  }
  const AccountRequestScope scope = self->accountScope();
  const auto isCurrent = currentOf(self, alive);
  const auto mounted = freeLoadMounted(self, alive);
  const auto asking = FreeVpnApi::freeVpnRequest("capabilities", scope, mounted);
  const auto answer = co_await asking;
  if (!isCurrent()) co_return;
  if (!answer.isSuccess() || !answer.value()) {
    const FreeVpnError problem = FreeVpnApi::freeErrorOf(answer);
    self->setState([self, problem] {
      self->_loading = false;
      self->_loadProblem = problem;
    });
    co_return;
  }
  const auto parsed = FreeVpnCapabilities::fromJson(*answer.value());
  if (!parsed.ok()) {
    const FreeVpnError problem{kFreeUnavailable, {}, {}};
    self->setState([self, problem] {
      self->_loading = false;
      self->_loadProblem = problem;
    });
    co_return;
  }
  auto capabilities = std::make_shared<const FreeVpnCapabilities>(parsed.value());
  if (!capabilities->ready()) {
    self->setState([self, capabilities] {
      self->_capabilities = capabilities;
      self->_loading = false;
    });
    self->_resolveRoute();
    co_return;
  }
  const auto locating = FreeVpnApi::freeVpnRequest("locations", scope, mounted);
  const auto configuring = FreeVpnApi::freeVpnRequest("config", scope, mounted);
  const auto presetting = [](AccountRequestScope scope,
                             std::function<bool()> isCurrent) -> Task<std::vector<TrafficPreset>> {
    static const std::regex country("^country:[A-Z]{2}$");
    std::vector<TrafficPreset> out;
    try {
      const auto asking = LocationSplitApi::locationSplitRequest("/presets", scope, isCurrent);
      const nlohmann::json body = co_await asking;
      const auto data = body.find("data");
      if (data == body.end() || !data->is_array()) co_return out;
      for (const auto& item : *data) {
        if (!item.is_object()) continue;
        const TrafficPreset preset = TrafficPreset::fromJson(RecordJson::parse(item.dump()));
        if (std::regex_match(preset.id, country)) out.push_back(preset);
      }
    } catch (const std::exception&) {
      out.clear();
    }
    co_return out;
  }(scope, isCurrent);
  const auto locations = co_await locating;
  const auto config = co_await configuring;
  const auto presets = co_await presetting;
  if (!isCurrent()) co_return;
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!isCurrent()) co_return;
  const auto localRules = freeLoadLocalRules(prefs, scope.owner());
  self->setState([&] {
    self->_presets = presets;
    self->_capabilities = capabilities;
    self->_locations.clear();
    if (locations.isSuccess() && locations.value()) {
      const auto list = locations.value()->find("locations");
      if (list != locations.value()->end())
        self->_locations = FreeVpnLocation::listFromJson(*list, std::nullopt);
    }
    std::optional<nlohmann::json> saved;
    if (config.isSuccess() && config.value() && config.value()->is_object() &&
        !config.value()->empty()) {
      saved = *config.value();
      if (localRules && !localRules->empty()) (*saved)["split_rules"] = freeLoadPlain(*localRules);
    }
    if (saved)
      self->_applySaved(*saved);
    else
      self->_applyRecommendations();
    self->_loading = false;
    if (!locations.isSuccess())
      self->_setProblem(FreeVpnApi::freeErrorOf(locations));
    else if (!config.isSuccess())
      self->_setProblem(FreeVpnApi::freeErrorOf(config));
  });
  self->_resolveRoute();
}

Task<std::optional<nlohmann::json>> FreeVpnPageState::_readSaved(FreeVpnPageState* self,
                                                                 Alive alive) {
  const auto asking =
      FreeVpnApi::freeVpnRequest("config", self->accountScope(), freeLoadMounted(self, alive));
  const auto answer = co_await asking;
  if (!answer.isSuccess() || !answer.value()) co_return std::nullopt;
  co_return *answer.value();
}

void FreeVpnPageState::_resolveRoute() {
  FreeUpsellPtr upsell = _capabilities ? _capabilities->upsell : nullptr;
  if (!upsell || !upsell->hasSums() || upsell == _routingUpsell) return;
  _routingUpsell = upsell;
  spawn(
      [](FreeVpnPageState* self, Alive alive, FreeUpsellPtr upsell) -> Task<void> {
        const auto routing = upsellForRoute(upsell);
        FreeUpsellPtr routed = co_await routing;
        if (!alive || !self->mounted() || self->_routingUpsell != upsell) co_return;
        self->setState([self, routed] { self->_routedUpsell = routed; });
      }(this, alive(), upsell),
      "free page upsell");
}

Task<bool> FreeVpnPageState::_adoptServerConfig(FreeVpnPageState* self, Alive alive,
                                                bool revisionOnly) {
  const auto reading = _readSaved(self, alive);
  std::optional<nlohmann::json> saved = co_await reading;
  if (!alive || !self->current() || !saved || !saved->is_object() || saved->empty())
    co_return false;
  const auto revision = saved->find("config_revision");
  if (revision == saved->end() || !revision->is_string() || revision->get<std::string>().empty() ||
      std::optional<std::string>(revision->get<std::string>()) == self->_configRevision)
    co_return false;
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!alive || !self->current()) co_return false;
  const auto localRules = freeLoadLocalRules(prefs, self->accountScope().owner());
  if (localRules && !localRules->empty()) (*saved)["split_rules"] = freeLoadPlain(*localRules);
  self->setState([&] {
    if (revisionOnly) {
      self->_configRevision = (*saved)["config_revision"].get<std::string>();
      return;
    }
    const bool unsaved = !self->_settingsSaved();
    const std::string typed = self->_domains.text();
    const bool wasSplit = self->_splitEnabled;
    self->_cityIds.clear();
    self->_rules.clear();
    self->_applySaved(*saved);
    if (unsaved && self->_domains.text() != typed) {
      self->_domains.setText(typed);
      self->_splitEnabled = wasSplit || typed.find_first_not_of(" \t\r\n") != std::string::npos;
    }
  });
  co_return true;
}

Task<void> FreeVpnPageState::_selectRuEntryCityMode(FreeVpnPageState* self, Alive alive,
                                                    std::string text) {
  const std::string mode = freeVpnNormalMode(text);
  if (mode.empty() || self->_busy) co_return;
  const auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs) {
    const auto writing = prefs->setString(kFreeRuEntryModePref, mode);
    co_await writing;
  }
  if (!alive || !self->mounted()) co_return;
  const auto entry = FreeVpnPage::resolvePreferredFreeRuEntry(
      self->_locations, mode,
      self->_capabilities ? self->_capabilities->recommendedEntryCityId : std::nullopt,
      self->_cityIds.empty() ? std::nullopt : std::optional<int64_t>(self->_cityIds.back()));
  bool moved = false;
  self->setState([&] {
    self->_ruEntryMode = mode;
    if (!entry || entry->cityId == self->_entryCityId) return;
    moved = true;
    const int64_t old = self->_entryCityId;
    self->_entryCityId = entry->cityId;
    for (auto& rule : self->_rules) {
      const auto dest = rule.find("destination_city_id");
      if (dest != rule.end() && dest->is_number_integer() && dest->get<int64_t>() == old)
        *dest = entry->cityId;
    }
    if (!self->_cityIds.empty()) {
      const int64_t exit = self->_cityIds.back();
      self->_cityIds.clear();
      if (entry->cityId != 0 && entry->cityId != exit) self->_cityIds.push_back(entry->cityId);
      self->_cityIds.push_back(exit);
    }
  });
  if (moved && _freeActive() && !self->_busy) {
    const auto again = _connect(self, alive);
    co_await again;
  }
}

void FreeVpnPageState::_retryLoad() {
  setState([this] {
    _loading = true;
    _loadProblem.reset();
  });
  spawn(_load(this, alive()), "free page load");
}

void FreeVpnPageState::_lifecycleChanged(AppLifecycleState state) {
  if (state != AppLifecycleState::resumed || _loading || _busy || !_savedLoaded ||
      !_settingsSaved())
    return;
  spawn(
      [](FreeVpnPageState* self, Alive alive) -> Task<void> {
        const auto adopting = _adoptServerConfig(self, alive, false);
        co_await adopting;
      }(this, alive()),
      "free page resumed");
}

}  // namespace quelvo
