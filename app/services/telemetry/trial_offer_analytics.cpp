#include "services/telemetry/trial_offer_analytics.h"

#include <deque>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/log.h"
#include "foundation/microtask.h"
#include "foundation/notifier.h"
#include "foundation/sha256.h"
#include "foundation/uuid.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/diagnostic_event_journal.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_delivery.h"
#include "services/telemetry/telemetry_switches.h"

namespace quelvo {

namespace {

constexpr Logger kLog("telemetry");
using Json = nlohmann::ordered_json;

constexpr const char* kAnonymousOutbox = "analytics_anonymous_outbox";
constexpr const char* kPendingKey = "trial_offer_events_pending";
constexpr const char* kDeviceIdKey = "analytics_device_id";
constexpr const char* kFirstOpenKey = "analytics_first_open";
constexpr const char* kAnonymousQueue = "anonymous";
constexpr auto kWarmAppOpenGap = std::chrono::minutes(30);

struct State {
  std::string process = uuidV4();
  std::string supportDir;  // empty: the application support directory
  JournalAdmission admission;
  std::map<std::string, int64_t> pendingEstimate;
  std::map<std::string, int64_t> pendingReadAt;
  std::deque<std::pair<std::string, Json>> storageRetry;
  int64_t storageFailures = 0;
  int storageBackoffStep = 0;
  std::optional<Task<void>> writeTail;
  uint64_t tailSeq = 0;
  std::optional<DiagnosticEventJournal> journal;
  std::optional<Task<void>> delivery;
  TimerHandle deliveryTimer;
  TimerHandle periodicTimer;
  Subscription signOutWatch;
  bool signOutWatchInstalled = false;
  std::optional<Task<std::string>> deviceIdFuture;
  std::optional<Json> pendingFirstOpen;
  std::optional<MonoTime> lastAppOpen;
  // Per queue: the first event a backend answer left unconsumed, and how often that happened.
  std::map<std::string, std::pair<std::string, int>> unconsumed;
  std::string appVersion;
  std::optional<MonoTime> lapsedSince;
  std::function<bool(const std::string&)> sharedProduct;
};

std::shared_ptr<State>& statePtr() {
  static std::shared_ptr<State> s = std::make_shared<State>();
  return s;
}
State& st() { return *statePtr(); }

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().wallNow().time_since_epoch())
      .count();
}

