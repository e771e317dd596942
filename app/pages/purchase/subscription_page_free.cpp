// The purchase page's free tab: the account's free capabilities, locations and saved route, a
// home country and one or two cities, and the free order that saves and connects them here. Its
// problems show on the free problem card; its paid ways out turn the page to that tariff.
#include <algorithm>
#include <map>
#include <utility>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/free_vpn_location.h"
#include "pages/free_vpn_page/free_vpn_page.h"
#include "pages/home/view/vpn_permission_dialog.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_analytics_events.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/my_api.h"
#include "widgets/basic.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/free/free_location_selector.h"
#include "widgets/free/free_offer_dialogs.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

namespace ev = free_events;

// Gives a problem found on the page itself the same type as one the backend reports, so the
// problem card can take both. The reason is set and the other two fields stay empty.
FreeVpnError freeOrderError(std::string reason) { return FreeVpnError{std::move(reason), {}, {}}; }

// Clears the order's busy flag on every way out while the page is there.
struct FreeOrderEnd {
  // A plain pointer, usable only while alive holds. The destructor tests alive before it follows
  // the pointer, because an order can end after the page is gone.
  SubscriptionPageState* self;
  Alive alive;
  ~FreeOrderEnd() {
    if (alive && self->mounted()) self->setState([s = self] { s->free_.busy = false; });
  }
};

}  // namespace

// Shared can be offered when the package carries shared prices and this is neither the trial's
// checkout nor a paired entry. The free rows and dialogs ask this before putting Shared forward,
// and _turnTo asks it again.
bool SubscriptionPageState::_sharedSelectable() const {
  const auto& in = widget().inputs;
  return !in.nopayCheckout && !in.entryForExit && !sharedVpnPrices(in.package.pricing).empty();
}

// The page leaves the free tab for the personal or the shared form of its package.
void SubscriptionPageState::_turnTo(bool shared, const std::string& target) {
  // The click is counted before the mounted check, so it is recorded even if the page has just
  // closed.
  _trackFree(ev::kUpsellClick, {{"target", target}});
  if (!mounted()) return;
  setState([&] {
    freeTab_ = false;
    // A request for Shared without shared prices becomes the personal form, not an empty shared
    // one.
    sharedTab_ = shared && _sharedSelectable();
    // Cleared first so that a turn to the personal form does not keep shared prices. The prices
    // must be settled before _pickTerm, which selects from them.
    sharedPricing_.reset();
    if (sharedTab_) sharedPricing_ = sharedVpnPrices(widget().inputs.package.pricing);
    _pickTerm();
    error_.reset();
    _orderMethods(false);
  });
}

void SubscriptionPageState::_trackFree(const char* event, TelemetryProps props) const {
  // The placement goes in first and the caller's properties after it, so a property with the same
  // name would replace it.
  TelemetryProps all = {{"placement", ev::kPlacementCheckout}};
  for (auto& [k, v] : props.items()) all[k] = v;
  FreeAnalytics::track(event, std::move(all));
}

// Entries are the available cities inside the chosen home country and exits are those outside it,
// so no location is in both lists. With home country DE, a German city is an entry and a French
// one an exit.
std::vector<FreeVpnLocation> SubscriptionPageState::_freeEntries() const {
  std::vector<FreeVpnLocation> out;
  for (const auto& l : free_.locations)
    if (l.available && l.countryCode == free_.country) out.push_back(l);
  return out;
}

// A location without a country code is left out, since it cannot be told whether it lies outside
// the home country.
std::vector<FreeVpnLocation> SubscriptionPageState::_freeExits() const {
  std::vector<FreeVpnLocation> out;
  for (const auto& l : free_.locations)
    if (l.available && !l.countryCode.empty() && l.countryCode != free_.country) out.push_back(l);
  return out;
}

