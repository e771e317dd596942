/*
 * Fills home's model with the free tariff, its upsell route and the window's trial offer, and runs
 * the reminder, announcement and notification steps in order. A load captures what it started
 * under, waits, and tests that again before it goes on, since the account or the page can change
 * while it is suspended. The neighbours are reached through a table of replaceable calls whose
 * defaults do nothing. The free load hands its upsell to a separately spawned task, which writes
 * only while that upsell is still the latest.
 */
#include "pages/home/home_free_offers.h"

#include <algorithm>

#include "localization/translations.h"
#include "models/free_vpn_location.h"
#include "pages/home/free_offers_on_home.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/free_vpn_api.h"
#include "services/my_api/my_api.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

// The default hands back the same pointer, so the route answer equals its source until a module
// installs another.
Task<FreeUpsellPtr> sameUpsell(FreeUpsellPtr upsell) { co_return upsell; }
Task<void> homeFreeOffersNothing() { co_return; }
Task<void> nothingFor(ReminderAccountScope) { co_return; }

// Checks the ASCII range by hand: "DE" passes, while "de", "DEU", a number or a missing member do
// not.
bool isCapitalCode(const nlohmann::json* code) {
  if (!code || !code->is_string()) return false;
  const std::string& c = code->get_ref<const std::string&>();
  return c.size() == 2 &&
         std::all_of(c.begin(), c.end(), [](char x) { return x >= 'A' && x <= 'Z'; });
}

bool holdsSavedFree(const ActiveServiceList& services) {
  return std::any_of(services.begin(), services.end(),
                     [](const auto& s) { return s && s->id == kSavedFreeServiceId; });
}

// The account a load started under: mounted, the same scope and revision, still signed in.
struct LoadOwner {
  Alive alive;
  AccountRequestScope scope;
  int64_t revision = 0;

  static LoadOwner capture(HomeContext& ctx) {
    return {ctx.alive(), MyAPI::captureAccountRequestScope(), MyAPI::accountRevision().value()};
  }
  // Asked again after each wait of the free load; alive comes first, so a page that is gone ends
  // the test at once.
  bool current() const {
    return bool(alive) && scope.isCurrent() && MyAPI::accountRevision().value() == revision &&
           MyAPI::auth();
  }
};

// A free coroutine with its arguments by value, because it is spawned and may outlast the object
// that started it. ctx may be touched only after alive has been tested.
Task<void> resolveRoute(HomeContext* ctx, Alive alive, FreeUpsellPtr upsell) {
  const auto routing = homeFreeOffersSeams().upsellForRoute(upsell);
  const FreeUpsellPtr answer = co_await routing;
  if (!alive) co_return;
  // Compared by pointer: if upsell B became the source while A's answer was on its way, A's answer
  // is dropped.
  if (ctx->model().trial._routeUpsellSource != upsell) co_return;
  ctx->rebuild([&] { ctx->model().trial._routeUpsell = answer; });
}

Task<void> refreshNotificationsThenBadge() {
  auto& seams = homeFreeOffersSeams();
  const auto refreshing = seams.refreshServerNotifications();
  co_await refreshing;
  // The table is looked up again after the wait, since resetForTest can renew it meanwhile.
  homeFreeOffersSeams().assertBadge();
}

}  // namespace

HomeFreeOffersSeams::HomeFreeOffersSeams()
    : upsellForRoute("upsellForRoute", sameUpsell),
      attachReferralIfPending("ReferralLinks::attachIfPending", [] {}),
      restoreReminderLog("ReminderLog::restore", nothingFor),
      restoreAnnouncements("Announcements::restore", homeFreeOffersNothing),
      refreshAnnouncements("Announcements::refresh", homeFreeOffersNothing),
      restoreServerNotifications("ServerNotifications::restore", homeFreeOffersNothing),
      refreshServerNotifications("ServerNotifications::refresh", homeFreeOffersNothing),
      assertBadge("AppBadge::assertNow", [] {}),
      showAnnouncementPopup("maybeShowAnnouncementPopup", [](BuildContext*) {}) {}

