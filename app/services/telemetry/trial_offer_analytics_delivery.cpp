// Delivery of the journal: batches of 50 to the backend until every event is consumed.
#include "foundation/json_util.h"
#include "foundation/microtask.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_delivery.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

using namespace telemetry_detail;

namespace {

// Moves events from the preference lists into the journal, sends the first batch of each queue to
// the backend and moves the queue's cursor past what was consumed. _deliverJournal starts a pass
// or joins the one running, through the shared `delivery` field, and flushNow repeats passes while
// the queue heads keep changing. A pass leaves timers behind for what is left over. It holds on to
// the State it began with and gives up after an await if that State has been replaced.
Task<void> migrate(std::optional<std::string> owner, std::vector<std::string> queues) {
  auto& journal = openJournal();
  Prefs* prefs = co_await Prefs::instance();
  for (const auto& queue : queues) {
    // `*owner` is safe to read because passQueues adds an account queue only when there is an
    // owner.
    const std::string key =
        queue == kAnonymousQueue ? std::string(kAnonymousOutbox) : "trial_offer_events_" + *owner;
    const auto list = prefs->getStringList(key);
    if (list && !list->empty()) {
      for (const auto& text : *list) {
        if (!Json::accept(text)) {
          telemetry_detail::st().admission.countDrop(queue, "malformed_line_skipped",
                                                     static_cast<int64_t>(text.size()));
          continue;
        }
        journal.append(queue, text);
      }
      // Removed only after the loop, so if an append throws, the list is still stored and a later
      // pass reads it again.
      spawn(prefs->remove(key), "telemetry outbox");
    }
    co_await trimIfOverHardMax(journal, queue);
  }
  // Pending events go to the account signed in now; without an owner they stay in preferences.
  if (owner && prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{}).size() > 0) {
    for (const auto& event : takenPending(*prefs))
      journal.append(accountQueue(*owner), serialize(event));
    spawn(prefs->remove(kPendingKey), "telemetry pending");
  }
  drainStorageRetry(journal);
  reportStorageFailures(journal, queues.back());
}

// The anonymous queue comes first, so `queues.back()` is the account queue when someone is signed
// in and the anonymous one otherwise.
std::vector<std::string> passQueues(const std::optional<std::string>& owner) {
  std::vector<std::string> queues{kAnonymousQueue};
  if (owner) queues.push_back(accountQueue(*owner));
  return queues;
}

Task<void> drainJournal() {
  // This shared pointer keeps `s` valid across the awaits even when the global state is replaced.
  const std::shared_ptr<telemetry_detail::State> self = statePtr();
  // A test that reset the pipeline while this pass waited: the pass belongs to no one any more.
  auto gone = [self] { return statePtr() != self; };
  auto& s = *self;
  bool stalled = false;
  bool unfinished = false;
  try {
    if (s.writeTail) co_await *s.writeTail;
    if (gone()) co_return;
    auto& journal = openJournal();
    // Read once, so migration, queue choice and sending agree on the account even if the sign-in
    // changes during the pass.
    const auto owner = trialAnalyticsOwner();
    const auto queues = passQueues(owner);
    auto migrated =
        TrialOfferAnalytics::_queueWriter([owner, queues] { return migrate(owner, queues); }, true);
    co_await migrated;
    if (gone()) co_return;
    for (const auto& queue : queues) {
      const auto batch = journal.peek(queue, kDeliveryBatchSize);
      std::vector<Json> events;
      for (const auto& e : batch) {
        if (e.malformed) continue;
        auto event = parseOrderedJsonBounded(e.lineText);
        if (!event.is_discarded()) events.push_back(std::move(event));
      }
      std::set<std::string> consumed;
      // A batch of nothing but malformed lines needs no device id and no request; the loop below
      // still moves past it.
      if (!events.empty()) {
        const std::string device = co_await TrialOfferAnalytics::deviceId();
        if (gone()) co_return;
        auto sent = TelemetryDelivery::sendDiagnosticBatch(
            queue == kAnonymousQueue ? std::nullopt : owner, device, events);
        consumed = co_await sent;
        if (gone()) co_return;
      }
      size_t next = 0;
      for (const auto& e : batch) {
        if (e.malformed) {
          telemetry_detail::st().admission.countDrop(queue, "malformed_line_skipped",
                                                     static_cast<int64_t>(e.lineText.size()) + 1);
          // Acknowledged without being sent, since an unreadable line would otherwise hold up the
          // queue for good.
          journal.acknowledge(queue, e.endOffset);
          continue;
        }
        const Json& event = events[next++];
        // Only the consumed prefix moves the cursor: the rest is sent again by a later pass.
        if (!consumed.count(event["event_id"].get<std::string>())) {
          stalled = unfinished = true;
          break;
        }
        journal.acknowledge(queue, e.endOffset);
      }
      auto compacted = TrialOfferAnalytics::_queueWriter([queue]() -> Task<void> {
        auto& j = openJournal();
        writeCapSummaries(j, queue, wallNowMs());
        j.compactIfDrained(queue);
        co_return;
      });
      co_await compacted;
      if (gone()) co_return;
      // Lines beyond the batch also count as unfinished. Of 120 events, all accepted, 50 go now
      // and the other 70 get a pass after the short kNextBatchDelay, because nothing stalled.
      if (!journal.peek(queue, 1).empty()) unfinished = true;
    }
    if (unfinished || !s.storageRetry.empty() || s.pendingFirstOpen) {
      cancelPeriodicFlush();
      armPeriodicFlush(stalled || s.pendingFirstOpen ? kPeriodicFlushDelay : kNextBatchDelay);
    } else {
      cancelPeriodicFlush();
    }
  } catch (const std::exception& e) {
    kTelemetryLog.debug("delivery pass failed: {}", e.what());
    if (!gone()) {
      armPeriodicFlush();
    }
  }
}