// The saved route when it still fits the country and the cities on offer; else the recommended
// entry and the default exit.
void SubscriptionPageState::_freeRouteFor(const nlohmann::json& saved) {
  const auto entries = _freeEntries();
  const auto exits = _freeExits();
  auto has = [](const std::vector<FreeVpnLocation>& list, int64_t id) {
    return std::any_of(list.begin(), list.end(),
                       [id](const FreeVpnLocation& l) { return l.cityId == id; });
  };
  // Zero stands for no city. An entry of 0 is a direct route, which is allowed; an exit of 0 means
  // there is nothing to connect to, and the order is not started.
  free_.entry = 0;
  free_.exit = 0;
  // A saved route counts only for the country it was saved under. Passing a null json, as the
  // country selector does, skips this part and goes straight to the defaults.
  const auto savedRoute =
      saved.is_object() && saved.value("domestic_country_code", "") == free_.country
          ? FreeVpnConnection::routeOf(saved.value("city_ids", nlohmann::json()))
          : std::nullopt;
  // The exit is the last city and the entry, if there is one, the first: {7, 12} enters at 7 and
  // leaves at 12, while {12} is direct to 12. If either city is no longer on offer the whole route
  // is dropped, not just that half.
  if (savedRoute && has(exits, savedRoute->back()) &&
      (savedRoute->size() == 1 || has(entries, savedRoute->front()))) {
    free_.exit = savedRoute->back();
    if (savedRoute->size() == 2) free_.entry = savedRoute->front();
    return;
  }
  const FreeVpnCapabilities* caps = free_.capabilities.get();
  // The entry has to be settled before the exit, because the default exit is picked with the entry
  // as an argument. A recommended entry that is not on offer leaves the route direct.
  if (caps && caps->recommendedEntryCityId && has(entries, *caps->recommendedEntryCityId))
    free_.entry = *caps->recommendedEntryCityId;
  if (const auto exit =
          exits.empty() ? std::nullopt : pickDefaultFreeExit(caps, free_.entry, exits))
    free_.exit = exit->cityId;
}

