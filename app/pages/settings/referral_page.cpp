/*
 * Loads the referral data, turns the page's actions into server calls and holds the pure helpers
 * for its texts, prices and sizes. The actions are coroutines: they mark a change with setState,
 * await a call, and test that the page still exists before they touch its members again. _load is
 * the hub, filling the summary and the three lists; a created or cancelled payout and a finished
 * spending flow run it again. While a save is under way, _planPending and _promoOverride hold the
 * chosen value, which is shown in place of the one in the summary until _settleSave clears it.
 */
#include "pages/settings/referral_page.h"

#include <glib.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/fixed_point.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/free_vpn_capabilities.h"
#include "models/lenient_text.h"
#include "pages/change_location/change_location_page.h"
#include "pages/settings/referral_page_state.h"
#include "pages/settings/referral_payout_sheet.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/suspended_services_api.h"
#include "services/quelvo_outbound_links.h"
#include "services/service_renewal_action.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/referral_qr_sheet.h"
#include "widgets/share_sheet/share_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

std::string referralMoney(double amount) {
  // A NaN or infinite amount is shown as zero, so a broken number never reaches the text.
  return "$" + fixedPoint(std::isfinite(amount) ? amount : 0.0, 2);
}

std::string referralLinkWithoutScheme(const std::string& link) {
  for (const char* scheme : {"https://", "http://"}) {
    const std::string s(scheme);
    if (link.compare(0, s.size(), s) == 0) return link.substr(s.size());
  }
  return link;
}

// A row is 66 high with a gap of 8 after it, hence 74, and the list's own padding of 8 above and
// below makes the 16. Three rows get 74 × 3 + 16 = 238. The cap of 460 is reached at exactly six
// rows (74 × 6 + 16); from the seventh on the list has to scroll.
double referralTabHeight(size_t longest) {
  if (longest == 0) return 160;
  return std::min(74.0 * static_cast<double>(longest) + 16.0, 460.0);
}

namespace {

// "3" with "month" gives 3 and "1" with "Yearly" gives 12. The default of 1 is put in before the
// period is looked at, so an unreadable term with a yearly period counts as 12 months.
int64_t referralPageTermMonths(const std::string& term, const std::string& period) {
  const int64_t months = jsonInteger(nlohmann::json(term)).value_or(1);
  if (lowerAscii(period).compare(0, 4, "year") != 0) return months;
  // A term too long to count in months is no one-month price either way.
  return months > INT64_MAX / 12 || months < INT64_MIN / 12 ? months : months * 12;
}

}  // namespace

// Flattens country, package and price into one list for InviteTariffPrices::fromCatalog. Nothing
// is filtered or merged here, so equal prices of different countries appear more than once.
std::vector<VpnPricingSource> referralPricingSources(const std::vector<VpnCountry>& catalog) {
  std::vector<VpnPricingSource> out;
  for (const VpnCountry& country : catalog) {
    for (const VpnPackage& package : country.packages) {
      for (const Pricing& price : package.pricing) {
        VpnPricingSource s{.months = referralPageTermMonths(price.term, price.period),
                           .price = price.price,
                           .currency = price.currency};
        // The shared offer brings a currency and availability of its own; a price without one
        // leaves these fields at their defaults.
        if (price.sharedVpn) {
          s.sharedPrice = price.sharedVpn->price;
          s.sharedCurrency = price.sharedVpn->currency;
          s.sharedAvailable = price.sharedVpn->available;
        }
        out.push_back(std::move(s));
      }
    }
  }
  return out;
}

// A comma is read as the decimal mark, not as a thousands separator: "12,5" gives 12.5, while
// "1,000.50" turns into "1.000.50", which is no number and gives 0.
double referralPayoutAmount(const std::string& text) {
  std::string plain = trimText(text);
  std::replace(plain.begin(), plain.end(), ',', '.');
  // "nan" and "inf" are no amount: they would pass the minimum check.
  return jsonNumber(nlohmann::json(plain)).value_or(0);
}

bool referralResumable(const std::string& url) {
  // Percent escapes are left undecoded, since only the scheme is of interest. A failed parse
  // returns null, and no error object is asked for.
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  // The scheme text belongs to the GUri, so it has to be compared before the unref below.
  const char* scheme = g_uri_get_scheme(uri);
  const bool https = scheme != nullptr && lowerAscii(scheme) == "https";
  g_uri_unref(uri);
  return https;
}

