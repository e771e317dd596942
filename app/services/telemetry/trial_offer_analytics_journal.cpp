// Journal writes after admission: caps and their summaries, the absolute ceiling, trimming, and the
// events kept for retry when a write fails.
#include "services/my_api/client_diagnostics.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

using namespace telemetry_detail;

namespace {

// Writes events to the journal through the writer queue, after checking the caps for limited names
// and then the absolute ceiling. Dropped events are counted in the shared admission object and
// later written as summary lines, while events whose write throws wait in memory for a retry. The
// checks use an estimate of each queue's pending size, read again once it is 1000 ms old or the
// clock has gone back, and raised by the appends in between.
int64_t pendingBytesEstimate(const DiagnosticEventJournal& journal, const std::string& queue,
                             int64_t now) {
  auto& s = st();
  auto read = s.pendingReadAt.find(queue);
  if (read == s.pendingReadAt.end() || now - read->second >= 1000 || now < read->second) {
    s.pendingEstimate[queue] = journal.pendingBytes(queue);
    s.pendingReadAt[queue] = now;
  }
  return s.pendingEstimate[queue];
}

// Keeps the newest kStorageRetryMax events in memory only. The failure count also covers those
// pushed out, and the armed flush gives a later pass the chance to write the rest.
void keepForRetry(const std::string& queue, Json event) {
  auto& s = st();
  s.storageRetry.emplace_back(queue, std::move(event));
  while (s.storageRetry.size() > kStorageRetryMax)
    s.storageRetry.pop_front();  // still counted below
  ++s.storageFailures;
  armPeriodicFlush();
}

Task<void> appendJournalStep(std::string queue, Json event) {
  try {
    auto& journal = openJournal();
    // Older failed events go first. If they fail again, this event joins the retry list behind
    // them and the order is kept.
    drainStorageRetry(journal);
    reportStorageFailures(journal, queue);
    const std::string line = serialize(event);
    const int64_t now = wallNowMs();
    const std::string name = event.value("name", "");
    const int64_t length = utf16Length(line);
    const bool capped = isByteCappedName(name);
    if (capped || TelemetryCaps::isLimited(name)) {
      const auto& props = event["props"];
      const bool aggregated =
          props.is_object() && props.contains("aggregated") && props["aggregated"] == true;
      // Only byte-capped names need the queue's size; for the others admission gets 0.
      const int64_t pending = capped ? pendingBytesEstimate(journal, queue, now) : 0;
      // A true result means the event is refused: it is not appended, and only summaries are
      // written.
      if (st().admission.admit(aggregated, length, name, now, pending, queue)) {
        writeCapSummaries(journal, queue, now);
        co_return;
      }
    }
    // No queue outgrows the absolute ceiling, whatever the event.
    if (!isNeverLimitedName(name) &&
        pendingBytesEstimate(journal, queue, now) + length > kJournalAbsoluteMax) {
      // Dropped for good, not kept for retry. Names that isNeverLimitedName accepts skip this
      // check and are bounded later by trimIfOverHardMax.
      st().admission.countDrop(queue, "overflow", length);
      writeCapSummaries(journal, queue, now);
      co_return;
    }
    journal.append(queue, line);
    // Keeps the estimate current until the next reading; the extra one stands for the line end.
    st().pendingEstimate[queue] += length + 1;
    writeCapSummaries(journal, queue, now);
    scheduleDelivery();
  } catch (const std::exception& e) {
    kTelemetryLog.debug("journal write failed: {}", e.what());
    keepForRetry(queue, std::move(event));
  }
}

Json withContextEvent(Json event) {
  event["props"] = withContext(event.contains("props") ? event["props"] : Json::object());
  return event;
}

}  // namespace