// Reads everything the free tab needs and ends in one of two states: a filled form, or loadFailed
// with a problem to show. It can run again on the same page, after a sign-in or from the card's
// retry, so it first clears the earlier problem.
Task<void> SubscriptionPageState::_loadFree() {
  const Alive alive = this->alive();
  setState([this] {
    free_.loading = true;
    free_.problem.reset();
  });
  // Without a token nothing is requested. The problem card shown instead gets a sign-in action,
  // which loads again when it succeeds.
  if (!MyAPI::_accessToken()) {
    setState([this] {
      free_.loading = false;
      free_.loadFailed = true;
      free_.problem = freeOrderError("free_sign_in_required");
      free_.problemText = free_.problem->describe().display();
    });
    co_return;
  }
  const AccountRequestScope scope = _scope();
  const OwnerTest owner = [alive]() -> std::optional<bool> { return static_cast<bool>(alive); };
  // The three requests share one scope and one owner test, so their answers belong to the same
  // account.
  const auto asking = FreeVpnApi::freeVpnRequest("capabilities", scope, owner);
  const auto locating = FreeVpnApi::freeVpnRequest("locations", scope, owner);
  const auto reading = FreeVpnApi::freeVpnRequest("config", scope, owner);
  const auto capabilities = co_await asking;
  const auto locations = co_await locating;
  const auto config = co_await reading;
  // One check after the last await is enough: nothing before it touches the page, and nothing
  // below suspends again.
  if (!alive || !_current()) co_return;
  const auto failed = [this](FreeVpnError error, std::string text) {
    setState([&] {
      free_.loading = false;
      free_.loadFailed = true;
      free_.problem = std::move(error);
      free_.problemText = std::move(text);
    });
  };
  if (!capabilities.isSuccess() || !capabilities.value()) {
    const FreeVpnError error = FreeVpnApi::freeErrorOf(capabilities);
    co_return failed(error, error.describe().display());
  }
  const auto parsed = FreeVpnCapabilities::fromJson(*capabilities.value());
  if (!parsed.ok())
    co_return failed(freeOrderError("free_unavailable"), tr("free_error_free_unavailable"));
  auto caps = std::make_shared<const FreeVpnCapabilities>(parsed.value());
  if (!caps->ready()) {
    // A block without a reason of its own is reported as "free_unavailable".
    const std::string reason =
        caps->blockedReason.empty() ? "free_unavailable" : caps->blockedReason;
    // The blocked capabilities are kept as well; failed() calls setState right after, so no
    // separate rebuild is needed. They cannot lead to an order, since _orderFree requires ready().
    free_.capabilities = caps;
    co_return failed(freeOrderError(reason), FreeVpnError::describeBlocked(caps.get()).display());
  }
  if (!locations.isSuccess()) {
    const FreeVpnError error = FreeVpnApi::freeErrorOf(locations);
    co_return failed(error, error.describe(caps.get()).display());
  }
  // An empty list ends the load here, which is what lets countries.front() below be used without a
  // test.
  const std::vector<std::string> countries = caps->directCountryCodes();
  if (countries.empty())
    co_return failed(freeOrderError("free_domestic_policy_missing"),
                     freeOrderError("free_domestic_policy_missing").describe().display());
  // The saved route is optional: when reading it fails, the load goes on as if nothing had been
  // saved.
  const nlohmann::json saved =
      config.isSuccess() && config.value() ? *config.value() : nlohmann::json::object();
  const nlohmann::json* list =
      locations.value() ? jsonMember(*locations.value(), "locations") : nullptr;
  setState([&] {
    free_.loading = false;
    free_.loadFailed = false;
    free_.capabilities = caps;
    free_.locations = FreeVpnLocation::listFromJson(list ? *list : nlohmann::json(), std::nullopt);
    // The first of these that the capabilities offer is used: the saved country, the recommended
    // one, then the first in the list. With DE and FR on offer, PL saved and FR recommended, the
    // result is FR.
    const std::string savedCountry = saved.value("domestic_country_code", "");
    const std::string recommended = caps->recommendedCountryCode.value_or("");
    auto offered = [&](const std::string& c) {
      return std::find(countries.begin(), countries.end(), c) != countries.end();
    };
    free_.country = offered(savedCountry)  ? savedCountry
                    : offered(recommended) ? recommended
                                           : countries.front();
    // Must come last, because it filters the locations by the country and reads the capabilities,
    // and these are all set just above.
    _freeRouteFor(saved);
  });
}

// Signs in from the problem card and loads the tab again for the new account. A cancelled sign-in,
// a closed page or a missing token leaves the page as it was.
Task<void> SubscriptionPageState::_signInForFree() {
  const Alive alive = this->alive();
  const auto signing = freeVpnPageSeams().signIn(context());
  const bool signedIn = co_await signing;
  if (!signedIn || !alive || !mounted() || !MyAPI::_accessToken()) co_return;
  // The sign-in opened a new account scope: the page follows it.
  scope_ = MyAPI::captureAccountRequestScope();
  const auto loading = _loadFree();
  co_await loading;
}

