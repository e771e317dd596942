// The free page's conditions and ways out: the notification condition and its dialog, the
// pre-connect offer, the paid tariffs, sign-in, its events and the seams it leads through.
#include <memory>
#include <utility>

#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "pages/login_page.h"
#include "pages/open_sign_in.h"
#include "services/free_vpn/free_analytics_events.h"
#include "services/free_vpn/free_personal_offer.h"
#include "services/my_api/my_api.h"
#include "services/purchase_entry_router.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/free/free_offer_dialogs.h"
#include "widgets/navigator.h"

namespace quelvo {

namespace {

// The account scope is captured before the catalogue opens, so the arguments carry the account
// that was current when the user asked for it.
void freePageCatalogue(BuildContext& context) {
  ChangeLocationArgs args;
  args.accountScope = MyAPI::captureAccountRequestScope();
  args.freeEntryPlacement = "hidden";
  spawn(pages().open(context, kAddNewServerPageRoute, args), "free page catalogue");
}

// Push counts as off as soon as one link in the chain is off: the main switch, a single category,
// the system permission or a push reason in the capabilities. An email reason changes nothing
// here: with "email_disabled" and everything else on, the result is false.
bool freeWaysPushOff(const FreeNotificationSettings& s, const std::string& missing, bool denied) {
  return !s.enabled || !s.allCategoriesOn() || denied || missing == "push_disabled" ||
         missing == "push_token_retired" || missing == "push_permission_denied";
}

}  // namespace

// Each seam gets a name and its default behaviour. The page calls out through these members, so a
// replacement put into a seam takes over every path that uses it.
FreeVpnPageSeams::FreeVpnPageSeams()
    : openPurchaseEntry(
          "openPurchaseEntry",
          [](BuildContext* context, Alive alive, PurchaseEntry entry, std::string source) {
            // The quelvo:: prefix is needed: inside this constructor the bare name means the seam
            // member, not the free function. The arguments are moved into the spawned task because
            // the lambda returns before the purchase flow ends.
            spawn(quelvo::openPurchaseEntry(context, std::move(alive), std::move(entry),
                                            std::move(source)),
                  "free page purchase");
          }),
      openCatalogue("ChangeLocationPage", freePageCatalogue),
      signIn("LoginPage", openSignIn) {}

FreeVpnPageSeams& freeVpnPageSeams() { return processInstance<FreeVpnPageSeams>(); }

// Renewing the instance brings back the default seams, so a replacement made in one test doesn't
// reach the next.
void FreeVpnPageSeams::resetForTest() { renewProcessInstance<FreeVpnPageSeams>(); }

// Sets the main switch, email and all four categories, which is what freeWaysPushOff and the email
// check need to pass. permissionRequested is not touched here; turnOnFreeNotifications sets it on
// its own copy.
FreeNotificationSettings FreeNotificationSettings::withAllEnabledForFree() {
  FreeNotificationSettings s;
  s.enabled = s.email = true;
  s.onboarding = s.checkout = s.renewal = s.reengagement = true;
  return s;
}

// The defaults answer without touching the system: settings all on, permission not denied, a
// request granted, registering and saving with no effect. With them the dialog appears only when
// it is forced or the capabilities give a reason.
FreeNotificationSeams::FreeNotificationSeams()
    : load("NotificationSettingsStore::load",
           []() -> Task<FreeNotificationSettings> {
             co_return FreeNotificationSettings::withAllEnabledForFree();
           }),
      permissionDenied("LocalNotifier::checkPermission", []() -> Task<bool> { co_return false; }),
      requestPermission("LocalNotifier::requestPermission", []() -> Task<bool> { co_return true; }),
      registerPush("PushRegistrar::registerIfSignedIn", []() -> Task<void> { co_return; }),
      save("MyAPI::saveNotificationPrefs",
           [](FreeNotificationSettings) -> Task<void> { co_return; }) {}

FreeNotificationSeams& freeNotificationSeams() { return processInstance<FreeNotificationSeams>(); }

void FreeNotificationSeams::resetForTest() { renewProcessInstance<FreeNotificationSeams>(); }

// One switch for the whole process, held in a function static, so resetForTest above does not
// renew it. It gates both the permission check before the dialog and the permission request after
// it.
TestModeSwitch& freeNotificationPermissionAsk() {
  static TestModeSwitch ask;
  return ask;
}

// Returns false only when the permission is asked for and refused; nothing is registered or saved
// then. Registration follows the grant, and saving comes last, so true means that the save has
// finished. An exception from save is not caught here and reaches the caller.
Task<bool> turnOnFreeNotifications() {
  FreeNotificationSeams& seams = freeNotificationSeams();
  if (freeNotificationPermissionAsk().on()) {
    try {
      const auto requesting = seams.requestPermission();
      const bool granted = co_await requesting;
      if (!granted) co_return false;
      const auto registering = seams.registerPush();
      co_await registering;
    } catch (const std::exception&) {
      // Passed over: the settings below still turn on.
    }
  }
  FreeNotificationSettings on = FreeNotificationSettings::withAllEnabledForFree();
  on.permissionRequested = true;
  const auto saving = seams.save(on);
  co_await saving;
  co_return true;
}

// The page's placement goes in first and the event's own props are copied over it, so an event
// that brings its own "placement" keeps that value.
void FreeVpnPageState::_track(const std::string& event, TelemetryProps props) const {
  TelemetryProps all = {{"placement", placement()}};
  for (auto& [k, v] : props.items()) all[k] = v;
  FreeAnalytics::track(event, std::move(all));
}

// Answers whether connecting may go on. It is static and takes self with alive because the page
// can go away during a wait; after each wait the page is checked again before its state is used.
// Both notification channels must be on, and forcePrompt shows the dialog even when they are.
Task<bool> FreeVpnPageState::_ensureFreeNotificationsOrPrompt(FreeVpnPageState* self, Alive alive,
                                                              bool forcePrompt) {
  const auto isCurrent = currentOf(self, alive);
  const FreeVpnCapabilities* caps = self->_capabilities.get();
  // Free access unlocked by a paid plan skips the whole condition, forcePrompt included, before
  // any settings are loaded.
  if (caps && caps->limits && caps->limits->freeUnlockedByPaid) co_return true;
  FreeNotificationSeams& seams = freeNotificationSeams();
  const auto loading = seams.load();
  const FreeNotificationSettings settings = co_await loading;
  if (!isCurrent()) co_return false;
  bool denied = false;
  if (freeNotificationPermissionAsk().on()) {
    try {
      const auto checking = seams.permissionDenied();
      denied = co_await checking;
    } catch (const std::exception&) {
      // A permission check that throws counts as not denied, so a failing check alone does not
      // bring up the dialog.
      denied = false;
    }
  }
  if (!isCurrent()) co_return false;
  // Read again because the capabilities may have been replaced during the waits, which would leave
  // the earlier raw pointer stale.
  caps = self->_capabilities.get();
  // Once the user has confirmed on this page, the reason in the capabilities is ignored, as it may
  // date from before notifications were turned on.
  const std::string missing = self->_notificationsConfirmed || !caps
                                  ? std::string()
                                  : caps->notificationsMissingReason.value_or("");
  const bool push = !freeWaysPushOff(settings, missing, denied);
  const bool email =
      settings.email && missing != "email_disabled" && missing != "email_unsubscribed";
  const bool insists = !self->_notificationsConfirmed && caps && caps->notificationsRequired;
  // Going on without the dialog takes push, email and no insisting capabilities. For example,
  // settings all on with the reason "push_disabled" give push false and email true, so the dialog
  // opens and shows only email as on.
  if (!forcePrompt && push && email && !insists) co_return true;
  const auto asking = showFreeAnswerDialog(
      self->context(), "free-notifications",
      [self, alive, push, email, forcePrompt](std::function<void(bool)> answer) {
        // A forced prompt shows both channels as off, whatever the settings say.
        return FreeNotificationsRequiredDialog({.pushEnabled = push && !forcePrompt,
                                                .emailEnabled = email && !forcePrompt,
                                                .onEnable = [answer] { answer(true); },
                                                .onShared =
                                                    [answer, self, alive] {
                                                      // The dialog gets its answer before the purchase
                                                      // opens, so the waiting coroutine is released. self
                                                      // is a raw pointer, so alive is tested before it is
                                                      // used.
                                                      answer(false);
                                                      if (alive)
                                                        self->_upgrade(true, "notif_dialog_shared");
                                                    },
                                                .onPersonal =
                                                    [answer, self, alive] {
                                                      answer(false);
                                                      if (alive)
                                                        self->_upgradePersonal(
                                                            "notif_dialog_personal");
                                                    },
                                                .upsell = alive ? self->_upsell() : nullptr});
      });
  const std::optional<bool> enable = co_await asking;
  if (!isCurrent()) co_return false;
  const FreeVpnError required{"free_notifications_required", {}, {}};
  // A dialog that ends without an answer is treated like a refusal: the problem is put on the page
  // and connecting stops.
  if (enable != true) {
    self->setState([self, required] { self->_setProblem(required); });
    co_return false;
  }
  const auto turning = turnOnFreeNotifications();
  if (!co_await turning) {
    if (isCurrent()) self->setState([self, required] { self->_setProblem(required); });
    co_return false;
  }
  // Only alive is tested here, so the confirmation is kept even if the page is no longer the
  // current one. The return value then decides whether connecting may go on.
  if (!alive) co_return false;
  self->_notificationsConfirmed = true;
  co_return self->current();
}

// Forces the dialog even when the settings look right, then connects only after a yes. alive is
// tested before self is touched again.
Task<void> FreeVpnPageState::_enableNotificationsAndConnect(FreeVpnPageState* self, Alive alive) {
  const auto ensuring = _ensureFreeNotificationsOrPrompt(self, alive, true);
  if (!co_await ensuring || !alive || !self->current()) co_return;
  const auto connecting = _connect(self, alive);
  co_await connecting;
}

// True comes only from the continue button; both paid buttons answer false and then open their
// purchase. The capabilities are dereferenced without a check, so they must be loaded before this
// is called.
Task<std::optional<bool>> FreeVpnPageState::_preConnectOffer(FreeVpnPageState* self, Alive alive) {
  const FreeVpnCapabilities& caps = *self->_capabilities;
  const bool sharedFirst = caps.uiPolicy.preOfferPrimaryTier == "shared";
  // The limits and the order of the tiers are captured by value, so the dialog does not depend on
  // the local reference to the capabilities.
  return showFreeAnswerDialog(
      self->context(), "free-pre-offer",
      [self, alive, limits = caps.limits, sharedFirst](std::function<void(bool)> answer) {
        return FreePreConnectOfferDialog({.limits = limits,
                                          .onPersonal =
                                              [answer, self, alive] {
                                                answer(false);
                                                if (alive)
                                                  self->_upgradePersonal("pre_offer_personal");
                                              },
                                          .onShared =
                                              [answer, self, alive] {
                                                answer(false);
                                                if (alive) self->_upgrade(true, "pre_offer_shared");
                                              },
                                          .onContinue = [answer] { answer(true); },
                                          .sharedFirst = sharedFirst});
      });
}

// Builds the shared plan's purchase from the upsell and the page's selection. The personal paths
// call it too, for the exit, the upsell and the promo code.
PurchaseEntry FreeVpnPageState::_sharedEntry() const {
  const FreeVpnCapabilities* caps = _capabilities.get();
  const FreeUpsell* upsell = caps ? caps->upsell.get() : nullptr;
  std::optional<std::string> country, city;
  if (upsell && !upsell->exitCountry.empty()) country = upsell->exitCountry;
  if (upsell && !upsell->exitCity.empty()) city = upsell->exitCity;
  // Without an upsell country, the last selected city serves as the exit. A location with code
  // "DE" and label "Germany · Berlin" gives country "DE" and city "Berlin"; a label without the
  // dot leaves the city unset.
  if (!country && !_cityIds.empty()) {
    if (const FreeVpnLocation* exit = _location(_cityIds.back());
        exit && !exit->countryCode.empty()) {
      country = exit->countryCode;
      const auto dot = exit->label.rfind("·");
      if (!city && dot != std::string::npos) {
        // The dot takes more than one byte in UTF-8, so its whole length is skipped, not a single
        // character.
        std::string part = trimAscii(exit->label.substr(dot + std::string("·").size()), " ");
        if (!part.empty()) city = std::move(part);
      }
    }
  }
  PurchaseEntry entry;
  entry.tab = PurchaseTab::shared;
  entry.trial = false;
  // Twelve months when the policy names no term.
  entry.term = caps && caps->uiPolicy.upsellDefaultTermMonths
                   ? int(*caps->uiPolicy.upsellDefaultTermMonths)
                   : 12;
  // The policy can say "no promo" in three ways: no value, an empty string or the word "NONE".
  if (caps && caps->uiPolicy.upsellPromoCode && !caps->uiPolicy.upsellPromoCode->empty() &&
      *caps->uiPolicy.upsellPromoCode != "NONE")
    entry.promo = caps->uiPolicy.upsellPromoCode;
  entry.resumeUnpaid = true;
  entry.renew = false;
  entry.exitCountry = country;
  entry.exitCity = city;
  // Set exactly when no exit country was found in either source.
  entry.freeRoute = !country;
  entry.upsell = caps ? caps->upsell : nullptr;
  return entry;
}

// The click is tracked before anything opens. The target also ends up in the purchase source:
// "pre_offer_shared" becomes "free_page_pre_offer_shared".
void FreeVpnPageState::_upgrade(bool shared, const std::string& target) {
  _track(free_events::kUpsellClick, {{"target", target}});
  if (shared) {
    freeVpnPageSeams().openPurchaseEntry(&context(), alive(), _sharedEntry(),
                                         "free_page_" + target);
    return;
  }
  freeVpnPageSeams().openCatalogue(context());
}

void FreeVpnPageState::_upgradePersonal(const std::string& target) {
  const FreeVpnCapabilities* caps = _capabilities.get();
  const PersonalOffer offer = personalOfferFor(caps ? caps->upsell.get() : nullptr);
  // A trial offer adds "_trial" to the tracked target, so "pre_offer_personal" becomes
  // "pre_offer_personal_trial", while a plain "trial" is not doubled. The purchase source further
  // down keeps the target without the suffix.
  _track(free_events::kUpsellClick, {{"target", !offer.trial        ? target
                                                : target == "trial" ? "trial"
                                                                    : target + "_trial"}});
  const PurchaseEntry shared = _sharedEntry();
  PurchaseEntry entry;
  entry.trial = offer.trial;
  // A trial carries neither the policy's term nor its promo code; its term stays at the default of
  // PurchaseEntry. The paid offer takes both when the policy has them.
  if (!offer.trial && caps && caps->uiPolicy.upsellDefaultTermMonths)
    entry.term = int(*caps->uiPolicy.upsellDefaultTermMonths);
  if (!offer.trial) entry.promo = shared.promo;
  _openPersonalEntry(std::move(entry), shared, target);
}

// Uses the given code in place of the policy's and leaves trial and term at their PurchaseEntry
// defaults.
void FreeVpnPageState::_upgradePersonalWithPromo(const std::string& code,
                                                 const std::string& target) {
  _track(free_events::kUpsellClick, {{"target", target}, {"promo", code}});
  PurchaseEntry entry;
  entry.promo = code;
  _openPersonalEntry(std::move(entry), _sharedEntry(), target);
}

// The common end of both personal paths. It overwrites the tab, exit, upsell and route fields, so
// callers only decide trial, term and promo.
void FreeVpnPageState::_openPersonalEntry(PurchaseEntry entry, const PurchaseEntry& shared,
                                          const std::string& target) {
  entry.tab = PurchaseTab::personal;
  entry.resumeUnpaid = true;
  entry.exitCountry = shared.exitCountry;
  entry.exitCity = shared.exitCity;
  entry.upsell = shared.upsell;
  // Always set here, even with a known exit country, unlike in _sharedEntry.
  entry.freeRoute = true;
  freeVpnPageSeams().openPurchaseEntry(&context(), alive(), entry, "free_page_" + target);
}

Task<void> FreeVpnPageState::_signIn(FreeVpnPageState* self, Alive alive) {
  const auto signing = freeVpnPageSeams().signIn(self->context());
  const bool signedIn = co_await signing;
  // Sign-in counts only if it succeeded, the page is still there and an access token exists. alive
  // comes before the calls on self, which would otherwise touch a page that is gone.
  if (!signedIn || !alive || !self->mounted() || !MyAPI::_accessToken()) co_return;
  NavigatorState* nav = navigatorOf(self->context());
  if (!nav) co_return;
  const std::string placement = self->placement();
  // Opens a fresh free page with the same placement. The order matters: the removal that follows
  // takes the route just below the top one, so the new page has to be on top by then.
  spawn(pages().openOn(*nav, kFreeVpnRoute, FreeVpnPageArgs{placement}), "free page again");
  // The page under the new one is this one: it goes.
  if (Route* top = nav->current()) nav->removeRouteBelow(*top);
}

}  // namespace quelvo