namespace telemetry_detail {

DiagnosticEventJournal& openJournal() {
  auto& s = st();
  if (!s.journal) s.journal = DiagnosticEventJournal::open(s.supportDir);
  return *s.journal;
}

// Values in `map` win over the context's. The line is appended directly, without the cap checks,
// so the report of a drop is not itself dropped by them.
void appendSummary(const DiagnosticEventJournal& journal, const std::string& queue,
                   const Json& map) {
  Json props = ClientDiagnostics::context();
  for (auto it = map.begin(); it != map.end(); ++it) props[it.key()] = it.value();
  const std::string line =
      serialize(TrialOfferAnalytics::_event("diagnostic_storage_failed", props));
  journal.append(queue, line);
  st().pendingEstimate[queue] += static_cast<int64_t>(line.size()) + 1;
}

void writeCapSummaries(const DiagnosticEventJournal& journal, const std::string& queue, int64_t now,
                       bool force) {
  for (const auto& map : st().admission.takeSummaries(force, now, queue))
    appendSummary(journal, queue, map);
}

// Appends the events whose journal write failed earlier, oldest first.
void drainStorageRetry(const DiagnosticEventJournal& journal) {
  auto& s = st();
  while (!s.storageRetry.empty()) {
    const auto& [queue, event] = s.storageRetry.front();
    journal.append(queue, serialize(event));
    // Removed only after the append, so an event whose write throws stays at the front.
    s.storageRetry.pop_front();
  }
}

// Folds a run of failures into one line: three failed writes give an occurrence_count of 3. The
// count is reset after the append, so it survives if this write fails too.
void reportStorageFailures(const DiagnosticEventJournal& journal, const std::string& queue) {
  auto& s = st();
  if (s.storageFailures <= 0) return;
  Json props = ClientDiagnostics::context();
  props["occurrence_count"] = s.storageFailures;
  props["reason"] = "journal_write_failed";
  props["ok"] = false;
  journal.append(queue, serialize(TrialOfferAnalytics::_event("diagnostic_storage_failed", props)));
  s.storageFailures = 0;
}

Task<void> appendJournal(std::string queue, Json event) {
  // Context is added before queueing, so it describes the moment of recording and not the later
  // moment of writing.
  Json full = withContextEvent(std::move(event));
  return TrialOfferAnalytics::_queueWriter([queue = std::move(queue), full = std::move(full)]() {
    return appendJournalStep(queue, full);
  });
}

// The hard limit: above 48 MiB the oldest limited lines go; past the absolute ceiling the oldest
// lines of any name go too, so a queue of key events stays bounded as well.
Task<void> trimIfOverHardMax(const DiagnosticEventJournal& journal, std::string queue) {
  if (journal.pendingBytes(queue) <= kJournalHardMax) co_return;
  auto trimmed =
      journal.trimOldest(queue, [](std::string_view n) { return TelemetryCaps::isKeyEvent(n); });
  TrimResult r = co_await trimmed;
  // The first trim spares key events, so a queue full of them can still be over the ceiling. The
  // second spares none and is given kJournalHardMax as its limit.
  if (journal.pendingBytes(queue) > kJournalAbsoluteMax) {
    auto all = journal.trimOldest(
        queue, [](std::string_view) { return false; }, kJournalHardMax);
    TrimResult more = co_await all;
    r.bytes += more.bytes;
    r.count += more.count;
  }
  // Without this the old estimate could go on refusing events as overflow for up to a second after
  // the trim.
  st().pendingEstimate.erase(queue);
  st().pendingReadAt.erase(queue);
  if (r.count > 0) {
    Json map;
    map["reason"] = "queue_trimmed_oldest";
    map["occurrence_count"] = r.count;
    map["discarded_bytes"] = r.bytes;
    map["ok"] = false;
    appendSummary(journal, queue, map);
  }
}

// Forces out the summaries of every queue with drops, for flushNow. It is best effort: an error
// ends the loop silently.
Task<void> flushCapSummaries() {
  auto& s = st();
  if (!s.admission.hasDropped()) co_return;
  try {
    auto& journal = openJournal();
    for (const auto& queue : s.admission.queuesWithDrops())
      writeCapSummaries(journal, queue, wallNowMs(), true);
  } catch (...) {
  }
}

}  // namespace telemetry_detail

}  // namespace quelvo
