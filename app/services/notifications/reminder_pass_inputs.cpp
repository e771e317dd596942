// What a planning pass gathers besides the services: the registration time, the suspended
// services and the billing-issue times, each from the owner's memories and the backend.
#include <glib.h>

#include <exception>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/account_info_model.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/suspended_services_api.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using std::chrono::system_clock;

// The owner-scoped keys a sign-out forgets, in this order.
const char* const kReminderOwnerKeys[] = {kFirstSeenNoServiceKey, kEverHadServiceKey,
                                          kSuspendedAnnouncedKey, kBillingIssueSinceKey,
                                          kAccountCreatedAtKey,   kNotificationSettingsKey};

// Absent text and text that won't parse both give nullopt, so a damaged entry is treated by the
// callers like one that was never stored.
std::optional<system_clock::time_point> reminderParsedTime(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto parsed = parseLenientDate(*text);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

// ISO 8601 of the local time without a zone designator: "2026-01-01T10:20:30.000".
std::string reminderLocalIso(system_clock::time_point t) {
  const auto override = localTimeZoneOverride();
  // An override that yields no zone leaves tz null, and the next line then falls back to the
  // system's zone.
  GTimeZone* tz = override ? g_time_zone_new_identifier(override->c_str()) : nullptr;
  if (tz == nullptr) tz = g_time_zone_new_local();
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // Rounds down, where plain division would round toward zero. For -1 ms this gives second -1 and
  // a rest of 999 ms; for -1000 ms it gives second -1 and rest 0. The rest below therefore stays
  // within 0 to 999, which the three-digit fraction relies on.
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  std::string out;
  if (utc != nullptr) {
    GDateTime* local = g_date_time_to_timezone(utc, tz);
    if (local != nullptr) {
      gchar* text = g_date_time_format(local, "%Y-%m-%dT%H:%M:%S");
      if (text != nullptr) out = text;
      g_free(text);
      g_date_time_unref(local);
    }
    g_date_time_unref(utc);
  }
  g_time_zone_unref(tz);
  const int64_t rest = ms - seconds * 1000;
  char fraction[8];
  g_snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(rest));
  return out + fraction;
}

Task<std::optional<std::string>> reminderReadText(ReminderAccountScope scope, const char* name) {
  std::function<Task<std::optional<std::string>>(Prefs&)> read =
      [key = scope.key(name)](Prefs& prefs) { return readyTask(prefs.getString(key)); };
  auto reading = ReminderOwnedPreferences::run<std::optional<std::string>>(scope, std::move(read));
  // Two levels of optional meet here: the outer one is empty when the run gave no result, the
  // inner one when the key holds no text. Callers see nullopt for both.
  const auto found = co_await reading;
  co_return found ? *found : std::nullopt;
}

// The result of the write is dropped, so callers go on the same way whether or not the text was
// stored.
Task<void> reminderWriteText(ReminderAccountScope scope, const char* name, std::string value) {
  std::function<Task<bool>(Prefs&)> write = [key = scope.key(name),
                                             value = std::move(value)](Prefs& prefs) {
    return prefs.setString(key, value);
  };
  auto writing = ReminderOwnedPreferences::run<bool>(scope, std::move(write));
  co_await writing;
}

// A timeout, a failed request, an unsuccessful answer and an answer without a value all end in
// nullopt. Only cancellation leaves this function as an exception.
Task<std::optional<system_clock::time_point>> reminderAccountCreatedAt() {
  try {
    auto asking = withTimeout(AccountInfoApi::getAccountInfo(), kReminderAccountInfoLimit);
    const auto answer = co_await asking;
    if (answer && answer->isSuccess() && answer->value()) co_return answer->value()->createdAt;
  } catch (...) {
    // Has to stay in the catch-all: without it a cancelled pass would look like a failed request
    // and carry on planning.
    rethrowIfCancelled();
    // Ignored: the next pass asks again.
  }
  co_return std::nullopt;
}

Task<bool> reminderRemoveOwnerKeys(Prefs& prefs, ReminderAccountScope scope) {
  for (const char* name : kReminderOwnerKeys) {
    // Tested before each key because the account can change while a removal is awaited. The loop
    // then stops and leaves the remaining keys, yet the result is still true.
    if (scope.owner.empty() || !scope.isCurrent()) break;
    auto removing = prefs.remove(scope.key(name));
    co_await removing;
  }
  co_return true;
}