void HomeFreeOffersSeams::resetForTest() { renewProcessInstance<HomeFreeOffersSeams>(); }

HomeFreeOffersSeams& homeFreeOffersSeams() { return processInstance<HomeFreeOffersSeams>(); }

Task<void> HomeFreeOffers::_loadFreeAvailable() {
  if (!ctx_.alive() || !MyAPI::auth()) co_return;
  HomeContext* ctx = &ctx_;
  const LoadOwner owner = LoadOwner::capture(ctx_);
  // Holds owner by value, so the requests can ask it without reaching back into this object.
  const OwnerTest test = [owner]() -> std::optional<bool> { return owner.current(); };
  const auto asking = FreeVpnApi::freeVpnRequest("capabilities", owner.scope, test);
  const auto reading = FreeVpnApi::freeVpnRequest("config", owner.scope, test);
  const auto capabilitiesAnswer = co_await asking;
  const auto configAnswer = co_await reading;
  // One test covers both answers, as nothing is used before the second has arrived.
  if (!owner.current()) co_return;

  // A capabilities answer that fails to parse counts as a failed answer: no capabilities.
  FreeVpnCapabilitiesPtr capabilities;
  if (capabilitiesAnswer.isSuccess() && capabilitiesAnswer.value()) {
    if (auto parsed = FreeVpnCapabilities::fromJson(*capabilitiesAnswer.value()))
      capabilities = std::make_shared<const FreeVpnCapabilities>(std::move(*parsed));
  }
  // Missing capabilities mean not ready, and the rebuild below stores that over an earlier load's
  // result.
  const bool ready = capabilities && capabilities->ready();

  SavedFreeInputs inputs;
  std::optional<std::string> domestic;
  if (configAnswer.isSuccess() && configAnswer.value()) {
    inputs.config = *configAnswer.value();
    // Any other form leaves domestic empty, which then replaces an earlier code.
    if (const auto* code = jsonMember(*inputs.config, "domestic_country_code");
        isCapitalCode(code)) {
      domestic = code->get<std::string>();
    }
  }
  if (capabilities && capabilities->limits) {
    inputs.unlockedByPaid = capabilities->limits->freeUnlockedByPaid;
    inputs.expiresAt = capabilities->limits->freeExpiresAt.value_or("");
  }
  std::optional<ActiveService> saved;
  // Locations are read only when the configuration yields city ids. A failed read does not end the
  // load: the service is then built with no locations.
  if (inputs.config && savedFreeCityIds(*inputs.config)) {
    const auto listing = FreeVpnApi::freeVpnRequest("locations", owner.scope, test);
    const auto locations = co_await listing;
    if (!owner.current()) co_return;
    if (locations.isSuccess() && locations.value()) {
      // Stands in for a missing "locations" member; as a static of the same type it lets the
      // conditional below yield a reference instead of copying the list.
      static const nlohmann::json kNone;
      const nlohmann::json* list = jsonMember(*locations.value(), "locations");
      for (const auto& l :
           FreeVpnLocation::listFromJson(list ? *list : kNone, Translations::language())) {
        inputs.locations.push_back({l.cityId, l.label, l.countryCode});
      }
    }
    saved = buildSavedFreeService(inputs);
  }

  _resolveHomeRoute(capabilities ? capabilities->upsell : nullptr);
  ctx_.rebuild([&] {
    auto& m = ctx->model();
    m.trial._freeReady = ready;
    m.trial._freeCapabilities = capabilities;
    m.trial._savedFreeService =
        saved ? std::make_shared<const ActiveService>(std::move(*saved)) : nullptr;
    m.trial._domesticCountryCode = domestic;
    m.trial._hasSavedFree = m.trial._savedFreeService != nullptr;
    auto& services = m.services._services;
    // Sampled before the erase, so that losing the entry counts too: held before and gone now
    // still leads to a new look at the selection.
    const bool heldBefore = holdsSavedFree(services);
    std::erase_if(services, [](const auto& s) { return s && s->id == kSavedFreeServiceId; });
    services = ctx->_withSavedFreeService(services);
    const bool holdsNow = holdsSavedFree(services);
    const auto& selected = m.selection._selectedService;
    // With an empty list the selection is revisited only if it is the saved free service itself;
    // another selected service stays.
    if ((heldBefore || holdsNow) &&
        (!services.empty() || (selected && selected->id == kSavedFreeServiceId))) {
      ctx->_ensureSelectedService();
      ctx->_syncSelectedProtocolWithService();
    }
  });
}