std::string serialize(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string accountQueue(const std::string& owner) { return "account_" + owner; }

std::string tokenMark(const std::optional<std::string>& token) {
  return token ? sha256Hex(*token).substr(0, 16) : std::string();
}

// The diagnostics context overlaid by the event's own properties.
Json withContext(const Json& props) {
  Json merged = ClientDiagnostics::context();
  if (props.is_object()) {
    for (auto it = props.begin(); it != props.end(); ++it) merged[it.key()] = it.value();
  }
  return merged;
}

Json withContextEvent(Json event) {
  event["props"] = withContext(event.contains("props") ? event["props"] : Json::object());
  return event;
}

DiagnosticEventJournal& openJournal() {
  auto& s = st();
  if (!s.journal) s.journal = DiagnosticEventJournal::open(s.supportDir);
  return *s.journal;
}

Task<void> swallow(Task<void> run) {
  try {
    co_await run;
  } catch (...) {
  }
}

Task<void> runAfter(std::optional<Task<void>> tail, std::function<Task<void>()> step) {
  if (tail) co_await *tail;  // the tail never fails
  { auto pending_ = step(); co_await pending_; }
}

void armPeriodicFlush(Duration delay = kPeriodicFlushDelay);
void cancelPeriodicFlush() {
  st().periodicTimer.cancel();
  st().periodicTimer = {};
}

void armPeriodicFlush(Duration delay) {
  auto& s = st();
  if (!TelemetrySwitches::periodicFlush.on() || s.periodicTimer.active()) return;
  s.periodicTimer = scheduler().after(delay, [] {
    st().periodicTimer = {};
    spawn(TrialOfferAnalytics::flush(), "telemetry flush");
  });
}

Duration storageRetryDelay() {
  auto& s = st();
  Duration d = kPeriodicFlushDelay;
  for (int i = 0; i < s.storageBackoffStep && d < kStorageRetryMaxDelay; ++i) d *= 2;
  return std::min(d, std::chrono::duration_cast<Duration>(kStorageRetryMaxDelay));
}

void scheduleDelivery() {
  auto& s = st();
  if (!TelemetrySwitches::coalesce.on()) {
    scheduleMicrotask([] { spawn(TrialOfferAnalytics::_deliverJournal(), "telemetry delivery"); });
    return;
  }
  if (s.deliveryTimer.active()) return;
  s.deliveryTimer = scheduler().after(kDeliveryCoalesce, [] {
    st().deliveryTimer = {};
    spawn(TrialOfferAnalytics::_deliverJournal(), "telemetry delivery");
  });
}

int64_t pendingBytesEstimate(const DiagnosticEventJournal& journal, const std::string& queue, int64_t now) {
  auto& s = st();
  auto read = s.pendingReadAt.find(queue);
  if (read == s.pendingReadAt.end() || now - read->second >= 1000 || now < read->second) {
    s.pendingEstimate[queue] = journal.pendingBytes(queue);
    s.pendingReadAt[queue] = now;
  }
  return s.pendingEstimate[queue];
}

void appendSummary(const DiagnosticEventJournal& journal, const std::string& queue, const Json& map) {
  Json props = ClientDiagnostics::context();
  for (auto it = map.begin(); it != map.end(); ++it) props[it.key()] = it.value();
  const std::string line = serialize(TrialOfferAnalytics::_event("diagnostic_storage_failed", props));
  journal.append(queue, line);
  st().pendingEstimate[queue] += static_cast<int64_t>(line.size()) + 1;
}

void writeCapSummaries(const DiagnosticEventJournal& journal, const std::string& queue, int64_t now,
                       bool force = false) {
  for (const auto& map : st().admission.takeSummaries(force, now, queue)) appendSummary(journal, queue, map);
}

// Appends the events whose journal write failed earlier, oldest first.
void drainStorageRetry(const DiagnosticEventJournal& journal) {
  auto& s = st();
  while (!s.storageRetry.empty()) {
    const auto& [queue, event] = s.storageRetry.front();
    journal.append(queue, serialize(event));
    s.storageRetry.pop_front();
  }
}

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

void keepForRetry(const std::string& queue, Json event) {
  auto& s = st();
  s.storageRetry.emplace_back(queue, std::move(event));
  while (s.storageRetry.size() > kStorageRetryMax) s.storageRetry.pop_front();  // still counted below
  ++s.storageFailures;
  armPeriodicFlush(storageRetryDelay());
  ++s.storageBackoffStep;
}

// A pass that could not write the retried events: the next try waits longer, up to the cap.
void retryStorageLater() {
  auto& s = st();
  cancelPeriodicFlush();
  armPeriodicFlush(storageRetryDelay());
  ++s.storageBackoffStep;
}

Task<void> appendJournalStep(std::string queue, Json event) {
  try {
    auto& journal = openJournal();
    drainStorageRetry(journal);
    reportStorageFailures(journal, queue);
    const std::string line = serialize(event);
    const int64_t now = nowMs();
    const std::string name = event.value("name", "");
    const int64_t length = utf16Length(line);
    const bool capped = isByteCappedName(name);
    if (capped || TelemetryCaps::isLimited(name)) {
      const auto& props = event["props"];
      const bool aggregated = props.is_object() && props.contains("aggregated") && props["aggregated"] == true;
      const int64_t pending = capped ? pendingBytesEstimate(journal, queue, now) : 0;
      if (st().admission.admit(aggregated, length, name, now, pending, queue)) {
        writeCapSummaries(journal, queue, now);
        co_return;
      }
    }
    // No queue outgrows the absolute ceiling, whatever the event.
    if (!isNeverLimitedName(name) &&
        pendingBytesEstimate(journal, queue, now) + length > kJournalAbsoluteMax) {
      st().admission.countDrop(queue, "overflow", length);
      writeCapSummaries(journal, queue, now);
      co_return;
    }
    journal.append(queue, line);
    st().pendingEstimate[queue] += length + 1;
    st().storageBackoffStep = 0;
    writeCapSummaries(journal, queue, now);
    scheduleDelivery();
  } catch (const std::exception& e) {
    kLog.debug("journal write failed: {}", e.what());
    keepForRetry(queue, std::move(event));
  }
}

Task<void> appendJournal(std::string queue, Json event) {
  Json full = withContextEvent(std::move(event));
  return TrialOfferAnalytics::_queueWriter(
      [queue = std::move(queue), full = std::move(full)]() { return appendJournalStep(queue, full); });
}

Task<void> checkedPreferenceWrite(Prefs& prefs, Task<bool> write) {
  bool ok = false;
  std::exception_ptr error;
  try {
    ok = co_await write;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    { auto pending_ = prefs.reload(); co_await pending_; }
    std::rethrow_exception(error);
  }
  if (!ok) {
    { auto pending_ = prefs.reload(); co_await pending_; }
    throw StateError("Analytics preference not saved");
  }
}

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

// The pending events that belong to the account signed in now. Events of this process match by
// account revision; those of an earlier process only by the access token they were recorded
// under, so an event is never handed to an account other than the one it was recorded for.
std::vector<Json> takenPending(const Prefs& prefs) {
  std::vector<Json> out;
  const auto list = prefs.getStringList(kPendingKey);
  if (!list) return out;
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string mark = tokenMark(MyAPI::_accessToken());
  for (const auto& text : *list) {
    auto entry = Json::parse(text, nullptr, false);
    if (!entry.is_object() || !entry.contains("event") || !entry["event"].is_object()) continue;
    const std::string pid = entry.value("pid", "");
    const bool ours = pid == st().process && entry.contains("rev") && entry["rev"].is_number_integer() &&
                      entry["rev"].get<int64_t>() == revision;
    const bool earlier = pid != st().process && !mark.empty() && entry.value("tok", "") == mark;
    if (ours || earlier) out.push_back(entry["event"]);
  }
  return out;
}

// The hard limit: above 48 MiB the oldest limited lines go; past the absolute ceiling the oldest
// lines of any name go too, so a queue of key events stays bounded as well.
Task<void> trimIfOverHardMax(const DiagnosticEventJournal& journal, std::string queue) {
  if (journal.pendingBytes(queue) <= kJournalHardMax) co_return;
  auto trimmed = journal.trimOldest(queue, [](std::string_view n) { return TelemetryCaps::isKeyEvent(n); });
  TrimResult r = co_await trimmed;
  if (journal.pendingBytes(queue) > kJournalAbsoluteMax) {
    auto all = journal.trimOldest(queue, [](std::string_view) { return false; }, kJournalHardMax);
    TrimResult more = co_await all;
    r.bytes += more.bytes;
    r.count += more.count;
  }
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

Task<void> migrate(std::optional<std::string> owner, std::vector<std::string> queues) {
  auto& journal = openJournal();
  Prefs* prefs = co_await Prefs::instance();
  for (const auto& queue : queues) {
    const std::string key = queue == kAnonymousQueue ? std::string(kAnonymousOutbox)
                                                     : "trial_offer_events_" + *owner;
    const auto list = prefs->getStringList(key);
    if (list && !list->empty()) {
      for (const auto& text : *list) {
        if (!Json::accept(text)) {
          st().admission.countDrop(queue, "malformed_line_skipped", static_cast<int64_t>(text.size()));
          continue;
        }
        journal.append(queue, text);
      }
      spawn(prefs->remove(key), "telemetry outbox");
    }
    { auto pending_ = trimIfOverHardMax(journal, queue); co_await pending_; }
  }
  if (owner && prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{}).size() > 0) {
    for (const auto& event : takenPending(*prefs)) journal.append(accountQueue(*owner), serialize(event));
    spawn(prefs->remove(kPendingKey), "telemetry pending");
  }
  drainStorageRetry(journal);
  st().storageBackoffStep = 0;
  reportStorageFailures(journal, queues.back());
}

std::vector<std::string> passQueues(const std::optional<std::string>& owner) {
  std::vector<std::string> queues{kAnonymousQueue};
  if (owner) queues.push_back(accountQueue(*owner));
  return queues;
}

Task<void> drainJournal() {
  const std::shared_ptr<State> self = statePtr();
  // A test that reset the pipeline while this pass waited: the pass belongs to no one any more.
  auto gone = [self] { return statePtr() != self; };
  auto& s = *self;
  bool stalled = false;
  bool unfinished = false;
  try {
    if (s.writeTail) co_await *s.writeTail;
    if (gone()) co_return;
    auto& journal = openJournal();
    const auto owner = trialAnalyticsOwner();
    const auto queues = passQueues(owner);
    { auto pending_ = TrialOfferAnalytics::_queueWriter([owner, queues] { return migrate(owner, queues); }, true); co_await pending_; }
    if (gone()) co_return;
    for (const auto& queue : queues) {
      const auto batch = journal.peek(queue, kDeliveryBatchSize);
      std::vector<Json> events;
      for (const auto& e : batch) {
        if (!e.malformed) events.push_back(Json::parse(e.lineText));
      }
      BatchOutcome outcome;
      if (!events.empty()) {
        const std::string device = co_await TrialOfferAnalytics::deviceId();
        if (gone()) co_return;
        auto sent = TelemetryDelivery::sendDiagnosticBatch(queue == kAnonymousQueue ? std::nullopt : owner,
                                                           device, events);
        outcome = co_await sent;
        if (gone()) co_return;
      }
      size_t next = 0;
      for (const auto& e : batch) {
        if (e.malformed) {
          st().admission.countDrop(queue, "malformed_line_skipped", static_cast<int64_t>(e.lineText.size()) + 1);
          journal.acknowledge(queue, e.endOffset);
          continue;
        }
        const Json& event = events[next++];
        const std::string id = event["event_id"].get<std::string>();
        if (!outcome.consumed.count(id)) {
          // Answered but not consumed: sent a bounded number of times, then dropped and counted.
          auto& tries = st().unconsumed[queue];
          if (outcome.answered) {
            tries = tries.first == id ? std::make_pair(id, tries.second + 1) : std::make_pair(id, 1);
          }
          if (!(outcome.answered && tries.second >= kMaxUnconsumedSends)) {
            stalled = unfinished = true;
            break;
          }
          st().admission.countDrop(queue, "unacknowledged_dropped", static_cast<int64_t>(e.lineText.size()) + 1);
          st().unconsumed.erase(queue);
        }
        journal.acknowledge(queue, e.endOffset);
      }
      auto compacted = TrialOfferAnalytics::_queueWriter([queue]() -> Task<void> {
        auto& j = openJournal();
        writeCapSummaries(j, queue, nowMs());
        j.compactIfDrained(queue);
        co_return;
      });
      co_await compacted;
      if (gone()) co_return;
      if (!journal.peek(queue, 1).empty()) unfinished = true;
    }
    if (unfinished || !s.storageRetry.empty() || s.pendingFirstOpen) {
      cancelPeriodicFlush();
      armPeriodicFlush(stalled || s.pendingFirstOpen ? kPeriodicFlushDelay : kNextBatchDelay);
    } else {
      cancelPeriodicFlush();
    }
  } catch (const std::exception& e) {
    kLog.debug("delivery pass failed: {}", e.what());
    if (!gone()) {
      if (!s.storageRetry.empty()) {
        retryStorageLater();
      } else {
        armPeriodicFlush();
      }
    }
  }
}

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

Task<void> flushCapSummaries() {
  auto& s = st();
  if (!s.admission.hasDropped()) co_return;
  try {
    auto& journal = openJournal();
    for (const auto& queue : s.admission.queuesWithDrops()) writeCapSummaries(journal, queue, nowMs(), true);
  } catch (...) {
  }
}

Task<void> flushNowInner() {
  const std::shared_ptr<State> self = statePtr();
  auto& s = *self;
  if (s.delivery) {
    auto joined = swallow(*s.delivery);
    co_await joined;
  }
  if (s.writeTail) co_await *s.writeTail;
  if (statePtr() != self) co_return;
  std::string head = journalHead();
  for (int i = 0; i < 8 && !head.empty(); ++i) {
    { auto pending_ = swallow(TrialOfferAnalytics::_deliverJournal()); co_await pending_; }
    if (statePtr() != self) co_return;
    std::string next = journalHead();
    if (next == head) break;
    head = std::move(next);
  }
}

Task<void> prepareFirstOpen(bool create) {
  auto& s = st();
  if (!TelemetrySwitches::anonymous.on()) co_return;
  try {
    Prefs* prefs = co_await Prefs::instance();
    std::optional<Json> record;
    if (auto text = prefs->getString(kFirstOpenKey)) {
      auto j = Json::parse(*text, nullptr, false);
      if (j.is_object()) record = j;
    }
    if (record && record->value("state", "") == "queued") co_return;
    if (record && record->contains("event") && (*record)["event"].is_object()) s.pendingFirstOpen = (*record)["event"];
    if (!s.pendingFirstOpen) {
      if (!create) co_return;
      Json props;
      props["platform"] = "linux";
      if (!s.appVersion.empty()) props["app_version"] = s.appVersion;
      s.pendingFirstOpen = TrialOfferAnalytics::_event("first_open", props);
    }
    const Json event = *s.pendingFirstOpen;
    { auto pending_ = TrialOfferAnalytics::deviceId(); co_await pending_; }
    if (!record) {
      Json pending;
      pending["state"] = "pending";
      pending["event"] = event;
      { auto pending_ = checkedPreferenceWrite(*prefs, prefs->setString(kFirstOpenKey, serialize(pending))); co_await pending_; }
    }
    const std::string text = serialize(event);
    auto outbox = prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{});
    if (std::find(outbox.begin(), outbox.end(), text) == outbox.end()) {
      outbox.push_back(text);
      { auto pending_ = checkedPreferenceWrite(*prefs, prefs->setStringList(kAnonymousOutbox, outbox)); co_await pending_; }
    }
    Json queued;
    queued["state"] = "queued";
    queued["event"] = event;
    { auto pending_ = checkedPreferenceWrite(*prefs, prefs->setString(kFirstOpenKey, serialize(queued))); co_await pending_; }
    s.pendingFirstOpen.reset();
  } catch (const std::exception& e) {
    kLog.debug("first_open not queued yet: {}", e.what());
    armPeriodicFlush();
  }
}

