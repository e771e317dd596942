// The queues: the account's, the anonymous one, and the pending list while the account's owner is
// not known.
#include "foundation/json_util.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"

namespace quelvo {

using namespace telemetry_detail;

namespace telemetry_detail {

void installSignOutWatch() {
  auto& s = st();
  if (s.signOutWatchInstalled) return;
  s.signOutWatchInstalled = true;
  s.signOutWatch = MyAPI::accountRevision().addListener([] {
    if (MyAPI::auth()) return;
    spawn(TrialOfferAnalytics::_queueWriter([]() -> Task<void> {
            Prefs* prefs = co_await Prefs::instance();
            if (prefs->containsKey(kPendingKey)) co_await prefs->remove(kPendingKey);
          }),
          "telemetry forget pending");
  });
}

// The pending events that belong to the account signed in now: those of this process recorded at
// the current account revision, and those of an earlier process when the session restored at start
// is still the one signed in.
std::vector<Json> takenPending(const Prefs& prefs) {
  std::vector<Json> out;
  const auto list = prefs.getStringList(kPendingKey);
  if (!list) return out;
  const int64_t revision = MyAPI::accountRevision().value();
  const bool restored = MyAPI::restoredSessionRevision() == revision;
  for (const auto& text : *list) {
    auto entry = parseOrderedJsonBounded(text);
    if (!entry.is_object() || !entry.contains("event") || !entry["event"].is_object()) continue;
    const auto pid = entry.find("pid");
    if (pid == entry.end() || !pid->is_string()) continue;
    const bool ours = *pid == st().process && entry.contains("rev") &&
                      entry["rev"].is_number_integer() && entry["rev"].get<int64_t>() == revision;
    const bool earlier = *pid != st().process && restored;
    if (ours || earlier) out.push_back(entry["event"]);
  }
  return out;
}

Task<void> enqueuePendingStep(Json event, int64_t revision, std::string process) {
  Prefs* prefs = co_await Prefs::instance();
  auto list = prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{});
  Json entry;
  entry["rev"] = revision;
  entry["pid"] = process;
  entry["event"] = event;
  list.push_back(serialize(entry));
  // The list is rewritten whole on every event: bounded, so that an owner that never becomes
  // known cannot grow the preferences file without end.
  if (list.size() > kPendingMax)
    list.erase(list.begin(), list.end() - static_cast<ptrdiff_t>(kPendingMax));
  co_await prefs->setStringList(kPendingKey, list);
  armPeriodicFlush();
}

Task<void> appendToOutbox(std::string key, Json event) {
  return TrialOfferAnalytics::_queueWriter([key = std::move(key),
                                            event = std::move(event)]() -> Task<void> {
    Prefs* prefs = co_await Prefs::instance();
    auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
    list.push_back(serialize(event));
    co_await prefs->setStringList(key, list);
    // A failed send below arms the periodic flush itself.
    if (key == kAnonymousOutbox) {
      auto sent = flushAnonymousDirect();
      co_await sent;
    } else if (auto owner = trialAnalyticsOwner(); owner && key == "trial_offer_events_" + *owner) {
      auto sent = flushDirect(*owner);
      co_await sent;
    }
  });
}

}  // namespace telemetry_detail

Task<void> TrialOfferAnalytics::_enqueue(std::optional<std::string> owner, TelemetryProps event) {
  event["props"] = withContext(event["props"]);
  if (TelemetrySwitches::journal.on() && owner) {
    co_await appendJournal(accountQueue(*owner), std::move(event));
  } else if (owner) {
    co_await appendToOutbox("trial_offer_events_" + *owner, std::move(event));
  } else if (!MyAPI::auth()) {
    co_return;  // signed out: account events are dropped
  } else {
    co_await _enqueuePending(std::move(event), MyAPI::accountRevision().value(), st().process);
  }
}

Task<void> TrialOfferAnalytics::_sendAnonymous(TelemetryProps event) {
  if (!TelemetrySwitches::anonymous.on()) co_return;
  if (TelemetrySwitches::journal.on()) {
    co_await appendJournal(kAnonymousQueue, std::move(event));
  } else {
    co_await appendToOutbox(kAnonymousOutbox, std::move(event));
  }
}

Task<void> TrialOfferAnalytics::_enqueuePending(TelemetryProps event, int64_t revision,
                                                std::string process) {
  installSignOutWatch();
  auto queued = _queueWriter([event = std::move(event), revision, process = std::move(process)] {
    return enqueuePendingStep(event, revision, process);
  });
  co_await queued;
}

}  // namespace quelvo