void HomeFreeOffers::_resolveHomeRoute(FreeUpsellPtr upsell) {
  if (!upsell || !upsell->hasSums()) return;
  auto& trial = ctx_.model().trial;
  // The source is recorded before the spawn, so a repeated call with the same upsell starts
  // nothing and the new task finds its own source in place.
  if (trial._routeUpsellSource == upsell) return;
  trial._routeUpsellSource = upsell;
  spawn(resolveRoute(&ctx_, ctx_.alive(), std::move(upsell)), "home upsell route");
}

Task<void> HomeFreeOffers::_loadTrialOffer() {
  auto& trial = ctx_.model().trial;
  // Raised before the early return, so even a signed-out call outdates a running load: one started
  // as 4 finds 5 on resuming and drops its offer.
  const int64_t generation = ++trial._accountLoadGeneration;
  const int64_t revision = MyAPI::accountRevision().value();
  if (!MyAPI::auth() || !ctx_.alive() || !page_.mounted()) co_return;
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx_.alive();
  // A loader from the page's options goes before the seam; the copy lives in this frame for as
  // long as its task runs.
  const HomeRecordLoader loader = page_.widget().options().windowTrialOfferLoader;
  const auto loading = loader ? loader() : homeViewSeams().loadWindowOffer();
  const std::optional<nlohmann::json> offer = co_await loading;
  if (!alive || !page_.mounted()) co_return;
  auto& now = ctx->model().trial;
  if (now._accountLoadGeneration != generation || MyAPI::accountRevision().value() != revision ||
      !MyAPI::auth())
    co_return;
  // An empty answer is stored as well and clears an earlier offer.
  ctx->rebuild([&] { now._windowTrialOffer = offer; });
}

Task<void> HomeFreeOffers::_loadAnnouncements() {
  if (!ctx_.alive()) co_return;
  const Alive alive = ctx_.alive();
  HomePageState* page = &page_;
  const ReminderAccountScope scope = blockedNoticeSeams().captureOwner();
  // Captures the page pointer rather than this, and tests alive before following it.
  const auto current = [alive, page, scope] {
    return bool(alive) && page->mounted() && scope.mayStore() && MyAPI::auth();
  };
  auto& seams = homeFreeOffersSeams();
  if (!current()) co_return;
  seams.attachReferralIfPending();
  // Tested again although nothing was awaited, because the call above runs whatever a module
  // installed.
  if (!current()) co_return;
  const auto reminders = seams.restoreReminderLog(scope);
  co_await reminders;
  if (!current()) co_return;
  const auto restoring = homeFreeOffersSeams().restoreAnnouncements();
  co_await restoring;
  if (!current()) co_return;
  const auto refreshing = homeFreeOffersSeams().refreshAnnouncements();
  co_await refreshing;
  if (!current()) co_return;
  const auto notifications = homeFreeOffersSeams().restoreServerNotifications();
  co_await notifications;
  if (!current()) co_return;
  // Spawned, so the badge and the popup below do not wait for the refresh; the task asserts the
  // badge again when it is done.
  spawn(refreshNotificationsThenBadge(), "home server notifications");
  homeFreeOffersSeams().assertBadge();
  // The callback runs later, so it tests ownership once more before it uses the page's context.
  page->addPostFrameCallback([page, current] {
    if (current()) homeFreeOffersSeams().showAnnouncementPopup(&page->context());
  });
}

}  // namespace quelvo