Task<std::string> loadDeviceId() {
  Prefs* prefs = co_await Prefs::instance();
  if (auto stored = prefs->getString(kDeviceIdKey); stored && isValidUuid(*stored)) co_return *stored;
  std::string id = uuidV4();
  { auto pending_ = checkedPreferenceWrite(*prefs, prefs->setString(kDeviceIdKey, id)); co_await pending_; }
  co_return id;
}

Task<void> enqueuePendingStep(Json event, int64_t revision, std::string process, std::string mark) {
  Prefs* prefs = co_await Prefs::instance();
  auto list = prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{});
  Json entry;
  entry["rev"] = revision;
  entry["pid"] = process;
  if (!mark.empty()) entry["tok"] = mark;
  entry["event"] = event;
  list.push_back(serialize(entry));
  if (list.size() > kPendingMax) list.erase(list.begin(), list.end() - static_cast<ptrdiff_t>(kPendingMax));
  { auto pending_ = prefs->setStringList(kPendingKey, list); co_await pending_; }
  armPeriodicFlush();
}

Task<void> flushDirect(std::string owner);
Task<void> flushAnonymousDirect();

Task<void> appendToOutbox(std::string key, Json event) {
  return TrialOfferAnalytics::_queueWriter([key = std::move(key), event = std::move(event)]() -> Task<void> {
    Prefs* prefs = co_await Prefs::instance();
    auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
    list.push_back(serialize(event));
    if (list.size() > kPendingMax) list.erase(list.begin(), list.end() - static_cast<ptrdiff_t>(kPendingMax));
    { auto pending_ = prefs->setStringList(key, list); co_await pending_; }
    armPeriodicFlush();
    if (key == kAnonymousOutbox) {
      auto sent = flushAnonymousDirect();
      co_await sent;
    } else if (auto owner = trialAnalyticsOwner(); owner && key == "trial_offer_events_" + *owner) {
      auto sent = flushDirect(*owner);
      co_await sent;
    }
  });
}