// The free tariff's notification condition, asked with both statuses shown as off; `ask` asks
// even when the capabilities did not require it (the backend refused an order for it).
Task<bool> SubscriptionPageState::_freeNotificationsOn(bool ask) {
  const Alive alive = this->alive();
  // A copy of the pointer keeps these capabilities in existence across the awaits, even if a
  // reload replaces the page's own.
  const FreeVpnCapabilitiesPtr caps = free_.capabilities;
  if (!caps) co_return false;
  // Nothing is asked when the user has already turned notifications on from this page, or when a
  // paid plan unlocks the free tier.
  const bool required = caps->notificationsRequired && !free_.notificationsOn &&
                        !(caps->limits && caps->limits->freeUnlockedByPaid);
  if (!ask && !required) co_return true;
  const auto asking =
      showFreeAnswerDialog(context(), "free-notifications",
                           [this, alive, upsell = caps->upsell](std::function<void(bool)> answer) {
                             return FreeNotificationsRequiredDialog(
                                 {.onEnable = [answer] { answer(true); },
                                  .onShared =
                                      [answer, this, alive] {
                                        // The answer goes first, so the waiting order ends as
                                        // declined. The page is turned after that, and only if it
                                        // still exists, since the dialog may outlive it.
                                        answer(false);
                                        if (alive) _turnTo(true, ev::kTargetNotifDialogShared);
                                      },
                                  .onPersonal =
                                      [answer, this, alive] {
                                        answer(false);
                                        if (alive) _turnTo(false, ev::kTargetNotifDialogPersonal);
                                      },
                                  .upsell = upsell});
                           });
  const std::optional<bool> enable = co_await asking;
  if (!alive || !_current()) co_return false;
  bool on = false;
  // A dialog closed without an answer counts as a no, the same as declining. Agreeing is not
  // enough either: the notifications must really have been turned on.
  if (enable == true) {
    const auto turning = turnOnFreeNotifications();
    on = co_await turning;
    if (!alive || !_current()) co_return false;
  }
  if (!on) {
    // A turn to a paid tariff has left the free tab: nothing to show there.
    if (freeTab_)
      setState([this] {
        free_.problem = freeOrderError("free_notifications_required");
        free_.problemText = free_.problem->describe().display();
      });
    co_return false;
  }
  // Remembered for the life of the page, so a later order does not ask again unless it is told to.
  free_.notificationsOn = true;
  co_return _current();
}

// The paid offer shown once before a free order; true when the user goes on with FREE.
Task<bool> SubscriptionPageState::_freeOfferAnswered(bool takeover) {
  const Alive alive = this->alive();
  const FreeVpnCapabilitiesPtr caps = free_.capabilities;
  // A takeover, an earlier answer to go on, missing capabilities or a policy without the offer all
  // let the order pass with no dialog.
  if (takeover || free_.continued || !caps || !caps->uiPolicy.preConnectOfferEnabled)
    co_return true;
  _trackFree(ev::kPreOfferShown);
  // Shared leads the dialog only if the policy names it and the package can be bought shared.
  const bool sharedFirst = caps->uiPolicy.preOfferPrimaryTier == "shared" && _sharedSelectable();
  const auto asking = showFreeAnswerDialog(
      context(), "free-pre-offer",
      [this, alive, limits = caps->limits, sharedFirst](std::function<void(bool)> answer) {
        return FreePreConnectOfferDialog({.limits = limits,
                                          .onPersonal =
                                              [answer, this, alive] {
                                                answer(false);
                                                if (alive)
                                                  _turnTo(false, ev::kTargetPreOfferPersonal);
                                              },
                                          .onShared =
                                              [answer, this, alive] {
                                                answer(false);
                                                if (alive) _turnTo(true, ev::kTargetPreOfferShared);
                                              },
                                          .onContinue = [answer] { answer(true); },
                                          .sharedFirst = sharedFirst});
      });
  const std::optional<bool> answer = co_await asking;
  // Closing the dialog stops the order just as choosing a paid plan does. The continued flag stays
  // unset then, so the next attempt shows the offer again.
  if (!alive || !_current() || answer != true) co_return false;
  free_.continued = true;
  co_return true;
}

