/*
 * Recognises the identifiers of the trial's end notices, composes their texts and reminder times,
 * and processes the user's answer to the notify question. NopayEndNotices works through public
 * collaborators that its constructor fills with defaults; they can be replaced, and its methods
 * cope with null ones. The answer flow first stores the trial's id and then, after a yes, asks the
 * desktop for permission.
 */
#include "features/nopay/home/nopay_end_notices.h"

#include <glib.h>

#include <array>
#include <string_view>

#include "features/nopay/home/nopay_quiet_calls.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/cancellation.h"
#include "services/notifications/local_notifier.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

// kindOf accepts exactly these strings, so a new kind must be added here and the array size raised
// with it. A size larger than the list would add empty entries, and a bare prefix would then pass
// as a kind.
constexpr std::array<std::string_view, 5> kKinds{"warn", "end_keep", "end_extend", "remind_2h",
                                                 "remind_1d"};

}  // namespace

// An offered extension takes precedence over the price in the end notice, but not in the warning.
// With both given, warnBody is the price line and endBody is the extension text.
NopayEndNoticeTexts nopayEndNoticeTexts(bool extendOffered,
                                        const std::optional<std::string>& keepPrice) {
  const bool priced = keepPrice && !keepPrice->empty();
  NopayEndNoticeTexts t;
  t.warnTitle = npTr("notify_warn_title");
  t.warnBody = priced ? *keepPrice : npTr("notify_warn_body");
  t.endKind = extendOffered ? "end_extend" : "end_keep";
  t.endTitle = npTr(extendOffered ? "notify_end_extend_title" : "notify_end_keep_title");
  t.endBody = extendOffered ? npTr("notify_end_extend_body")
              : priced      ? *keepPrice
                            : npTr("notify_end_body");
  return t;
}

// The distance varies with the hour: from Monday 23:30 the day-after reminder falls 10.5 hours
// later, from Monday 00:30 it falls 33.5 hours later, both on Tuesday at 10:00 if no clock change
// intervenes.
WallTime nopayReminderDue(const std::string& kind, WallTime time) {
  if (kind == "remind_2h") return time + std::chrono::hours(1);
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  GDateTime* local = g_date_time_new_from_unix_local(seconds);
  // GLib returns null for a time it cannot represent; a flat 24 hours then stands in.
  if (!local) return time + std::chrono::hours(24);
  int year = 0;
  int month = 0;
  int day = 0;
  g_date_time_get_ymd(local, &year, &month, &day);
  g_date_time_unref(local);
  // The calendar day after, at 10:00 on that day's own clock (a zone change in between counts).
  GDateTime* morning = g_date_time_new_local(year, month, day, 10, 0, 0);
  // Adding a day through GLib carries over month and year ends, such as 31 January to 1 February.
  // It returns a new object, so `morning` is released separately.
  GDateTime* next = morning ? g_date_time_add_days(morning, 1) : nullptr;
  if (morning) g_date_time_unref(morning);
  if (!next) return time + std::chrono::hours(24);
  const int64_t due = g_date_time_to_unix(next);
  g_date_time_unref(next);
  return WallTime(std::chrono::seconds(due));
}

std::optional<WallTime> NopayReminders::dueOf(const std::string&) const { return std::nullopt; }

Task<bool> LocalNopayNoticePort::request() {
  co_return LocalNotifier::instance().requestPermission() == NotificationPermission::granted;
}

// There is one key for all trials, so a later trial's id overwrites the earlier one.
Task<void> PrefsNopayAskedStore::save(std::string text) {
  Task<Prefs*> opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  Task<bool> writing = prefs->setString(kNopayNotifyAskedKey, std::move(text));
  co_await writing;
}

NopayEndNotices::NopayEndNotices()
    : port(std::make_shared<LocalNopayNoticePort>()),
      askedStore(std::make_shared<PrefsNopayAskedStore>()),
      clock([] { return scheduler().wallNow(); }),
      reminders(std::make_shared<NopayReminders>()) {}

// The match is exact: "nopay_end:warn" gives "warn", while "nopay_end:" and "nopay_end:other" give
// none. The result is a copy, since the view points into `identifier`.
std::optional<std::string> NopayEndNotices::kindOf(const std::string& identifier) {
  const std::string_view prefix = kNopayEndNoticePrefix;
  if (!identifier.starts_with(prefix)) return std::nullopt;
  const std::string_view kind = std::string_view(identifier).substr(prefix.size());
  for (const std::string_view known : kKinds) {
    if (kind == known) return std::string(kind);
  }
  return std::nullopt;
}

std::optional<WallTime> NopayEndNotices::dueOf(const std::string& kind) const {
  return reminders ? reminders->dueOf(kind) : std::nullopt;
}

// The id is stored for a no as well as a yes, and before the desktop is asked. Without a trial id
// nothing is stored, but a yes still leads to the request.
Task<bool> NopayEndNotices::answered(std::optional<int64_t> trialId, bool granted) {
  // Both are held for the whole answer, whatever the caller does with this object meanwhile.
  const std::shared_ptr<PrefsNopayAskedStore> store = askedStore;
  const std::shared_ptr<LocalNopayNoticePort> asking = port;
  if (trialId && store) {
    // Asking again some day is the lesser harm.
    Task<void> saving =
        nopayQuietly([store, id = *trialId] { return store->save(std::to_string(id)); });
    co_await saving;
  }
  if (!granted || !asking) co_return false;
  try {
    Task<bool> requesting = asking->request();
    // Awaited inside the try block, so a failure of the request is caught here and becomes false.
    co_return co_await requesting;
  } catch (...) {
    // Cancellation has to pass through; otherwise a cancelled task would look like a refused
    // permission.
    rethrowIfCancelled();
    co_return false;
  }
}

// Repeated background calls keep the first time: background at 12:00 and again at 12:05 leaves
// 12:00. Coming to the foreground clears it.
void NopayEndNotices::lifecycle(bool foreground) {
  if (foreground) {
    backgroundSince.reset();
  } else if (!backgroundSince) {
    backgroundSince = clock ? clock() : scheduler().wallNow();
  }
}

}  // namespace quelvo
