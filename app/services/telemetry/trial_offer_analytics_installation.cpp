// The installation: its device id, the one-time "first_open", "app_open", and the durable native
// notice facts.

#include <algorithm>
#include <set>
#include <stdexcept>

#include "foundation/json_util.h"
#include "foundation/microtask.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_api/state_error.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"
#include "utils/ascii_shape.h"

namespace quelvo {

using namespace telemetry_detail;

namespace {

// Looks after the facts that belong to the installation and not to an account: one stored device
// id, a first_open event that is queued once, and app_open with a minimum gap between warm opens.
// It also stores native notice facts, whose caller is told when saving fails. A cold recordAppOpen
// is what lets prepareFirstOpen create its event; other calls only resume it. A failed preference
// write reloads the preferences and throws, so memory does not run ahead of storage.
constexpr auto kWarmAppOpenGap = std::chrono::minutes(30);

}  // namespace

namespace telemetry_detail {

Task<void> checkedPreferenceWrite(Prefs& prefs, Task<bool> write) {
  bool ok = false;
  std::exception_ptr error;
  try {
    ok = co_await write;
  } catch (...) {
    // The error is kept and handled below because C++ does not allow co_await inside a catch
    // handler.
    error = std::current_exception();
  }
  if (error) {
    co_await prefs.reload();
    std::rethrow_exception(error);
  }
  if (!ok) {
    co_await prefs.reload();
    throw StateError("Analytics preference not saved");
  }
}

// Works in three stored steps: save the event as "pending", add it to the outbox, mark it
// "queued". A run that stops between steps is resumed from the record with the same event. On an
// exception pendingFirstOpen stays as it was and the periodic flush is armed to try again.
Task<void> prepareFirstOpen(bool create) {
  auto& s = st();
  if (!TelemetrySwitches::anonymous.on()) co_return;
  try {
    Prefs* prefs = co_await Prefs::instance();
    std::optional<Json> record;
    if (auto text = prefs->getString(kFirstOpenKey)) {
      auto j = parseOrderedJsonBounded(*text);
      if (j.is_object()) record = j;
    }
    if (record && record->value("state", "") == "queued") co_return;
    // The stored event replaces the one in memory, so a retry after a restart keeps its event_id.
    if (record && record->contains("event") && (*record)["event"].is_object())
      s.pendingFirstOpen = (*record)["event"];
    if (!s.pendingFirstOpen) {
      if (!create) co_return;
      Json props;
      props["platform"] = "linux";
      if (!s.appVersion.empty()) props["app_version"] = s.appVersion;
      s.pendingFirstOpen = TrialOfferAnalytics::_event("first_open", props);
    }
    const Json event = *s.pendingFirstOpen;
    // The id itself is not used here; awaiting it makes sure that one is stored before the event
    // is queued.
    co_await TrialOfferAnalytics::deviceId();
    if (!record) {
      Json pending;
      pending["state"] = "pending";
      pending["event"] = event;
      co_await checkedPreferenceWrite(*prefs, prefs->setString(kFirstOpenKey, serialize(pending)));
    }
    const std::string text = serialize(event);
    auto outbox = prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{});
    // If the last run stopped after the outbox write but before "queued", the same text is found
    // here and only the mark is still written.
    if (std::find(outbox.begin(), outbox.end(), text) == outbox.end()) {
      outbox.push_back(text);
      co_await checkedPreferenceWrite(*prefs, prefs->setStringList(kAnonymousOutbox, outbox));
    }
    Json queued;
    queued["state"] = "queued";
    queued["event"] = event;
    co_await checkedPreferenceWrite(*prefs, prefs->setString(kFirstOpenKey, serialize(queued)));
    // Cleared last, because drainJournal and flushDirect keep the periodic flush alive while it is
    // set.
    s.pendingFirstOpen.reset();
  } catch (const std::exception& e) {
    kTelemetryLog.debug("first_open not queued yet: {}", e.what());
    armPeriodicFlush();
  }
}

Task<std::string> loadDeviceId() {
  Prefs* prefs = co_await Prefs::instance();
  // A stored value that is not UUID text counts as missing and is replaced.
  if (auto stored = prefs->getString(kDeviceIdKey); stored && isUuidText(*stored))
    co_return *stored;
  std::string id = uuidV4();
  co_await checkedPreferenceWrite(*prefs, prefs->setString(kDeviceIdKey, id));
  co_return id;
}

}  // namespace telemetry_detail