// Places the free order in fixed steps: the notification condition, the paid offer, then the
// connection, with a stop at the first that declines. takeover is handed to the connection and
// skips the offer; askNotifications asks even when the capabilities do not require it.
Task<void> SubscriptionPageState::_orderFree(bool takeover, bool askNotifications) {
  const Alive alive = this->alive();
  const FreeVpnCapabilitiesPtr caps = free_.capabilities;
  // These exits come before the busy flag is touched, so a second press during a running order
  // changes nothing.
  if (free_.busy || !caps || !caps->ready() || free_.exit == 0) co_return;
  const auto policy = caps->policyFor(free_.country);
  if (!policy) co_return;
  setState([this] { free_.busy = true; });
  // Created after the guards and after the flag is set. Made any earlier, a refused second call
  // would clear the flag of the order still running.
  FreeOrderEnd end{this, alive};
  if (takeover) _trackFree(ev::kTakeoverClick);
  const auto noticing = _freeNotificationsOn(askNotifications);
  // The tab is tested again because a paid choice in the dialog may have turned the page while
  // this waited.
  if (!co_await noticing || !freeTab_) co_return;
  const auto offering = _freeOfferAnswered(takeover);
  if (!co_await offering || !freeTab_) co_return;
  FreeVpnConnection::CityIds route;
  // A direct route leaves the entry out instead of sending a zero: entry 7 and exit 12 give {7,
  // 12}, while entry 0 gives {12}, reported as one route point.
  if (free_.entry != 0) route.push_back(free_.entry);
  route.push_back(free_.exit);
  _trackFree(ev::kConnectAttempt, {{"route_points", route.size()}, {"takeover", takeover}});
  setState([this] { free_.problem.reset(); });
  const auto connecting = FreeVpnConnection::connectDetailed(
      route, *policy, {}, {.persist = true, .takeover = takeover});
  const FreeConnectOutcome outcome = co_await connecting;
  if (!alive || !_current()) co_return;
  if (outcome.connected) {
    _trackFree(ev::kConfigSaved);
    // Answers the opener with true, the same as a paid order that went through.
    _pop(true);
    co_return;
  }
  // Not connected and no error: the order ends quietly, with no problem card, and the busy flag is
  // cleared on the way out.
  if (!outcome.error) co_return;
  // A refused system permission gets its own text and its own reason in the event. The stored
  // problem is still the error as it was returned.
  const bool refused = isVpnPermissionOrSysextDetail(outcome.detail);
  _trackFree(ev::kConnectFailed,
             {{"reason", refused ? "permission_denied" : outcome.error->reason}});
  setState([&] {
    free_.problem = *outcome.error;
    free_.problemText =
        refused ? tr("vpn_permission_denied") : outcome.error->describe(caps.get()).display();
  });
}