Task<void> noteFailure(Task<void> t, const char* what) {
  try {
    co_await t;
  } catch (const std::exception& e) {
    kLog.debug("{} failed: {}", what, e.what());
  }
}


constexpr auto kLapsedGrace = std::chrono::minutes(20);

Task<std::optional<std::string>> deviceIdOrNone() {
  try {
    auto id = TrialOfferAnalytics::deviceId();
    co_return co_await id;
  } catch (...) {
    co_return std::nullopt;
  }
}

// One event at a time while the journal is off; the list stays in preferences until consumed.
Task<void> flushDirect(std::string owner) {
  auto& s = st();
  installSignOutWatch();
  if (trialAnalyticsOwner() != owner) co_return;
  Prefs* prefs = co_await Prefs::instance();
  const std::string key = "trial_offer_events_" + owner;
  auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
  if (prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{}).size() > 0) {
    for (const auto& event : takenPending(*prefs)) list.push_back(serialize(event));
    spawn(prefs->remove(kPendingKey), "telemetry pending");
    spawn(prefs->setStringList(key, list), "telemetry outbox");
  }
  if (!list.empty() && MyAPI::accessTokenLapsed()) {
    const MonoTime now = scheduler().now();
    if (!s.lapsedSince) s.lapsedSince = now;
    if (now - *s.lapsedSince < kLapsedGrace) {
      armPeriodicFlush();
      co_return;
    }
  } else {
    s.lapsedSince.reset();
  }
  auto device = deviceIdOrNone();
  const std::optional<std::string> id = co_await device;
  while (!list.empty()) {
    if (trialAnalyticsOwner() != owner) co_return;
    auto event = Json::parse(list.front(), nullptr, false);
    if (event.is_object()) {
      auto sent = TelemetryDelivery::sendTrialOfferEvent(owner, event, id);
      const bool ok = co_await sent;
      if (statePtr().get() != &s) co_return;
      if (!ok) {
        armPeriodicFlush();
        co_return;
      }
    }
    list.erase(list.begin());
    auto stored = prefs->setStringList(key, list);
    co_await stored;
  }
  if (!s.pendingFirstOpen && prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{}).empty()) {
    cancelPeriodicFlush();
  }
}

