// The page's side of a best-location run: when to offer it, opening it with its look-ups, acting on
// the user's choice, and preselecting the fastest city abroad from fresh round-trip times.
#include <algorithm>
#include <regex>

#include "features/best_location/https_download_probe.h"
#include "features/best_location/location_rtt_label.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/location_split_config.h"
#include "models/place_text.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/split_intent_call.h"
#include "services/my_api/state_error.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/navigator.h"

namespace quelvo {

namespace {

constexpr Logger kChangeLocationBestLog("ChangeLocationBest");
constexpr auto kHomeLimit = std::chrono::seconds(5);
constexpr auto kSetupLimit = std::chrono::seconds(8);
constexpr auto kFreshRtt = std::chrono::seconds(600);

std::string lowered(std::string_view text) { return place_text::lowerAscii(std::string(text)); }

bool isRuFlag(const VpnCountry& country) {
  return lowered(place_text::trimmed(country.flag)) == "ru";
}

Task<std::optional<nlohmann::json>> nothingYet() { co_return std::nullopt; }

Task<std::optional<nlohmann::json>> limitedHome(std::string language, AccountRequestScope scope,
                                                std::function<bool()> isCurrent) {
  auto asking =
      SplitIntentApi::getSplitHome(std::move(language), std::move(scope), std::move(isCurrent));
  auto limited = withTimeout(std::move(asking), kHomeLimit);
  std::optional<std::optional<nlohmann::json>> answer = co_await limited;
  co_return answer ? *answer : std::nullopt;
}

// The home country of a shared look-up, while the opening is current.
DirectCountryLookup mappedHome(std::shared_ptr<Task<std::optional<nlohmann::json>>> home,
                               std::function<bool()> current) {
  auto waiting = *home;
  std::optional<nlohmann::json> reply = co_await waiting;
  if (!current() || !reply) co_return std::nullopt;
  co_return DirectCountry::fromResponse(*reply);
}

struct BestChoice {
  enum class Kind { none, pickNew, useOwned, route } kind = Kind::none;
  std::optional<LocationLatency> pick;
  std::vector<LocationLatency> exits;
  std::vector<CustomExit> rules;
  std::vector<LocationLatency> newPicks;
  bool homeDirect = false;
};

// Closes the best-location page and whatever sits above it.
void closeBestPage(BuildContext& context) {
  NavigatorState* navigator = navigatorOf(context);
  if (!navigator) return;
  bool passed = false;
  navigator->popUntil([&passed](const Route& route) {
    if (passed) return true;
    if (route.name() == kBestLocationPageRoute) passed = true;
    return false;
  });
}

std::optional<std::string> ownedService(const std::map<std::string, std::string>& owned,
                                        const std::string& packageId) {
  auto found = owned.find(packageId);
  if (found == owned.end()) return std::nullopt;
  return found->second;
}

}  // namespace

bool ChangeLocationPageState::_isHomeCountry(const VpnCountry& country) const {
  return country.clientCountry || isRuFlag(country);
}

bool ChangeLocationPageState::_canFindBest() const {
  if (_isNopayMode()) return widget().args.nopaySource->canFindBest();
  if (_isChangeLocationMode() || _sharedSlotMode()) return false;
  for (const auto& country : _countries)
    for (const auto& package : country.packages)
      if (package.ready > 0 && package.probeUrl && !package.probeUrl->empty()) return true;
  return false;
}

std::optional<LocationLatency> ChangeLocationPageState::_keptBest() const {
  if (!_best || _best->phase != BestLocationPhase::done) return std::nullopt;
  for (const auto& entry : _best->outcome().ranked)
    if (entry.rtt) return entry;
  return std::nullopt;
}

void ChangeLocationPageState::_dropBest() {
  if (_best) _best->dispose();
  if (_probe) _probe->close();
  _best.reset();
  _probe.reset();
  _bestToken.reset();
}

void ChangeLocationPageState::_applyMeasuredSelection() {
  const auto& a = widget().args;
  if (_userPicked || _isChangeLocationMode() || _sharedSlotMode() || a.nopaySource ||
      a.pendingOrder || a.packageId || _planning() || _countries.empty())
    return;
  std::vector<VpnPackage> abroad;
  for (const auto& country : _countries)
    if (!_isHomeCountry(country))
      abroad.insert(abroad.end(), country.packages.begin(), country.packages.end());
  const bool probeable = std::any_of(abroad.begin(), abroad.end(), [](const VpnPackage& p) {
    return HttpsLocationProbe::targetFor(p).has_value();
  });
  if (!probeable || !PickerRttRefresher::due(_countries, std::nullopt).empty()) return;

  struct Best {
    VpnCountry country;
    VpnCity city;
    int64_t ms;
  };
  std::optional<Best> home;
  std::optional<Best> away;
  for (const auto& country : _countries) {
    for (const auto& city : country.cities()) {
      if (!city.defaultPackage()) continue;
      const auto row = LocationRttLabel::ofPackages(city.packages);
      if (!row || row->age() > kFreshRtt) continue;
      auto& best = _isHomeCountry(country) ? home : away;
      if (!best || row->ms < best->ms) best = Best{country, city, row->ms};
    }
  }
  if (away) {
    if (_country && _country->id == away->country.id && _city && _city->cityId == away->city.cityId)
      return;
    _select(away->country, away->city);
    return;
  }
  if (!home || !PickerRttRefresher::allFailed(abroad)) return;
  std::optional<PlaceChoice> exit;
  for (bool recommended : {true, false}) {
    for (const auto& country : _countries) {
      if (_isHomeCountry(country) || country.recommended != recommended) continue;
      if (auto city = country.defaultCity()) {
        exit = PlaceChoice{*city, country};
        break;
      }
    }
    if (exit) break;
  }
  if (!exit) return;
  _picks = {PlaceChoice{home->city, home->country}, *exit};
  _pickIndex = 0;
  _addingPick = false;
  _plan = OrderPlan{.direct = true, .entry = std::nullopt, .exits = {}};
  _select(home->country, home->city);
}

Task<std::vector<RuleCountry>> ChangeLocationPageState::_loadRuleCountries(std::string language) {
  const Alive alive = this->alive();
  const auto token = _actionToken;
  auto current = [this, alive, token] {
    return alive && _consumerCurrent() && _actionToken == token;
  };
  if (!alive || !_consumerCurrent()) co_return std::vector<RuleCountry>{};
  if (_ruleCountries) co_return *_ruleCountries;
  std::vector<RuleCountry> list;
  try {
    auto asking = LocationSplitApi::locationSplitRequest("/presets", *_consumerAccount, current);
    const nlohmann::json reply = co_await asking;
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_array()) co_return std::vector<RuleCountry>{};
    static const std::regex kCountryPreset("^country:[A-Z]{2}$");
    for (const auto& item : *data) {
      if (!item.is_object()) co_return std::vector<RuleCountry>{};
      const TrafficPreset preset = TrafficPreset::fromJson(RecordJson(item));
      if (!std::regex_match(preset.id, kCountryPreset)) continue;
      auto named = preset.names.find(language);
      list.push_back(
          {preset.id.substr(8), named != preset.names.end() ? named->second : preset.name});
    }
  } catch (const std::exception& e) {
    kChangeLocationBestLog.info("rule countries unavailable: {}", e.what());
    co_return std::vector<RuleCountry>{};
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const RuleCountry& x, const RuleCountry& y) { return x.name < y.name; });
  if (!current()) co_return std::vector<RuleCountry>{};
  _ruleCountries = list;
  co_return list;
}