// Gives one of three layouts: a spinner while loading, the problem alone after a failed load, or
// the full form with the problem above its button.
Widgets SubscriptionPageState::_freeRows(BuildContext&) {
  Widgets rows;
  if (free_.loading) {
    rows.push_back(Center(Spinner({.color = Colors::white}), Key("purchase-free-loading")));
    return rows;
  }
  const bool idle = !free_.busy;
  Widget problem;
  if (free_.problem) {
    FreeProblemCardOptions card{.text = free_.problemText, .error = free_.problem};
    // While an order runs the card keeps its text but gets no actions, so a second order cannot be
    // started from it.
    if (idle) {
      card.onTakeover = [this] { spawn(_orderFree(true), "purchase free takeover"); };
      card.onEnableNotifications = [this] {
        spawn(_orderFree(false, true), "purchase free notifications");
      };
      if (_sharedSelectable()) card.onTryShared = [this] { _turnTo(true, ev::kTargetErrorShared); };
      card.onSignIn = [this] { spawn(_signInForFree(), "purchase free sign in"); };
      // Retry repeats whatever failed: the load if the tab never filled, otherwise the order.
      card.onRetry =
          free_.loadFailed
              ? std::function<void()>([this] { spawn(_loadFree(), "purchase free reload"); })
              : std::function<void()>([this] { spawn(_orderFree(false), "purchase free retry"); });
    }
    problem = FreeProblemCard(std::move(card));
  }
  // A failed load may leave no capabilities, and the form below dereferences them, so it must not
  // be reached.
  if (free_.loadFailed) {
    if (problem) rows.push_back(std::move(problem));
    return rows;
  }

  rows.push_back(Text(tr("free_route_title"), {.style = {.family = std::string("Raleway"),
                                                         .size = 18.0,
                                                         .weight = FontWeight::semiBold,
                                                         .color = Colors::white},
                                               .align = TextAlign::center}));
  auto captioned = [](const std::string& caption, Widget selector) {
    return Column({Text(caption, {.style = {.size = 13, .color = checkout_colors::muted}}),
                   std::move(selector)},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 6});
  };
  const FreeVpnCapabilities& caps = *free_.capabilities;
  FreeLocationSelectorOptions<std::string> country{
      .key = Key("purchase-free-country"),
      .value = free_.country,
      .decorationLabel = tr("free_direct_your_country")};
  for (const auto& code : caps.directCountryCodes()) {
    country.entries.push_back({code, freeCountryName(code)});
    country.flagCodes[code] = code;
  }
  if (idle)
    country.onChanged = [this](std::string code) {
      setState([&] {
        free_.country = std::move(code);
        // The old cities may not fit the new country, since an entry must lie inside it and an
        // exit outside. Both are therefore picked again from the defaults, without the saved
        // route.
        _freeRouteFor(nlohmann::json());
      });
    };
  rows.push_back(
      captioned(tr("free_direct_your_country"), FreeLocationSelector(std::move(country))));

  std::map<int64_t, std::string> flags;
  for (const auto& l : free_.locations)
    if (!l.countryCode.empty()) flags[l.cityId] = l.countryCode;
  const auto exits = _freeExits();
  // With no exit on offer a no-seats card replaces both city selectors. The exit is 0 in that
  // case, so the connect button below stays without an action.
  if (exits.empty()) {
    FreeProblemCardOptions card{.text = tr("free_error_free_no_seats"),
                                .error = freeOrderError("free_no_seats")};
    if (idle && _sharedSelectable())
      card.onTryShared = [this] { _turnTo(true, ev::kTargetNoSeatsShared); };
    rows.push_back(
        Container({.key = Key("free-no-seats"), .child = FreeProblemCard(std::move(card))}));
  } else {
    const auto entries = _freeEntries();
    if (!entries.empty()) {
      FreeLocationSelectorOptions<int64_t> entry{.key = Key("purchase-free-entry"),
                                                 .value = free_.entry,
                                                 .decorationLabel = tr("free_entry_label"),
                                                 .flagCodes = flags};
      // The direct choice has id 0, the value that _orderFree leaves out of the route.
      entry.entries.push_back({0, tr("free_entry_direct")});
      for (const auto& l : entries) entry.entries.push_back({l.cityId, l.label});
      // Changing the entry leaves the chosen exit as it is; only a change of country picks both
      // again.
      if (idle) entry.onChanged = [this](int64_t id) { setState([&] { free_.entry = id; }); };
      rows.push_back(captioned(tr("free_entry_label"), FreeLocationSelector(std::move(entry))));
    }
    FreeLocationSelectorOptions<int64_t> exit{.key = Key("purchase-free-exit"),
                                              .value = free_.exit,
                                              .decorationLabel = tr("free_exit_label"),
                                              .flagCodes = flags};
    for (const auto& l : exits) exit.entries.push_back({l.cityId, l.label});
    if (idle) exit.onChanged = [this](int64_t id) { setState([&] { free_.exit = id; }); };
    rows.push_back(captioned(tr("free_exit_label"), FreeLocationSelector(std::move(exit))));
  }
  // A problem of the order stands just above the button that tries it again.
  if (problem) rows.push_back(std::move(problem));
  const std::string label = tr("free_action_connect");
  // The button needs an idle page and a chosen exit, two of the conditions _orderFree checks again
  // for itself.
  rows.push_back(FilledButton(
      {.key = Key("purchase-free-connect"),
       .label = label,
       .child = idle ? Widget() : Spinner({.color = Colors::white, .thickness = 2, .size = 20}),
       .onPressed = idle && free_.exit != 0 ? std::function<void()>([this] {
         spawn(_orderFree(false), "purchase free order");
       })
                                            : std::function<void()>(),
       .tooltip = label,
       .background = checkout_colors::accent,
       .foreground = Colors::white,
       .height = 52.0,
       .expand = true}));
  return rows;
}

}  // namespace quelvo