Task<void> flushAnonymousDirect() {
  if (!TelemetrySwitches::anonymous.on()) co_return;
  const std::shared_ptr<State> self = statePtr();
  Prefs* prefs = co_await Prefs::instance();
  auto list = prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{});
  if (list.empty()) co_return;
  auto device = deviceIdOrNone();
  const std::optional<std::string> id = co_await device;
  if (!id) {
    armPeriodicFlush();
    co_return;
  }
  while (!list.empty()) {
    auto event = Json::parse(list.front(), nullptr, false);
    if (event.is_object()) {
      auto sent = TelemetryDelivery::sendAnonymousEvent(*id, event);
      const bool ok = co_await sent;
      if (statePtr() != self) co_return;
      if (!ok) {
        armPeriodicFlush();
        co_return;
      }
    }
    list.erase(list.begin());
    auto stored = prefs->setStringList(kAnonymousOutbox, list);
    co_await stored;
  }
}

Task<void> flushWithoutJournal(std::optional<std::string> owner) {
  auto first = prepareFirstOpen(false);
  co_await first;
  if (owner) {
    auto direct = flushDirect(*owner);
    co_await direct;
  }
  auto anonymous = flushAnonymousDirect();
  co_await anonymous;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

bool isValidUuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !g_ascii_isxdigit(t[i])) return false;
  }
  return true;
}