// Takes the key by value so that the coroutine owns it while the removal is pending, whatever
// happens to the caller's closure.
Task<bool> reminderRemoveKey(Prefs& prefs, std::string key) {
  auto removing = prefs.remove(std::move(key));
  co_return co_await removing;
}

// Rebuilds the stored list from the services that have a billing issue now. With A and B stored
// and A and C affected today, A keeps its old time, B drops out and C starts at the current time.
Task<std::map<std::string, HeldTime>> reminderBillingRun(Prefs& prefs, ReminderAccountScope scope,
                                                         ActiveServiceList services) {
  const std::string key = scope.key(kBillingIssueSinceKey);
  const auto stored =
      reminderBillingEntries(prefs.getStringList(key).value_or(std::vector<std::string>{}));
  const HeldTime now = HeldTime::local(scheduler().wallNow());
  std::map<std::string, HeldTime> result;
  for (const auto& s : services) {
    if (!s || s->billingIssue.empty()) continue;
    const auto found = stored.find(s->id);
    result[s->id] = found != stored.end() ? found->second : now;
  }
  // Checked after the merge and before the first write. When storing is not allowed, the merged
  // times are discarded as well, so the caller gets an empty map.
  if (!scope.mayStore()) co_return std::map<std::string, HeldTime>{};
  if (result.empty()) {
    auto removing = prefs.remove(key);
    co_await removing;
  } else {
    std::vector<std::string> entries;
    // One entry reads like "17|2026-01-01T10:20:30.000". reminderBillingEntries accepts exactly
    // one bar, so an id containing a bar would not be read back.
    for (const auto& [id, at] : result) entries.push_back(id + "|" + reminderLocalIso(at.time));
    auto writing = prefs.setStringList(key, std::move(entries));
    co_await writing;
  }
  co_return result;
}

// "4.99" with "EUR" gives "4.99 EUR". A currency without a price gives an empty text.
std::string reminderSuspendedPrice(const SuspendedService& s) {
  if (s.price.empty()) return "";
  if (s.currency.empty()) return s.price;
  return s.price + " " + s.currency;
}

}  // namespace

std::map<std::string, HeldTime> reminderBillingEntries(const std::vector<std::string>& stored) {
  std::map<std::string, HeldTime> out;
  for (const std::string& entry : stored) {
    const size_t bar = entry.find('|');
    // Entries with no bar or more than one are skipped, as are those whose date won't parse, so
    // one bad entry doesn't cost the others. If an id occurs twice, the later entry wins.
    if (bar == std::string::npos || entry.find('|', bar + 1) != std::string::npos) continue;
    const auto parsed = parseLenientDate(std::string_view(entry).substr(bar + 1));
    if (!parsed) continue;
    out[entry.substr(0, bar)] = HeldTime::fromDate(*parsed);
  }
  return out;
}

// Tries the sources in order: the stored creation time, the backend, then the stored first
// sighting, and finally the current time. The last two serve only accounts without services.
Task<std::optional<HeldTime>> reminderRegistrationTime(ReminderAccountScope scope,
                                                       bool hasServices) {
  auto readingCreated = reminderReadText(scope, kAccountCreatedAtKey);
  std::optional<system_clock::time_point> created = reminderParsedTime(co_await readingCreated);
  if (!created) {
    auto asking = reminderAccountCreatedAt();
    created = co_await asking;
    // The account may have changed during the request. Without this test, one account's creation
    // time could be returned for another.
    if (!scope.isCurrent()) co_return std::nullopt;
    if (created) {
      // Once stored, the time is found by the first read, and later passes skip the request.
      auto storing = reminderWriteText(scope, kAccountCreatedAtKey, isoUtc(*created));
      co_await storing;
    }
  }
  if (created) co_return HeldTime::local(*created);
  if (hasServices) co_return std::nullopt;
  auto readingFirst = reminderReadText(scope, kFirstSeenNoServiceKey);
  if (const auto firstSeen = reminderParsedTime(co_await readingFirst))
    co_return HeldTime::local(*firstSeen);
  const auto now = scheduler().wallNow();
  // Storing the first sighting fixes the base for later passes; otherwise it would move forward
  // with each one. If storing is not allowed, this pass still uses the current time.
  if (scope.mayStore()) {
    auto storing = reminderWriteText(scope, kFirstSeenNoServiceKey, isoUtc(now));
    co_await storing;
  }
  co_return HeldTime::local(now);
}