namespace referral_page {
namespace {

constexpr Logger kReferralPageLog("ReferralPage");

}  // namespace

// The controller has to exist before the listener is added and before the first build hands it to
// the tab widgets. The load is spawned, not awaited, so the page first builds with _loading still
// true and shows its spinner.
void ReferralPageState::initState() {
  AppActionEvents::send("referral_section_opened");
  _tabs = std::make_unique<TabController>(3);
  _tabsSettled = _tabs->addSettledListener([](int index) {
    // Keeps the lookup inside kReferralTabNames, which has three entries, as many as the
    // controller has tabs.
    if (index < 0 || index > 2) return;
    AppActionEvents::send("referral_tab_selected", {{"tab", kReferralTabNames[index]}});
  });
  spawn(_load(), "referral load");
}

void ReferralPageState::dispose() {
  // The controller first: its listener goes with it.
  _tabsSettled = Subscription();
  _tabs.reset();
  State<ReferralPage>::dispose();
}

// Fetches in two steps: the summary decides whether there is a page to show at all, then the three
// lists follow. A failed summary ends the load with an error and leaves any earlier summary and
// lists as they were.
Task<void> ReferralPageState::_load() {
  // If a refresh starts load 2 while load 1 still waits, load 1 finds 1 != 2 after its await and
  // leaves without changing anything; load 2 then ends the loading state.
  const int64_t generation = ++_loadGeneration;
  setState([this] {
    // With a summary already there, a reload keeps the cards on screen instead of going back to
    // the spinner.
    if (!_summary) _loading = true;
    _error.reset();
  });
  // The token lives in the coroutine's own frame, so it can still be asked after the state object
  // is gone. That is why it stands first in the tests below: mounted() and _loadGeneration are
  // members and may be read only once it holds.
  const Alive alive = this->alive();
  Task<bool> access = GatewayCheckoutAccess::allowed();
  const bool allowed = co_await access;
  Task<DataOrFailure<ReferralSummary>> summaryCall = ReferralApi::getReferralSummary();
  const DataOrFailure<ReferralSummary> summary = co_await summaryCall;
  if (!alive || !mounted() || generation != _loadGeneration) co_return;
  if (!summary.isSuccess()) {
    setState([&] {
      _loading = false;
      _error = summary.message()->display();
    });
    co_return;
  }
  // Set outside setState, so it shows with the next rebuild, at the latest the one that ends this
  // load.
  _gatewayAllowed = allowed;
  // The free offer and the prices are extras that update the page by themselves when they arrive,
  // so a slow or failing answer does not hold up the lists.
  spawn(_loadFreeInvite(), "referral free invite");
  // Prices are wanted only when there is a tariff to choose, and are kept once loaded. A failed
  // fetch leaves _prices empty, so the next load tries again.
  if (summary.value()->invitePlan && !_prices) spawn(_loadPrices(), "referral prices");
  Task<DataOrFailure<std::vector<ReferralPerson>>> peopleCall = ReferralApi::getReferralPeople();
  Task<DataOrFailure<std::vector<ReferralReward>>> rewardsCall = ReferralApi::getReferralRewards();
  Task<DataOrFailure<std::vector<ReferralPayout>>> payoutsCall = ReferralApi::getReferralPayouts();
  const DataOrFailure<std::vector<ReferralPerson>> people = co_await peopleCall;
  const DataOrFailure<std::vector<ReferralReward>> rewards = co_await rewardsCall;
  const DataOrFailure<std::vector<ReferralPayout>> payouts = co_await payoutsCall;
  if (!alive || !mounted() || generation != _loadGeneration) co_return;
  // One state change, so the summary and its lists appear together. A list that failed becomes
  // empty without an error, replacing an older one too, and then looks the same as a list with no
  // entries.
  setState([&] {
    _loading = false;
    _summary = *summary.value();
    _people = people.isSuccess() ? *people.value() : std::vector<ReferralPerson>{};
    _rewards = rewards.isSuccess() ? *rewards.value() : std::vector<ReferralReward>{};
    _payouts = payouts.isSuccess() ? *payouts.value() : std::vector<ReferralPayout>{};
  });
}

// A failure is silent: the tariff options then stay without prices. The load generation is not
// consulted, so a newer _load does not discard this answer.
Task<void> ReferralPageState::_loadPrices() {
  const Alive alive = this->alive();
  Task<DataOrFailure<std::vector<VpnCountry>>> catalog = PackageListApi::getFullPackageList();
  const DataOrFailure<std::vector<VpnCountry>> answer = co_await catalog;
  if (!alive || !mounted() || !answer.isSuccess()) co_return;
  const InviteTariffPrices prices =
      InviteTariffPrices::fromCatalog(referralPricingSources(*answer.value()));
  setState([&] { _prices = prices; });
}

// Decides whether the free tariff may be offered. A failed request, an unreadable answer or one
// that is not ready counts as no, which also takes back an offer shown earlier.
Task<void> ReferralPageState::_loadFreeInvite() {
  if (!MyAPI::auth()) co_return;
  // Taken before the request and tested after it, so an answer asked for under one account scope
  // is dropped once that scope is no longer current.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  // Captures the token and not `this`, so the request may call it even after the page has gone.
  OwnerTest open = [alive]() -> std::optional<bool> { return static_cast<bool>(alive); };
  Task<DataOrFailure<nlohmann::json>> asking =
      FreeVpnApi::freeVpnRequest("capabilities", scope, open);
  const DataOrFailure<nlohmann::json> answer = co_await asking;
  if (!alive || !mounted() || !scope.isCurrent()) co_return;
  bool offered = false;
  if (answer.isSuccess()) {
    const Result<FreeVpnCapabilities> caps = FreeVpnCapabilities::fromJson(*answer.value());
    // ok() has to come first: the value behind caps-> is there only when the parse succeeded.
    offered = caps.ok() && caps->ready() && caps->invitePlansFree;
  }
  if (offered != _freeInvite) setState([&] { _freeInvite = offered; });
}

// Gives 0 for no promo, an unavailable one and one switched off, so callers need a single test.
// With a 10 percent promo saved as off, switching it on gives 10 at once, as _promoOverride counts
// before the save has finished.
int64_t ReferralPageState::_promoPercentShown() const {
  if (!_summary || !_summary->inviteePromo || !_summary->inviteePromo->available) return 0;
  const bool on = _promoOverride.value_or(_summary->inviteePromo->enabled);
  return on ? _summary->inviteePromo->percent : 0;
}

bool ReferralPageState::_promoOn() const {
  if (!_summary || !_summary->inviteePromo || !_summary->inviteePromo->available) return false;
  return _promoOverride.value_or(_summary->inviteePromo->enabled);
}

// Builds the picker's entries in a fixed order: personal, shared, choice, then free if it is
// offered. Before the prices arrive the entries are already there, only without amounts.
std::vector<InviteTariffOption> ReferralPageState::_tariffOptions(
    const ReferralSummary& summary) const {
  std::optional<double> personal, shared;
  if (_prices) {
    personal = _prices->personal;
    shared = _prices->shared;
  }
  // The open choice is priced at the cheaper of the two: personal 5 and shared 3 give 3. If just
  // one price is known it is used, and with neither the price stays empty.
  std::optional<double> choice = personal;
  if (shared && (!choice || *shared < *choice)) choice = shared;
  const int64_t percent = _promoPercentShown();
  std::vector<InviteTariffOption> out;
  const std::pair<InviteTariff, std::optional<double>> priced[] = {
      {InviteTariff::personal, personal},
      {InviteTariff::shared, shared},
      {InviteTariff::choice, choice}};
  for (const auto& [tariff, price] : priced) {
    const std::string name = inviteTariffWireName(tariff);
    InviteTariffOption o{.tariff = tariff, .available = summary.invitePlanAvailable(name)};
    if (_prices) {
      o.price = _prices->format(price);
      if (percent >= 1) o.promoPrice = _prices->format(price, percent);
    }
    // An unavailable shared or choice tariff is marked as coming soon unless the reason is
    // "sold_out". Personal is left out of this and is then simply unavailable.
    o.soon = !o.available && tariff != InviteTariff::personal &&
             summary.invitePlanReason(name) != std::optional<std::string>("sold_out");
    out.push_back(std::move(o));
  }
  // Either source is enough for the free tariff: the capabilities answer or the summary itself. It
  // carries no price.
  if (_freeInvite || summary.invitePlanAvailable("free"))
    out.push_back({.tariff = InviteTariff::free, .available = true});
  return out;
}

// The plan being saved wins over the saved one, so the picker moves at the tap and falls back by
// itself when a failed save clears _planPending.
std::string ReferralPageState::_planShown() const {
  if (_planPending) return *_planPending;
  if (_summary && _summary->invitePlan) return *_summary->invitePlan;
  return "";
}

void ReferralPageState::_snack(const std::string& message) {
  // Without a snack bar host above this context the message is dropped.
  if (auto* bars = nearestSnackBars(context()))
    showSnackNotice(*bars, Key("referral-snack"), "operation_failed", "error", message);
}

Task<void> ReferralPageState::_selectInvitePlan(InviteTariff tariff) {
  const std::string name = inviteTariffWireName(tariff);
  // One save at a time, and picking the plan already shown sends nothing.
  if (_planSaving || !_summary || name == _planShown()) co_return;
  setState([&] {
    _planPending = name;
    _planSaving = true;
  });
  const Alive alive = this->alive();
  Task<DataOrFailure<ReferralSummary>> saving = ReferralApi::setReferralInvitePlan(name);
  const DataOrFailure<ReferralSummary> answer = co_await saving;
  // Reported before the page is tested, so the outcome is counted even if the user has left
  // meanwhile.
  AppActionEvents::setting("referral_invite_plan", name, answer.isSuccess() ? "saved" : "failed");
  if (!alive || !mounted()) co_return;
  Task<void> settling = _settleSave(answer, [this] {
    _planPending.reset();
    _planSaving = false;
  });
  co_await settling;
}

// Reached from both the switch and the row around it; _promoSaving makes a second call during a
// save do nothing. Unlike the plan's save, only a success is reported.
Task<void> ReferralPageState::_toggleInviteePromo(bool value) {
  if (_promoSaving) co_return;
  setState([&] {
    _promoOverride = value;
    _promoSaving = true;
  });
  const Alive alive = this->alive();
  Task<DataOrFailure<ReferralSummary>> saving = ReferralApi::setReferralInviteePromo(value);
  const DataOrFailure<ReferralSummary> answer = co_await saving;
  if (answer.isSuccess()) AppActionEvents::setting("referral_invitee_promo", value);
  if (!alive || !mounted()) co_return;
  Task<void> settling = _settleSave(answer, [this] {
    _promoOverride.reset();
    _promoSaving = false;
  });
  co_await settling;
}

// The answer is taken by value because this coroutine suspends and must own what it reads
// afterwards.
Task<void> ReferralPageState::_settleSave(DataOrFailure<ReferralSummary> answer,
                                          std::function<void()> clearPending) {
  const Alive alive = this->alive();
  // The pending value stays in place during the reload. Were it cleared first, the control would
  // jump back to the old summary's value until the new one arrived.
  if (answer.isSuccess() && answer.value()->code.empty()) {
    Task<void> loading = _load();
    co_await loading;
    if (!alive || !mounted()) co_return;
  }
  // After a failure the summary is untouched, so clearing the pending value returns the control to
  // what was last saved.
  setState([&] {
    if (answer.isSuccess() && !answer.value()->code.empty()) _summary = *answer.value();
    clearPending();
  });
  if (!answer.isSuccess()) _snack(answer.message()->display());
}

// The link and the code both come through here. The notice appears only after the clipboard has
// taken the text, whereas the event is sent before the attempt and so counts failed copies too.
Task<void> ReferralPageState::_copy(std::string text, std::string notice, std::string target) {
  if (text.empty()) co_return;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  Task<std::string> resolving = QuelvoOutboundLinks::resolveText(text);
  const std::string resolved = co_await resolving;
  if (!alive || !mounted() || !scope.isCurrent()) co_return;
  AppActionEvents::send("referral_link_copied", {{"target", target}});
  auto clipboard = platformService<Clipboard>();
  if (!clipboard || !clipboard->writeText(resolved)) {
    kReferralPageLog.warn("the clipboard did not take the text");
    co_return;
  }
  setState([&] { _notice = notice; });
}

// Wraps _shareOnce so that _sharing falls back however it ends, by return or by a standard
// exception. While the flag is up, further taps do nothing.
Task<void> ReferralPageState::_share() {
  if (!_summary || _summary->link.empty() || _sharing) co_return;
  setState([this] { _sharing = true; });
  const Alive alive = this->alive();
  try {
    Task<void> sharing = _shareOnce();
    co_await sharing;
  } catch (const std::exception&) {
    // Logs the exception's type only, not its message.
    kReferralPageLog.warn("share failed: {}", describeCurrentException().type);
  }
  if (alive && mounted()) setState([this] { _sharing = false; });
}

// Errors of the sheet itself are caught here and become the page's error banner. An exception from
// resolving the link is outside this try and goes up to _share, which just logs it.
Task<void> ReferralPageState::_shareOnce() {
  const std::string link = _summary ? _summary->link : "";
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const Alive alive = this->alive();
  Task<std::string> resolving = QuelvoOutboundLinks::resolveText(link);
  const std::string resolved = co_await resolving;
  if (!alive || !mounted() || !scope.isCurrent()) co_return;
  AppActionEvents::send("referral_link_shared", {{"channel", "share_sheet"}});
  try {
    Task<ShareSheetResult> sharing =
        showShareSheet(context(), tr("referral_invite_message", {{"url", resolved}}),
                       tr("referral_invite_subject"), context().globalRect());
    co_await sharing;
  } catch (const std::exception& e) {
    // The await may have failed after the page was closed, so the token is tested here as well
    // before setState.
    if (!alive || !mounted()) co_return;
    setState([&] { _error = e.what(); });
  }
}

Task<void> ReferralPageState::_showQr() {
  if (!_summary || _summary->link.empty()) co_return;
  AppActionEvents::send("referral_qr_shown");
  Task<void> showing = showReferralQrSheet(context(), _summary->link, _summary->code);
  co_await showing;
}

// The sheet returns true only when a payout was created; closing it otherwise changes nothing. The
// reload then fetches the new balance and the payout list.
Task<void> ReferralPageState::_openPayout() {
  if (!_summary) co_return;
  AppActionEvents::send("referral_payout_requested_click", {{"balance_usd", _summary->balance}});
  const Alive alive = this->alive();
  Task<bool> asking = showReferralPayoutSheet(context(), *_summary);
  const bool created = co_await asking;
  if (!created || !alive || !mounted()) co_return;
  AppActionEvents::send("referral_payout_submitted");
  setState([this] { _notice = tr("referral_payout_created"); });
  Task<void> loading = _load();
  co_await loading;
}

// The payout is a copy, since a reload may replace _payouts while this waits. A failure shows the
// error banner and skips the reload.
Task<void> ReferralPageState::_cancelPayout(ReferralPayout payout) {
  if (!payout.isOpen()) co_return;
  const Alive alive = this->alive();
  Task<DataOrFailure<Nothing>> cancelling =
      ReferralApi::cancelReferralPayout(std::to_string(payout.id));
  const DataOrFailure<Nothing> answer = co_await cancelling;
  if (!alive || !mounted()) co_return;
  if (!answer.isSuccess()) {
    setState([&] { _error = answer.message()->display(); });
    co_return;
  }
  AppActionEvents::send("referral_payout_cancelled");
  setState([this] { _notice = tr("referral_payout_canceled"); });
  Task<void> loading = _load();
  co_await loading;
}

// Lets the user pick a service to renew from the balance, or buy a new one. The dialog answers
// with a service id for a renewal, an empty string for a purchase and no value when dismissed.
Task<void> ReferralPageState::_spendOnServices() {
  if (!_summary) co_return;
  AppActionEvents::send("referral_spend_click", {{"balance_usd", _summary->balance}});
  const Alive alive = this->alive();
  Task<bool> access = GatewayCheckoutAccess::allowed();
  // Access is asked for again instead of using _gatewayAllowed, which dates from the last load.
  // The await is evaluated first, so the page is tested after it.
  if (!co_await access || !alive || !mounted()) co_return;
  Task<DataOrFailure<ActiveServiceList>> activeCall = ActiveServicesApi::getActiveServices();
  Task<std::optional<std::vector<SuspendedService>>> suspendedCall =
      SuspendedServicesApi::getSuspendedServices();
  const DataOrFailure<ActiveServiceList> active = co_await activeCall;
  const std::optional<std::vector<SuspendedService>> suspended = co_await suspendedCall;
  if (!alive || !mounted()) co_return;
  struct SpendChoice {
    std::string id, label;
  };
  std::vector<SpendChoice> choices;
  // A list that failed counts as empty. If both fail, the dialog still opens with the empty text
  // and the buy button.
  if (active.isSuccess()) {
    for (const ActiveServicePtr& s : *active.value()) {
      // Skips empty pointers and guest services. A service without a label is shown by its
      // location.
      if (!s || s->isGuest()) continue;
      choices.push_back({s->id, s->label.empty() ? s->location : s->label});
    }
  }
  if (suspended)
    for (const SuspendedService& s : *suspended) choices.push_back({s.id, s.locationName});

  DialogOptions o;
  o.name = "referral-spend";
  o.builder = [choices](BuildContext& c) -> Widget {
    // Looked up from the dialog's own context, since it is the dialog that these buttons close.
    NavigatorState* nav = navigatorOf(c);
    Widgets rows;
    if (choices.empty()) rows.push_back(Text(tr("bonus_empty"), {.key = Key("bonus-empty")}));
    for (const SpendChoice& choice : choices) {
      rows.push_back(MakeTvFocusable(
          {.key = Key("bonus-service-" + choice.id),
           .child = Container(
               {.padding = EdgeInsets::symmetric(4, 10),
                .color = Colors::transparent,  // the whole row takes the tap
                .child = Column({Text(choice.label, {.style = {.size = 15.0}, .maxLines = 1}),
                                 Text("VPN #" + choice.id,
                                      {.style = {.size = 13.0, .color = Color::argb(0x99FFFFFF)}})},
                                {.crossAxisAlignment = CrossAxisAlignment::start,
                                 .mainAxisSize = MainAxisSize::min})}),
           .onTap =
               [nav, id = choice.id] {
                 if (nav) nav->pop(std::any(id));
               },
           .semanticLabel = choice.label}));
    }
    return AlertDialog(
        {.key = Key("bonus-choose"),
         .title = tr("bonus_choose"),
         .content = SizedBox(
             {.width = 360,
              .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min})}),
         .actions = {
             TextButton({.key = Key("bonus-buy"), .label = tr("bonus_buy"), .onPressed = [nav] {
                           // The any has to hold a std::string, the type showDialog is asked for;
                           // a bare "" would be stored as a const char*.
                           if (nav) nav->pop(std::any(std::string()));
                         }})}});
  };
  Task<std::optional<std::string>> choosing = showDialog<std::string>(context(), std::move(o));
  const std::optional<std::string> chosen = co_await choosing;
  if (!chosen || !alive || !mounted()) co_return;
  if (chosen->empty()) {
    ChangeLocationArgs args;
    args.useReferralBonus = true;
    Task<std::any> pushing = pages().open(context(), kChangeLocationPageRoute, args);
    co_await pushing;
  } else {
    // The compact renewal layout as a page of its own, paying from the balance; the page
    // takes its own account scope.
    ServiceRenewalPageArgs args;
    args.serviceId = *chosen;
    args.fullPage = false;
    args.useReferralBalance = true;
    Task<std::any> pushing = pages().open(context(), kServiceRenewalPageRoute, args);
    co_await pushing;
  }
  // The pushed page's result is ignored: the reload runs even if nothing was bought, as the
  // balance may have changed.
  if (!alive || !mounted()) co_return;
  Task<void> loading = _load();
  co_await loading;
}

// The three tabs share one view, so the longest list sets the height for all of them: 2 people, 4
// rewards and no payouts give 74 × 4 + 16 = 312.
double ReferralPageState::_tabHeight() const {
  return referralTabHeight(std::max({_people.size(), _rewards.size(), _payouts.size()}));
}

}  // namespace referral_page

std::unique_ptr<StateBase> ReferralPage::createState() const {
  return std::make_unique<referral_page::ReferralPageState>();
}

Widget MakeReferralPage() { return make<ReferralPage>(); }

}  // namespace quelvo