TelemetryProps TrialOfferAnalytics::_event(const std::string& name, const TelemetryProps& props) {
  Json copy = Json::object();
  if (props.is_object()) {
    for (auto it = props.begin(); it != props.end(); ++it) {
      if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
      copy[it.key()] = it.value();
    }
  }
  if (name == "app_error") {
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(copy));
    Json ordered = Json::object();
    for (auto it = copy.begin(); it != copy.end(); ++it) {
      if (normalised.contains(it.key())) ordered[it.key()] = normalised[it.key()];
    }
    for (auto it = normalised.begin(); it != normalised.end(); ++it) {
      if (!ordered.contains(it.key())) ordered[it.key()] = it.value();
    }
    copy = std::move(ordered);
  }
  Json event;
  event["event_id"] = uuidV4();
  event["name"] = name;
  event["ts"] = nowMs();
  event["props"] = std::move(copy);
  return event;
}

Task<void> TrialOfferAnalytics::_queueWriter(std::function<Task<void>()> step, bool propagateError) {
  auto& s = st();
  Task<void> run = runAfter(s.writeTail, std::move(step));
  Task<void> tail = swallow(run);
  const uint64_t seq = ++s.tailSeq;
  s.writeTail = tail;
  std::weak_ptr<State> weak = statePtr();
  tail.onDone([weak, seq] {
    auto locked = weak.lock();
    if (locked && locked->tailSeq == seq) locked->writeTail.reset();
  });
  return propagateError ? run : tail;
}

Task<void> TrialOfferAnalytics::_enqueue(std::optional<std::string> owner, TelemetryProps event) {
  event["props"] = withContext(event["props"]);
  if (TelemetrySwitches::journal.on() && owner) {
    { auto pending_ = appendJournal(accountQueue(*owner), std::move(event)); co_await pending_; }
  } else if (owner) {
    { auto pending_ = appendToOutbox("trial_offer_events_" + *owner, std::move(event)); co_await pending_; }
  } else if (!MyAPI::auth()) {
    co_return;  // signed out: account events are dropped
  } else {
    { auto pending_ = _enqueuePending(std::move(event), MyAPI::accountRevision().value(), st().process); co_await pending_; }
  }
}

Task<void> TrialOfferAnalytics::_sendAnonymous(TelemetryProps event) {
  if (!TelemetrySwitches::anonymous.on()) co_return;
  if (TelemetrySwitches::journal.on()) {
    { auto pending_ = appendJournal(kAnonymousQueue, std::move(event)); co_await pending_; }
  } else {
    { auto pending_ = appendToOutbox(kAnonymousOutbox, std::move(event)); co_await pending_; }
  }
}

Task<void> TrialOfferAnalytics::_enqueuePending(TelemetryProps event, int64_t revision, std::string process) {
  installSignOutWatch();
  const std::string mark = tokenMark(MyAPI::_accessToken());
  auto queued = _queueWriter([event = std::move(event), revision, process = std::move(process), mark] {
    return enqueuePendingStep(event, revision, process, mark);
  });
  co_await queued;
}

Task<void> TrialOfferAnalytics::recordEvent(std::string name, TelemetryProps props) {
  { auto pending_ = _enqueue(trialAnalyticsOwner(), _event(name, props)); co_await pending_; }
}

Task<void> TrialOfferAnalytics::recordAnywhere(std::string name, TelemetryProps props) {
  Json event = _event(name, props);
  if (!MyAPI::auth()) {
    { auto pending_ = _sendAnonymous(std::move(event)); co_await pending_; }
  } else {
    { auto pending_ = _enqueue(trialAnalyticsOwner(), std::move(event)); co_await pending_; }
  }
}

Task<void> TrialOfferAnalytics::recordEventForOwner(std::string owner, std::string name, TelemetryProps props) {
  { auto pending_ = _enqueue(std::move(owner), _event(name, props)); co_await pending_; }
}