// Concurrent callers share one load, so two first calls cannot create two different ids. A
// successful load stays cached for the life of the State.
Task<std::string> TrialOfferAnalytics::deviceId() {
  auto& s = st();
  if (s.deviceIdFuture) return *s.deviceIdFuture;
  Task<std::string> t = loadDeviceId();
  s.deviceIdFuture = t;
  std::weak_ptr<telemetry_detail::State> weak = statePtr();
  t.onDone([weak, t] {
    auto locked = weak.lock();
    if (!locked) return;
    try {
      // get() rethrows the load's error; the cached task is then dropped so that the next call
      // tries again.
      t.get();
    } catch (...) {
      locked->deviceIdFuture.reset();
    }
  });
  return t;
}

Task<void> TrialOfferAnalytics::recordAppOpen(bool cold) {
  auto& s = st();
  const MonoTime now = scheduler().now();
  // Cold opens always count. After an open recorded at 10:00, a warm one at 10:20 is skipped and
  // leaves the time at 10:00, so one at 10:31 is recorded.
  if (!cold && s.lastAppOpen && now - *s.lastAppOpen < kWarmAppOpenGap) co_return;
  s.lastAppOpen = now;
  std::vector<Task<void>> work;
  if (cold) {
    work.push_back(_queueWriter([] { return prepareFirstOpen(true); }));
  }
  Json props;
  props["cold"] = cold;
  work.push_back(noteFailure(recordAnywhere("app_open", props), "app_open"));
  co_await whenAll(std::move(work));
  if (cold) {
    auto flushed = noteFailure(flush(), "flush");
    co_await flushed;
  }
}

// Checks its arguments before writing anything, then completes only when the fact is in the
// journal or the preference list. Any failure reaches the caller through the returned task.
Task<void> TrialOfferAnalytics::appendNativeNoticeFactDurably(std::string eventId,
                                                              std::string owner, std::string state,
                                                              int64_t ts) {
  static const std::set<std::string, std::less<>> kStates = {
      "permission_denied",      "permission_unknown",    "os_submitted",
      "os_submission_failed",   "explanation_requested", "explanation_opened",
      "explanation_open_failed"};
  // The owner must be 1 to 19 digits without a leading zero: "42" passes, "0" and "007" do not.
  const bool ownerOk =
      !owner.empty() && owner.size() <= 19 && owner[0] != '0' &&
      std::all_of(owner.begin(), owner.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ownerOk || !isUuidText(eventId) || ts <= 0 || !kStates.count(state)) {
    throw std::invalid_argument("Invalid native notice fact");
  }
  const bool failed = state.ends_with("_failed");
  const bool appError = state == "os_submission_failed" || state == "explanation_open_failed";
  const std::string name = appError ? "app_error" : "ui_action";
  nlohmann::json raw = {
      {"action", "blocked_os_notification"}, {"source", "blocked_rule"}, {"state", state}};
  Json props;
  props["action"] = "blocked_os_notification";
  props["source"] = "blocked_rule";
  props["state"] = state;
  if (failed) props["reason"] = state;
  if (appError) {
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(props));
    // Normalised values replace those set above under the same key.
    for (auto it = normalised.begin(); it != normalised.end(); ++it) props[it.key()] = it.value();
  }
  Json event;
  // The caller's id and time are used instead of new ones from _event, so a repeated call for the
  // same fact carries the same event_id.
  event["event_id"] = eventId;
  event["ts"] = ts;
  event["name"] = name;
  event["props"] = props;
  auto written = _queueWriter(
      [owner, event]() -> Task<void> {
        if (TelemetrySwitches::journal.on()) {
          openJournal().append(accountQueue(owner), serialize(event));
          // Delivery is started separately and not awaited, so the caller waits for the append and
          // not for the network.
          scheduleMicrotask([] { spawn(_deliverJournal(), "telemetry delivery"); });
          co_return;
        }
        Prefs* prefs = co_await Prefs::instance();
        const std::string key = "trial_offer_events_" + owner;
        auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
        list.push_back(serialize(event));
        auto stored = prefs->setStringList(key, list);
        if (!co_await stored) {
          co_await prefs->reload();
          throw StateError("Native fact not saved");
        }
        armPeriodicFlush();
      },
      true);
  co_await written;
}

void TrialOfferAnalytics::setAppVersion(std::string version) {
  st().appVersion = std::move(version);
}

}  // namespace quelvo
