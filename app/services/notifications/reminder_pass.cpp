// One planning pass: gathers the plan's inputs, builds the plan and keeps it. After every wait
// the pass ends silently, leaving the plan as it was, once its account is no longer current.
#include <glib.h>

#include <algorithm>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/pending_checkout_resolver.h"
#include "services/notifications/push_permission_gate.h"
#include "services/notifications/push_registrar.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

// The plural form is looked up in the fallback language, so the choice does not depend on the
// language in use. With days "3" and a key that has an ".other" entry, trPlural gets 3; other keys
// go to tr with the same arguments.
std::string reminderPassTranslate(const std::string& key,
                                  const std::map<std::string, std::string>& args) {
  const TrNamedArgs named(args.begin(), args.end());
  // A title counted in days is a plural family.
  if (const auto days = args.find("days");
      days != args.end() && Translations::has(Translations::kFallbackLanguage, key + ".other"))
    return trPlural(key, static_cast<double>(g_ascii_strtoll(days->second.c_str(), nullptr, 10)),
                    named);
  return tr(key, named);
}

Task<bool> reminderStoreEverHad(Prefs& prefs, std::string key) {
  auto writing = prefs.setBool(std::move(key), true);
  co_return co_await writing;
}

}  // namespace

// Hands the notifier an empty plan; the scheduler's own plan is set separately by the caller.
Task<void> ReminderScheduler::_emptyNotifierPlan(ReminderAccountScope scope) {
  auto applying = LocalNotifier::instance().apply({}, scope);
  co_await applying;
}

Task<std::optional<ActiveServiceList>> ReminderScheduler::_services(PassGuard guard) {
  // A list once fetched is reused without a request. Failures are not stored here, which is what
  // lets a later pass try again.
  if (cachedServices_) co_return cachedServices_;
  std::optional<DataOrFailure<ActiveServiceList>> answer;
  try {
    auto fetching = withTimeout(ActiveServicesApi::getActiveServices(), kReminderServicesLimit);
    answer = co_await fetching;
  } catch (...) {
    // A cancellation has to travel on and end the pass; other errors, the time limit among them,
    // turn into no answer.
    rethrowIfCancelled();
    answer.reset();
  }
  // The guard comes before the cache is filled, so a late answer for a former account is not kept
  // for the next one.
  if (!guard.ok() || !answer || !answer->isSuccess()) co_return std::nullopt;
  // A success without a value counts as an empty list and is cached, unlike a failure.
  ActiveServiceList services = answer->value().value_or(ActiveServiceList{});
  cachedServices_ = services;
  co_return services;
}