DiagnosticRecorder TrialOfferAnalytics::captureDiagnosticRecorder() {
  const bool signedIn = MyAPI::auth();
  const auto owner = trialAnalyticsOwner();
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string process = st().process;
  return [signedIn, owner, revision, process](const std::string& name, const TelemetryProps& props) {
    Json event = _event(name, props);
    if (!signedIn) {
      spawn(_sendAnonymous(std::move(event)), "telemetry record");
    } else if (owner) {
      spawn(_enqueue(owner, std::move(event)), "telemetry record");
    } else {
      spawn(_enqueuePending(std::move(event), revision, process), "telemetry record");
    }
  };
}

std::string TrialOfferAnalytics::diagnosticRecorderScope() {
  const auto owner = trialAnalyticsOwner();
  return std::string(MyAPI::auth() ? "true" : "false") + "|" + owner.value_or("null") + "|" +
         std::to_string(MyAPI::accountRevision().value()) + "|" + st().process;
}

void TrialOfferAnalytics::screenView(const std::string& screen) {
  ClientDiagnostics::setScreen(screen);
  Json props;
  props["screen"] = screen;
  spawn(noteFailure(recordAnywhere("screen_view", props), "screen_view"), "telemetry record");
}

void TrialOfferAnalytics::authFailed(const std::string& name, TelemetryProps extra, const std::string& method,
                                     const std::optional<std::string>& reason) {
  std::string r = reason.value_or("");
  if (r.empty()) r = "unknown";
  // The first 80 characters, not bytes.
  size_t chars = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if ((static_cast<unsigned char>(r[i]) & 0xC0) != 0x80 && chars++ == 80) {
      r.resize(i);
      break;
    }
  }
  Json props = extra.is_object() ? extra : Json::object();
  props["method"] = method;
  props["reason"] = r;
  spawn(noteFailure(recordAnywhere(name, props), "auth failure"), "telemetry record");
}

Task<void> TrialOfferAnalytics::recordPurchase(std::string name, std::string productId, PurchaseArgs args) {
  Json props;
  props["placement"] = "checkout";
  props["product_id"] = productId;
  const auto& shared = st().sharedProduct;
  props["vpn_tier"] = shared && shared(productId) ? "shared" : "personal";
  if (args.detail && !args.detail->empty()) props["detail"] = *args.detail;
  if (args.reason) props["reason"] = *args.reason;
  if (args.ok) props["ok"] = *args.ok;
  if (args.elapsedMs) props["elapsed_ms"] = *args.elapsedMs;
  Json event;
  event["event_id"] = uuidV4();
  event["name"] = name;
  event["ts"] = nowMs();
  event["props"] = props;
  { auto pending_ = _enqueue(trialAnalyticsOwner(), std::move(event)); co_await pending_; }
}

Task<void> TrialOfferAnalytics::record(std::string name, TrialOfferFacts offer, std::string placement,
                                       std::optional<std::string> reason) {
  Json props;
  props["placement"] = placement;
  props["offer_version"] = "trial_welcome_v1";
  props["product_id"] = offer.productId;
  props["trial_days"] = offer.trialDays;
  props["term_months"] = offer.termMonths;
  props["billing"] = "gateway";
  if (offer.cryptoOnly) props["route"] = "crypto_one_time";
  if (reason) props["reason"] = *reason;
  Json event;
  event["event_id"] = uuidV4();
  event["name"] = name;
  event["ts"] = nowMs();
  event["props"] = props;
  { auto pending_ = _enqueue(trialAnalyticsOwner(), std::move(event)); co_await pending_; }
}

void TrialOfferAnalytics::setSharedProductTest(std::function<bool(const std::string&)> test) {
  st().sharedProduct = std::move(test);
}

Task<void> TrialOfferAnalytics::_deliverJournal() {
  auto& s = st();
  if (s.delivery) return *s.delivery;
  Task<void> pass = drainJournal();
  if (pass.done()) return pass;
  s.delivery = pass;
  std::weak_ptr<State> weak = statePtr();
  pass.onDone([weak] {
    if (auto locked = weak.lock()) locked->delivery.reset();
  });
  return pass;
}

Task<void> TrialOfferAnalytics::flush() {
  if (TelemetrySwitches::journal.on()) {
    { auto pending_ = _queueWriter([] { return prepareFirstOpen(false); }); co_await pending_; }
    { auto pending_ = _deliverJournal(); co_await pending_; }
  } else {
    const auto owner = trialAnalyticsOwner();
    { auto pending_ = _queueWriter([owner] { return flushWithoutJournal(owner); }); co_await pending_; }
  }
}

