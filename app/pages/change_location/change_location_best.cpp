// The page's side of a best-location run: when to offer it, opening it with its look-ups, acting on
// the user's choice, and applying the measured preselection (MeasuredLocationPick).
#include "localization/translations.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/change_location/measured_location_pick.h"
#include "services/my_api/split_intent_call.h"
#include "services/my_api/state_error.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/navigator.h"

namespace quelvo {

namespace {

// Time limits for the home look-up and for each of the two setup look-ups. Running out counts as
// no answer.
constexpr auto kHomeLimit = std::chrono::seconds(5);
constexpr auto kSetupLimit = std::chrono::seconds(8);

// Stands in for the home look-up when the opening is no longer current, so no request is made.
Task<std::optional<nlohmann::json>> nothingYet() { co_return std::nullopt; }

Task<std::optional<nlohmann::json>> limitedHome(std::string language, AccountRequestScope scope,
                                                std::function<bool()> isCurrent) {
  auto asking =
      SplitIntentApi::getSplitHome(std::move(language), std::move(scope), std::move(isCurrent));
  auto limited = withTimeout(std::move(asking), kHomeLimit);
  // The outer optional is empty on a timeout and the inner one when the call brought no reply.
  // Both come out as nullopt, so callers cannot tell them apart.
  std::optional<std::optional<nlohmann::json>> answer = co_await limited;
  co_return answer ? *answer : std::nullopt;
}

// The home country of a shared look-up, while the opening is current.
DirectCountryLookup mappedHome(std::shared_ptr<Task<std::optional<nlohmann::json>>> home,
                               std::function<bool()> current) {
  // Takes its own copy of the task, so reloadHome can replace *home while an earlier waiter keeps
  // waiting on the old look-up.
  auto waiting = *home;
  std::optional<nlohmann::json> reply = co_await waiting;
  if (!current() || !reply) co_return std::nullopt;
  co_return DirectCountry::fromResponse(*reply);
}

// Filled in by the page's callbacks and read once the page has closed. With none the page was
// closed without a choice and pick is empty; the other kinds all set pick. exits, rules and
// newPicks are filled for route only.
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
  // popUntil stops at the first route that answers true. With change-location, best-location and a
  // dialog on top, the dialog answers false, best-location answers false but sets passed, and
  // change-location then answers true and stays. Without the best-location page in the stack
  // nothing would answer true, so callers must make sure it is still open.
  bool passed = false;
  navigator->popUntil([&passed](const Route& route) {
    if (passed) return true;
    if (route.name() == kBestLocationPageRoute) passed = true;
    return false;
  });
}

// Turns a package id into the id of the user's service for it. nullopt means the package is not
// owned, and the callers then name it by package id.
std::optional<std::string> ownedService(const std::map<std::string, std::string>& owned,
                                        const std::string& packageId) {
  auto found = owned.find(packageId);
  if (found == owned.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Outside the nopay mode, which asks its own source, one package that is ready and has a probe URL
// is enough to offer the run.
bool ChangeLocationPageState::_canFindBest() const {
  if (_isNopayMode()) return widget().args.nopaySource->canFindBest();
  if (_isChangeLocationMode() || _sharedSlotMode()) return false;
  for (const auto& country : _countries)
    for (const auto& package : country.packages)
      if (package.ready > 0 && package.probeUrl && !package.probeUrl->empty()) return true;
  return false;
}

// Preselects only on an untouched page: a user's pick, a plan, a given package or order, or a
// special mode all take precedence.
void ChangeLocationPageState::_applyMeasuredSelection() {
  const auto& a = widget().args;
  if (_userPicked || _isChangeLocationMode() || _sharedSlotMode() || a.nopaySource ||
      a.pendingOrder || a.packageId || _planning() || _countries.empty())
    return;
  const auto pick = MeasuredLocationPick::choose(_countries, _country, _city);
  if (!pick) return;
  // Planned picks replace the list and start at its first entry, with a direct plan that has no
  // owned entry and no exits yet.
  if (!pick->plannedPicks.empty()) {
    _picks = pick->plannedPicks;
    _pickIndex = 0;
    _addingPick = false;
    _plan = OrderPlan{.direct = true, .entry = std::nullopt, .exits = {}};
  }
  _select(pick->select.country, pick->select.city);
}

Task<std::vector<RuleCountry>> ChangeLocationPageState::_loadRuleCountries(std::string language) {
  const Alive alive = this->alive();
  const Currency current = _actionCurrency(_actionToken);
  // *_consumerAccount is read below, so this check must come first. The empty list looks the same
  // to the caller as having no rule countries.
  if (!alive || !_consumerCurrent()) co_return std::vector<RuleCountry>{};
  auto loading = _ruleCountries.load(*_consumerAccount, std::move(language), current);
  co_return co_await loading;
}

// Prepares the look-ups and the controller, opens the page, waits for it to close and then acts on
// the stored choice. _bestOpening blocks a second opening during all of this.
Task<void> ChangeLocationPageState::_openBestLocation() {
  if (!_consumerCurrent() || _bestOpening) co_return;
  const Alive alive = this->alive();
  if (_isNopayMode()) {
    _bestOpening = true;
    auto opening = changeLocationSeams().nopayBestLocation(context(), widget().args.nopaySource);
    const bool applied = co_await opening;
    // After the wait the state may be gone, so alive is tested before any member is touched.
    if (!alive) co_return;
    _bestOpening = false;
    if (applied && mounted()) {
      MyNavigator::pop(context(), std::any(true));
    } else if (mounted()) {
      setState();
    }
    co_return;
  }

  // A finished run keeps its token and so its results. Otherwise a new token replaces the old one,
  // and work tied to the old action stops being current. The 0 inside carries no meaning.
  const bool keep = _bestRun.finishedFor(_actionToken);
  auto token = keep ? _actionToken : std::make_shared<int>(0);
  _actionToken = token;
  const Currency current = _actionCurrency(token);
  if (!current()) co_return;
  _bestOpening = true;
  const AccountRequestScope scope = *_consumerAccount;
  const std::string language = Translations::language();

  // Shared because prepareSetup fills it, possibly more than once, and the code after the page
  // closes reads it to tell owned packages from new ones.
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
    // The coroutine is a lambda without captures that takes everything as parameters. Parameters
    // are copied into the coroutine's own frame, while captures would live in the lambda object,
    // which is gone before the coroutine finishes. *home is passed at the call, so a setup made
    // after reloadHome uses the newer look-up.
    return [](ChangeLocationPageState* self, std::function<bool()> current,
              Task<std::optional<nlohmann::json>> homeNow,
              std::shared_ptr<std::map<std::string, std::string>> owned,
              std::string language) -> Task<BestLocationSetup> {
      if (!current()) throw StateError("Location setup superseded");
      // Both look-ups are created before either is awaited, and each has its own limit of 8
      // seconds.
      auto rules = withTimeout(self->_loadRuleCountries(language), kSetupLimit);
      auto reading = withTimeout(self->_ownedPackages(current), kSetupLimit);
      std::optional<std::map<std::string, std::string>> map = co_await reading;
      // The owned map is the one required part, since without it an owned VPN would be taken for a
      // new one. A missing home reply or rule list only leaves that part of the setup empty.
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

  // A country marked as the client's wins, the last one if several are marked. Only when none is
  // marked does the first country with the flag checked below stand in.
  std::optional<std::string> clientCountryId;
  for (const auto& country : _countries)
    if (country.clientCountry) clientCountryId = country.id;
  if (!clientCountryId)
    for (const auto& country : _countries)
      if (MeasuredLocationPick::hasRuFlag(country)) {
        clientCountryId = country.id;
        break;
      }
  // When keep is false this also disposes the previous controller and probe.
  auto controller = _bestRun.start(keep, token, _countries, scope, clientCountryId, current);

  auto choice = std::make_shared<BestChoice>();
  // One choice per opening, and only while the page is up: a late call must not pop other pages.
  auto showingOpen = std::make_shared<bool>(true);
  // Gates all three callbacks, so closeBestPage and the context pointer are used only while the
  // page is open and nothing has been chosen yet.
  auto accepts = [choice, showingOpen, current] {
    return *showingOpen && choice->kind == BestChoice::Kind::none && current();
  };
  BuildContext* at = &context();
  BestLocationPageArgs args;
  args.controller = controller;
  args.setup = std::move(setup);
  args.home = mappedHome(home, current);
  args.reloadHome = reloadHome;
  args.prepareSetup = prepareSetup;
  // The choice is stored before the page closes, because closing it lets the code after co_await
  // showing run and read it.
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
  // _bestOpening is cleared even if the action is no longer current, otherwise the page could not
  // be opened again.
  if (!alive) co_return;
  _bestOpening = false;
  const BestChoice picked = *choice;
  // These two choices end the run. After a route, or a close without a choice, the controller
  // stays, and a finished one can be shown again under the same token.
  if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned)
    _bestRun.drop();
  if (!current()) co_return;
  setState([&] {
    // _userPicked keeps _applyMeasuredSelection from replacing the choice later. A route without
    // exits does not set it.
    if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned ||
        (picked.kind == BestChoice::Kind::route && !picked.exits.empty()))
      _userPicked = true;
    // A single location replaces any earlier plan with several picks.
    if (picked.kind == BestChoice::Kind::pickNew || picked.kind == BestChoice::Kind::useOwned) {
      _picks.clear();
      _plan.reset();
      _pickIndex = 0;
      _addingPick = false;
    }
  });

  // Shows the closing message and then leaves the change-location page with true, unless the
  // action was superseded meanwhile. As in prepareSetup, the inner lambda takes parameters instead
  // of captures.
  auto confirmDone = [this, current](bool split) -> Task<void> {
    return [](ChangeLocationPageState* self, std::function<bool()> current,
              bool split) -> Task<void> {
      auto asking = showAppConfirmDialog(
          self->context(),
          tr(split ? "best_location_owned_done_split" : "best_location_owned_done"),
          "best-location-done-ok", tr("ok"), tr("best_location_owned_done_title"), noticeExtras());
      co_await asking;
      if (!current()) co_return;
      MyNavigator::pop(self->context(), std::any(true));
    }(this, current, split);
  };

  if (picked.kind == BestChoice::Kind::useOwned) {
    const auto service = ownedService(*owned, picked.pick->package.id);
    bool saved = false;
    // The split is saved only if the service is known and direct home traffic was chosen. In every
    // other case saved stays false and the plain text is shown.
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
  // Nothing is sent here: the package is only selected on this page, and the wish for direct home
  // traffic is kept with it as the entry. A package that _locate cannot find leaves the page as it
  // is.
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
  // Each leg of the route is named by its service id when owned and by its package id otherwise,
  // never by both.
  intent.entryServiceId = ownedService(*owned, entryId);
  if (!intent.entryServiceId) intent.entryPackageId = entryId;
  // Only the first exit goes into the intent as the exit; the rules below bring their own.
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
  // Picks that are not found among the page's locations are left out.
  for (const auto& pick : picked.newPicks)
    if (auto found = _locate(pick.package.id)) located.push_back(*found);
  // With something new to order the page goes on with the picks, whatever saved says. If entry E
  // is owned and newPicks holds only X, then _picks is X and the plan's entry is E; a new entry
  // leaves the plan's entry empty. The home choice travels in the plan, so _pendingHomeDirect is
  // cleared.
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
  // Reached only when the intent was saved, so the split text is true here.
  auto confirming = confirmDone(true);
  co_await confirming;
}

}  // namespace quelvo