// Collects its inputs in locals, one wait after another, and calls guard.ok() before using what a
// wait brought. The plan is set in just two places: emptied when reminders are off or nobody is
// signed in, and replaced on the last line.
Task<void> ReminderScheduler::_pass(int64_t epoch) {
  const PassGuard guard{.scope = ReminderAccount::capture(), .epoch = epoch};
  const ReminderAccountScope& scope = guard.scope;
  if (!scope.mayStore()) {
    // A current scope that may not store means signed out, so the notifier's plan is emptied; a
    // scope that is already outdated must not touch what now belongs to another account.
    if (scope.isCurrent()) {
      auto emptying = _emptyNotifierPlan(scope);
      co_await emptying;
    }
    co_return;
  }
  auto loading = NotificationSettingsStore::load(scope);
  NotificationSettings settings = co_await loading;
  if (!guard.ok()) co_return;
  // The stored settings are loaded first and handed to the sync, whose result replaces them for
  // the rest of the pass.
  auto syncing = NotificationSettingsStore::syncFromServer(settings, scope);
  settings = co_await syncing;
  if (!guard.ok()) co_return;
  if (!settings.enabled || !MyAPI::auth()) {
    _setPlan({});
    auto emptying = _emptyNotifierPlan(scope);
    co_await emptying;
    co_return;
  }
  // Not awaited, so a slow registration does not hold up the plan.
  spawn(PushRegistrar::registerIfSignedIn(), "push registration");

  auto gathering = _services(guard);
  // Services that could not be fetched plan as none; the stored ever-had flag keeps a former
  // customer out of onboarding, and the next pass asks again.
  const ActiveServiceList services = (co_await gathering).value_or(ActiveServiceList{});
  if (!guard.ok()) co_return;

  // The flag is written before it is read below, so a first service counts in this same pass.
  // Nothing here sets it back, so it stays true after the last service is gone.
  if (!services.empty()) {
    std::function<Task<bool>(Prefs&)> mark = [key = scope.key(kEverHadServiceKey)](Prefs& p) {
      return reminderStoreEverHad(p, key);
    };
    auto marking = ReminderOwnedPreferences::run<bool>(scope, std::move(mark));
    co_await marking;
    if (!guard.ok()) co_return;
  }
  std::function<Task<bool>(Prefs&)> readEver = [key = scope.key(kEverHadServiceKey)](Prefs& p) {
    return readyTask(p.getBool(key).value_or(false));
  };
  auto readingEver = ReminderOwnedPreferences::run<bool>(scope, std::move(readEver));
  // A missing key and a run that was not called both read as false.
  const bool everHadService = (co_await readingEver).value_or(false);
  if (!guard.ok()) co_return;

  auto resolving = PendingCheckoutResolver::resolve(services, scope);
  const std::optional<ResolvedCheckout> resolved = co_await resolving;
  if (!guard.ok()) co_return;

  auto registering = reminderRegistrationTime(scope, !services.empty());
  const std::optional<HeldTime> registeredAt = co_await registering;
  if (!guard.ok()) co_return;

  const bool storeTrial = storeTrialAvailable();

  auto& history = VpnConnectionHistory::instance();
  auto historyLoading = history.load();
  co_await historyLoading;
  if (!guard.ok()) co_return;
  std::optional<HeldTime> lastConnectedAt;
  if (const auto lastId = history.lastConnectedServiceId()) {
    // The connection time counts only while its service is still listed: with last id 12 and
    // services 10 and 11, lastConnectedAt stays empty. Null entries in the list are skipped.
    const bool listed = std::any_of(services.begin(), services.end(),
                                    [&](const auto& s) { return s && s->id == *lastId; });
    if (const auto at = history.lastConnectedAt(); listed && at)
      lastConnectedAt = HeldTime::local(*at);
  }

  auto suspending = reminderSuspendedServices(scope);
  std::vector<SuspendedReminderService> suspended = co_await suspending;
  if (!guard.ok()) co_return;

  auto billing = reminderBillingIssueTimes(scope, services);
  const std::map<std::string, HeldTime> billingSince = co_await billing;
  if (!guard.ok()) co_return;

  // The clock is read after the waits above, so the plan is built against the present and not
  // against the start of the pass.
  ReminderInput input{
      .now = scheduler().wallNow(),
      .settings = settings,
      .translate = reminderPassTranslate,
      .registeredAt = registeredAt,
      .everHadService = everHadService,
      .pendingCheckout = resolved ? std::optional(resolved->forPlanner()) : std::nullopt,
      .storeTrialAvailable = storeTrial,
      .lastConnectedAt = lastConnectedAt,
      .suspended = std::move(suspended)};
  for (const auto& s : services)
    if (s) input.services.push_back(reminderServiceOf(*s, billingSince));
  std::vector<PlannedNotification> plan = buildReminderPlan(input);

  // Reminders the server sends itself leave the plan before the permission question, so a plan
  // made up only of those asks nothing.
  const std::set<std::string> owned = PushRegistrar::serverOwnedCategories();
  if (!owned.empty()) {
    std::erase_if(plan, [&](const PlannedNotification& r) { return reminderServerOwns(r, owned); });
  }

  // The question gets its own copy of the plan, still holding the suspended_event rows that are
  // erased afterwards, so these count towards the earliest time.
  auto asking = _askPermissionIfDue(guard, settings, plan);
  co_await asking;
  if (!guard.ok()) co_return;

  // Announcements of new suspensions are not kept: this desktop shows none.
  std::erase_if(plan,
                [](const PlannedNotification& r) { return r.serverKey == "suspended_event"; });
  _setPlan(std::move(plan));
}

// Leads to the permission request only if the gate was not asked before and the earliest reminder
// is nearer than kReminderPermissionLead.
Task<void> ReminderScheduler::_askPermissionIfDue(PassGuard guard, NotificationSettings settings,
                                                  std::vector<PlannedNotification> plan) {
  if (plan.empty()) co_return;
  auto& gate = PushPermissionGate::instance();
  auto checking = gate.wasAsked();
  const bool asked = co_await checking;
  if (asked || !guard.ok()) co_return;
  // The plan is searched rather than taken as sorted; the dereference relies on the check for an
  // empty plan above.
  const auto earliest =
      std::min_element(plan.begin(), plan.end(), [](const auto& a, const auto& b) {
        return a.fireTime.time < b.fireTime.time;
      })->fireTime.time;
  // An overdue reminder gives a negative gap, which is below the lead, so it does not put the
  // question off.
  if (saturatingSince(earliest, scheduler().wallNow()) >= kReminderPermissionLead) co_return;
  // Marked before the question is put, so a pass that ends between the two steps does not lead to
  // a second round of asking.
  auto marking = gate.markAsked();
  co_await marking;
  if (!guard.ok()) co_return;
  auto saving = NotificationSettingsStore::save(settings.copyWith({.permissionRequested = true}),
                                                true, guard.scope);
  co_await saving;
  if (!guard.ok()) co_return;
  // The registration started earlier in the pass came before this answer, so it is repeated once
  // permission is granted.
  if (LocalNotifier::instance().requestPermission() == NotificationPermission::granted) {
    auto registeringAgain = PushRegistrar::registerIfSignedIn();
    co_await registeringAgain;
  }
}

}  // namespace quelvo