Task<void> TrialOfferAnalytics::flushNow(Duration timeout) {
  auto& s = st();
  s.deliveryTimer.cancel();
  s.deliveryTimer = {};
  if (!TelemetrySwitches::journal.on()) co_return;
  spawn(_queueWriter([] { return flushCapSummaries(); }), "telemetry summaries");
  { auto pending_ = withTimeout(swallow(flushNowInner()), timeout); co_await pending_; }
}

Task<std::string> TrialOfferAnalytics::deviceId() {
  auto& s = st();
  if (s.deviceIdFuture) return *s.deviceIdFuture;
  Task<std::string> t = loadDeviceId();
  s.deviceIdFuture = t;
  std::weak_ptr<State> weak = statePtr();
  t.onDone([weak, t] {
    auto locked = weak.lock();
    if (!locked) return;
    try {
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
  if (!cold && s.lastAppOpen && now - *s.lastAppOpen < kWarmAppOpenGap) co_return;
  s.lastAppOpen = now;
  std::vector<Task<void>> work;
  if (cold) {
    work.push_back(_queueWriter([] { return prepareFirstOpen(true); }));
  }
  Json props;
  props["cold"] = cold;
  work.push_back(noteFailure(recordAnywhere("app_open", props), "app_open"));
  { auto pending_ = whenAll(std::move(work)); co_await pending_; }
  if (cold) {
    auto flushed = noteFailure(flush(), "flush");
    co_await flushed;
  }
}

Task<void> TrialOfferAnalytics::appendNativeNoticeFactDurably(std::string eventId, std::string owner,
                                                              std::string state, int64_t ts) {
  static const std::set<std::string, std::less<>> kStates = {
      "permission_denied",    "permission_unknown",    "os_submitted",           "os_submission_failed",
      "explanation_requested", "explanation_opened",   "explanation_open_failed"};
  const bool ownerOk = !owner.empty() && owner.size() <= 19 && owner[0] != '0' &&
                       std::all_of(owner.begin(), owner.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ownerOk || !isValidUuid(eventId) || ts <= 0 || !kStates.count(state)) {
    throw std::invalid_argument("Invalid native notice fact");
  }
  const bool failed = endsWith(state, "_failed");
  const bool appError = state == "os_submission_failed" || state == "explanation_open_failed";
  const std::string name = appError ? "app_error" : "ui_action";
  nlohmann::json raw = {{"action", "blocked_os_notification"}, {"source", "blocked_rule"}, {"state", state}};
  Json props;
  props["action"] = "blocked_os_notification";
  props["source"] = "blocked_rule";
  props["state"] = state;
  if (failed) props["reason"] = state;
  if (appError) {
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(props));
    for (auto it = normalised.begin(); it != normalised.end(); ++it) props[it.key()] = it.value();
  }
  Json event;
  event["event_id"] = eventId;
  event["ts"] = ts;
  event["name"] = name;
  event["props"] = props;
  auto written = _queueWriter(
      [owner, event]() -> Task<void> {
        if (TelemetrySwitches::journal.on()) {
          openJournal().append(accountQueue(owner), serialize(event));
          scheduleMicrotask([] { spawn(_deliverJournal(), "telemetry delivery"); });
          co_return;
        }
        Prefs* prefs = co_await Prefs::instance();
        const std::string key = "trial_offer_events_" + owner;
        auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
        list.push_back(serialize(event));
        auto stored = prefs->setStringList(key, list);
        if (!co_await stored) {
          { auto pending_ = prefs->reload(); co_await pending_; }
          throw StateError("Native fact not saved");
        }
        armPeriodicFlush();
      },
      true);
  co_await written;
}

void TrialOfferAnalytics::setAppVersion(std::string version) { st().appVersion = std::move(version); }

JournalAdmission& TrialOfferAnalytics::journalAdmission() { return st().admission; }
const std::string& TrialOfferAnalytics::processMark() { return st().process; }
bool TrialOfferAnalytics::deliveryTimerActive() { return st().deliveryTimer.active(); }
bool TrialOfferAnalytics::periodicTimerActive() { return st().periodicTimer.active(); }
bool TrialOfferAnalytics::_deliveryInFlight() { return st().delivery.has_value(); }

void TrialOfferAnalytics::resetForTest(std::string supportDir) {
  // Work of an earlier test may still resume into the old state: keep it alive.
  static std::vector<std::shared_ptr<State>> retired;
  auto& old = st();
  old.deliveryTimer.cancel();
  old.periodicTimer.cancel();
  old.signOutWatch.reset();
  retired.push_back(statePtr());
  statePtr() = std::make_shared<State>();
  st().supportDir = std::move(supportDir);
}

}  // namespace quelvo