Task<void> ChangeLocationPageState::_openBestLocation() {
  if (!_consumerCurrent() || _bestOpening) co_return;
  const Alive alive = this->alive();
  if (_isNopayMode()) {
    _bestOpening = true;
    auto opening = changeLocationSeams().nopayBestLocation(context(), widget().args.nopaySource);
    const bool applied = co_await opening;
    if (!alive) co_return;
    _bestOpening = false;
    if (applied && mounted()) {
      MyNavigator::pop(context(), std::any(true));
    } else if (mounted()) {
      setState();
    }
    co_return;
  }

  const bool keep =
      _best && _best->phase == BestLocationPhase::done && _bestToken && _bestToken == _actionToken;
  auto token = keep ? _actionToken : std::make_shared<int>(0);
  _actionToken = token;
  std::function<bool()> current = [this, alive, token] {
    return alive && _consumerCurrent() && _actionToken == token;
  };
  if (!current()) co_return;
  _bestOpening = true;
  const AccountRequestScope scope = *_consumerAccount;
  const std::string language = Translations::language();

  auto owned = std::make_shared<std::map<std::string, std::string>>();
  auto loadHome = [current, scope, language]() -> Task<std::optional<nlohmann::json>> {
    if (!current()) return nothingYet();
    return limitedHome(language, scope, current);
  };
  auto home = std::make_shared<Task<std::optional<nlohmann::json>>>(loadHome());
  auto reloadHome = [home, loadHome, current]() -> DirectCountryLookup {
    *home = loadHome();
    return mappedHome(home, current);
  };
  auto prepareSetup = [this, current, home, owned, language]() -> Task<BestLocationSetup> {
    return [](ChangeLocationPageState* self, std::function<bool()> current,
              Task<std::optional<nlohmann::json>> homeNow,
              std::shared_ptr<std::map<std::string, std::string>> owned,
              std::string language) -> Task<BestLocationSetup> {
      if (!current()) throw StateError("Location setup superseded");
      auto rules = withTimeout(self->_loadRuleCountries(language), kSetupLimit);
      auto reading = withTimeout(self->_ownedPackages(current), kSetupLimit);
      std::optional<std::map<std::string, std::string>> map = co_await reading;
      if (!map) throw StateError("Owned VPNs unavailable");
      *owned = *map;
      std::optional<nlohmann::json> reply = co_await homeNow;
      std::optional<std::vector<RuleCountry>> countries = co_await rules;
      if (!current()) throw StateError("Location setup superseded");
      BestLocationSetup setup;
      for (const auto& [packageId, serviceId] : *map) setup.ownedPackageIds.insert(packageId);
      if (reply) setup.home = DirectCountry::fromResponse(*reply);
      setup.ruleCountries = countries.value_or(std::vector<RuleCountry>{});
      co_return setup;
    }(this, current, *home, owned, language);
  };
  auto setup = prepareSetup();

  std::optional<std::string> clientCountryId;
  for (const auto& country : _countries)
    if (country.clientCountry) clientCountryId = country.id;
  if (!clientCountryId)
    for (const auto& country : _countries)
      if (isRuFlag(country)) {
        clientCountryId = country.id;
        break;
      }
  if (!keep) _dropBest();
  _bestToken = token;
  if (!_probe) _probe = std::make_shared<HttpsLocationProbe>();
  if (!_best) {
    auto download = std::make_shared<HttpsDownloadProbe>(
        HttpsDownloadProbeOptions{.accountScope = scope, .isCurrent = current});
    _best = std::make_shared<BestLocationController>(
        _countries, download, _probe,
        BestLocationControllerOptions{
            .accountScope = scope, .clientCountryId = clientCountryId, .isCurrent = current});
  }

  auto choice = std::make_shared<BestChoice>();
  // One choice per opening, and only while the page is up: a late call must not pop other pages.
  auto showingOpen = std::make_shared<bool>(true);
  auto accepts = [choice, showingOpen, current] {
    return *showingOpen && choice->kind == BestChoice::Kind::none && current();
  };
  BuildContext* at = &context();
  BestLocationPageArgs args;
  args.controller = _best;
  args.setup = std::move(setup);
  args.home = mappedHome(home, current);
  args.reloadHome = reloadHome;
  args.prepareSetup = prepareSetup;
  args.onPickNew = [choice, accepts, at](const LocationLatency& pick, bool homeDirect) {
    if (!accepts()) return;
    *choice = BestChoice{.kind = BestChoice::Kind::pickNew, .pick = pick, .homeDirect = homeDirect};
    closeBestPage(*at);
  };
  args.onUseOwned = [choice, accepts, at](const LocationLatency& pick, bool homeDirect) {
    if (!accepts()) return;
    *choice =
        BestChoice{.kind = BestChoice::Kind::useOwned, .pick = pick, .homeDirect = homeDirect};
    closeBestPage(*at);
  };
  args.onPair = [choice, accepts, at](const LocationLatency& entry,
                                      const std::vector<LocationLatency>& exits, bool homeDirect,
                                      const std::vector<CustomExit>& rules,
                                      const std::vector<LocationLatency>& newPicks) {
    if (!accepts()) return;
    *choice = BestChoice{.kind = BestChoice::Kind::route,
                         .pick = entry,
                         .exits = exits,
                         .rules = rules,
                         .newPicks = newPicks,
                         .homeDirect = homeDirect};
    closeBestPage(*at);
  };
  auto showing = pages().open(context(), kBestLocationPageRoute, args);
  co_await showing;
  *showingOpen = false;
  if (!alive) co_return;
  _bestOpening = false;
  const BestChoice picked = *choice;
  if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned)
    _dropBest();
  if (!current()) co_return;
  setState([&] {
    if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned ||
        (picked.kind == BestChoice::Kind::route && !picked.exits.empty()))
      _userPicked = true;
    if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned) {
      _picks.clear();
      _plan.reset();
      _pickIndex = 0;
      _addingPick = false;
    }
  });

  auto confirmDone = [this, current](bool split) -> Task<void> {
    return
        [](ChangeLocationPageState* self, std::function<bool()> current, bool split) -> Task<void> {
          auto asking = showAppConfirmDialog(
              self->context(),
              tr(split ? "best_location_owned_done_split" : "best_location_owned_done"),
              "best-location-done-ok", tr("ok"), tr("best_location_owned_done_title"), [] {
                ConfirmDialogExtras extras;
                extras.showCancel = false;
                return extras;
              }());
          co_await asking;
          if (!current()) co_return;
          MyNavigator::pop(self->context(), std::any(true));
        }(this, current, split);
  };

  if (picked.kind == BestChoice::Kind::useOwned) {
    const auto service = ownedService(*owned, picked.pick->package.id);
    bool saved = false;
    if (service && picked.homeDirect) {
      SplitIntentArgs intent{.scope = scope, .homeDirect = true, .isCurrent = current};
      intent.entryServiceId = service;
      auto saving = SplitIntentApi::setSplitIntent(intent);
      saved = co_await saving;
    }
    if (!current()) co_return;
    // The text claims the split only when it was saved.
    auto confirming = confirmDone(saved);
    co_await confirming;
    co_return;
  }
  if (picked.kind == BestChoice::Kind::pickNew) {
    if (auto found = _locate(picked.pick->package.id)) {
      setState([&] {
        _select(found->country, found->city);
        _error.reset();
        _pendingHomeDirect.reset();
        if (picked.homeDirect)
          _pendingHomeDirect = PendingHomeDirect{.direct = true, .entry = picked.pick->package.id};
      });
    }
    co_return;
  }
  if (picked.kind != BestChoice::Kind::route) co_return;

  SplitIntentArgs intent{.scope = scope, .homeDirect = picked.homeDirect, .isCurrent = current};
  const std::string entryId = picked.pick->package.id;
  intent.entryServiceId = ownedService(*owned, entryId);
  if (!intent.entryServiceId) intent.entryPackageId = entryId;
  if (!picked.exits.empty()) {
    const std::string exitId = picked.exits.front().package.id;
    intent.exitServiceId = ownedService(*owned, exitId);
    if (!intent.exitServiceId) intent.exitPackageId = exitId;
  }
  for (const auto& rule : picked.rules) {
    SplitRule r{.country = rule.country};
    r.exitServiceId = ownedService(*owned, rule.exit.package.id);
    if (!r.exitServiceId) r.exitPackageId = rule.exit.package.id;
    intent.rules.push_back(std::move(r));
  }
  auto saving = SplitIntentApi::setSplitIntent(intent);
  const bool saved = co_await saving;
  if (!current()) co_return;
  std::vector<PlaceChoice> located;
  for (const auto& pick : picked.newPicks)
    if (auto found = _locate(pick.package.id)) located.push_back(*found);
  if (!located.empty()) {
    const bool entryOwned = intent.entryServiceId.has_value();
    setState([&] {
      _picks = located;
      _pickIndex = 0;
      _addingPick = false;
      _plan = OrderPlan{.direct = picked.homeDirect,
                        .entry = entryOwned ? std::optional<std::string>(entryId) : std::nullopt,
                        .exits = picked.rules};
      _select(located.front().country, located.front().city);
      _error.reset();
      _pendingHomeDirect.reset();
    });
    co_return;
  }
  // Every leg was owned: the intent was all that happened, so a refusal is a failure.
  if (!saved) {
    setState([this] { _error = tr("unexpected_error"); });
    co_return;
  }
  auto confirming = confirmDone(true);
  co_await confirming;
}

}  // namespace quelvo