Task<std::vector<SuspendedReminderService>> reminderSuspendedServices(ReminderAccountScope scope) {
  std::optional<std::vector<SuspendedService>> listed;
  try {
    auto fetching = SuspendedServicesApi::getSuspendedServices();
    listed = co_await fetching;
  } catch (...) {
    rethrowIfCancelled();
    listed.reset();
  }
  // A failed fetch ends here and leaves the announced ids alone. Only a successful, empty list
  // clears them below, so a service suspended again later counts as new.
  if (!scope.isCurrent() || !listed) co_return std::vector<SuspendedReminderService>{};
  if (listed->empty()) {
    std::function<Task<bool>(Prefs&)> forget =
        [key = scope.key(kSuspendedAnnouncedKey)](Prefs& prefs) {
          return reminderRemoveKey(prefs, key);
        };
    auto forgetting = ReminderOwnedPreferences::run<bool>(scope, std::move(forget));
    co_await forgetting;
  }
  std::function<Task<std::vector<std::string>>(Prefs&)> readAnnounced =
      [key = scope.key(kSuspendedAnnouncedKey)](Prefs& prefs) {
        return readyTask(prefs.getStringList(key).value_or(std::vector<std::string>{}));
      };
  auto reading =
      ReminderOwnedPreferences::run<std::vector<std::string>>(scope, std::move(readAnnounced));
  const auto announced = co_await reading;
  // Without the announced ids nothing can be told apart, so the result is empty; taking them as an
  // empty list would mark every service as new.
  if (!announced) co_return std::vector<SuspendedReminderService>{};
  std::vector<SuspendedReminderService> out;
  for (const SuspendedService& s : *listed) {
    SuspendedReminderService r;
    r.id = s.id;
    r.location = !s.locationName.empty() ? s.locationName : !s.label.empty() ? s.label : s.id;
    if (s.restoreUntil) r.deletionDate = HeldTime::local(*s.restoreUntil);
    r.price = reminderSuspendedPrice(s);
    // With "a" announced and "a" and "b" listed, only "b" is new. This function does not add "b"
    // to the announced ids.
    r.isNew = std::find(announced->begin(), announced->end(), s.id) == announced->end();
    out.push_back(std::move(r));
  }
  co_return out;
}

Task<std::map<std::string, HeldTime>> reminderBillingIssueTimes(ReminderAccountScope scope,
                                                                ActiveServiceList services) {
  std::function<Task<std::map<std::string, HeldTime>>(Prefs&)> run =
      [scope, services = std::move(services)](Prefs& prefs) {
        // Reading, merging and writing happen in one run. The scope and services go in as by-value
        // parameters, so the coroutine keeps its own copies and doesn't depend on the closure.
        return reminderBillingRun(prefs, scope, services);
      };
  auto running =
      ReminderOwnedPreferences::run<std::map<std::string, HeldTime>>(scope, std::move(run));
  const auto result = co_await running;
  co_return result ? *result : std::map<std::string, HeldTime>{};
}

Task<void> reminderClearOwnerKeys(ReminderAccountScope scope) {
  std::function<Task<bool>(Prefs&)> remove = [scope](Prefs& prefs) {
    return reminderRemoveOwnerKeys(prefs, scope);
  };
  auto removing = ReminderOwnedPreferences::run<bool>(scope, std::move(remove));
  co_await removing;
}

ReminderService reminderServiceOf(const ActiveService& service,
                                  const std::map<std::string, HeldTime>& billingSince) {
  ReminderService r;
  r.id = service.id;
  r.location = service.location;
  // The renewal date is used only when paidUntil is empty. A paidUntil that is present but won't
  // parse leaves the expiry unset.
  const std::string& expiry = service.paidUntil.empty() ? service.dateRenews : service.paidUntil;
  if (const auto at = PendingOrder::parseClockDate(expiry)) r.expiry = HeldTime::local(*at);
  r.autoRenew = service.autoRenew;
  r.billingMode = service.billingMode;
  r.billingIssue = service.billingIssue;
  if (const auto found = billingSince.find(service.id); found != billingSince.end())
    r.billingIssueSince = found->second;
  if (!service.trialUntil.empty()) {
    if (const auto at = PendingOrder::parseClockDate(service.trialUntil))
      r.trialEnd = HeldTime::local(*at);
  }
  r.isGuest = service.isGuest();
  return r;
}

}  // namespace quelvo