// Builds a text from the first line of each non-empty queue, so that two calls can be compared to
// see whether a pass made progress. Empty means nothing is waiting or the journal could not be
// read.
std::string journalHead() {
  try {
    auto& journal = openJournal();
    std::string head;
    for (const auto& queue : passQueues(trialAnalyticsOwner())) {
      auto first = journal.peek(queue, 1);
      if (first.empty()) continue;
      if (!head.empty()) head += "\n";
      head += queue + ":" + first[0].lineText;
    }
    return head;
  } catch (...) {
    return {};
  }
}

}  // namespace

namespace telemetry_detail {

Task<void> flushNowInner() {
  const std::shared_ptr<telemetry_detail::State> self = statePtr();
  auto& s = *self;
  // Waits for a running pass first; otherwise _deliverJournal would just hand back that pass,
  // which may have read its batch before the latest writes.
  if (s.delivery) {
    auto joined = swallow(*s.delivery);
    co_await joined;
  }
  if (s.writeTail) co_await *s.writeTail;
  if (statePtr() != self) co_return;
  std::string head = journalHead();
  // Eight passes of 50 cover up to 400 events a queue. A queue of 120 takes three, after which the
  // head is empty and the loop ends.
  for (int i = 0; i < 8 && !head.empty(); ++i) {
    co_await swallow(TrialOfferAnalytics::_deliverJournal());
    if (statePtr() != self) co_return;
    std::string next = journalHead();
    // An unchanged head means the pass consumed nothing, so another try right away would gain
    // nothing.
    if (next == head) break;
    head = std::move(next);
  }
}

}  // namespace telemetry_detail

Task<void> TrialOfferAnalytics::_deliverJournal() {
  auto& s = telemetry_detail::st();
  if (s.delivery) return *s.delivery;
  Task<void> pass = drainJournal();
  // A pass that is already done is not stored, so the next call starts a new one.
  if (pass.done()) return pass;
  s.delivery = pass;
  std::weak_ptr<telemetry_detail::State> weak = statePtr();
  pass.onDone([weak] {
    if (auto locked = weak.lock()) locked->delivery.reset();
  });
  return pass;
}

Task<void> TrialOfferAnalytics::flush() {
  if (TelemetrySwitches::journal.on()) {
    // Runs before delivery because it puts first_open in the anonymous outbox, which the pass then
    // migrates. With `false` it only resumes an event begun earlier.
    auto prepared = _queueWriter([] { return prepareFirstOpen(false); });
    co_await prepared;
    co_await _deliverJournal();
  } else {
    const auto owner = trialAnalyticsOwner();
    auto flushed = _queueWriter([owner] { return flushWithoutJournal(owner); });
    co_await flushed;
  }
}

Task<void> TrialOfferAnalytics::flushNow(Duration timeout) {
  auto& s = telemetry_detail::st();
  s.deliveryTimer.cancel();
  s.deliveryTimer = {};
  if (!TelemetrySwitches::journal.on()) co_return;
  spawn(_queueWriter([] { return flushCapSummaries(); }), "telemetry summaries");
  // The timeout bounds the caller's wait, and swallow keeps a delivery error from reaching it.
  co_await withTimeout(swallow(flushNowInner()), timeout);
}

}  // namespace quelvo
