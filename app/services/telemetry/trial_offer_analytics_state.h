#pragma once
// The one state of TrialOfferAnalytics and the steps its files share; nothing outside
// app/services/telemetry includes it.
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/notifier.h"
#include "foundation/uuid.h"
#include "services/telemetry/diagnostic_event_journal.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

class Prefs;

namespace telemetry_detail {

inline constexpr Logger kTelemetryLog("telemetry");
using Json = nlohmann::ordered_json;

inline constexpr const char* kAnonymousOutbox = "analytics_anonymous_outbox";
inline constexpr const char* kPendingKey = "trial_offer_events_pending";
inline constexpr const char* kDeviceIdKey = "analytics_device_id";
inline constexpr const char* kFirstOpenKey = "analytics_first_open";
inline constexpr const char* kAnonymousQueue = "anonymous";

// Grouped by the file that owns the fields.
struct State {
  std::string process = uuidV4();
  std::string supportDir;  // empty: the application support directory
  // the write chain
  std::optional<Task<void>> writeTail;
  uint64_t tailSeq = 0;
  // journal writes
  std::optional<DiagnosticEventJournal> journal;
  JournalAdmission admission;
  std::map<std::string, int64_t> pendingEstimate;
  std::map<std::string, int64_t> pendingReadAt;
  std::deque<std::pair<std::string, Json>> storageRetry;
  int64_t storageFailures = 0;
  // timers and delivery
  TimerHandle deliveryTimer;
  TimerHandle periodicTimer;
  std::optional<Task<void>> delivery;
  std::optional<MonoTime> lapsedSince;  // journal off: since when the access token has lapsed
  // queues
  Subscription signOutWatch;
  bool signOutWatchInstalled = false;
  // installation
  std::optional<Task<std::string>> deviceIdFuture;
  std::optional<Json> pendingFirstOpen;
  std::optional<MonoTime> lastAppOpen;
  std::string appVersion;
  // named recorders
  std::function<bool(const std::string&)> sharedProduct;
  std::function<Json(const std::string&)> authCorrelation;
};

// Replaced whole by resetForTest; work still running holds the one it started with.
std::shared_ptr<State>& statePtr();
State& st();

std::string serialize(const Json& j);
std::string accountQueue(const std::string& owner);
// The diagnostics context overlaid by the event's own properties.
Json withContext(const Json& props);
// One event as it is queued: a fresh id, the name, the time and its properties.
Json eventEnvelope(const std::string& name, Json props);
Task<void> swallow(Task<void> run);
Task<void> noteFailure(Task<void> t, const char* what);

// ---- timers (trial_offer_analytics_timers.cpp) ----
void armPeriodicFlush(Duration delay = kPeriodicFlushDelay);
void cancelPeriodicFlush();
void scheduleDelivery();

// ---- journal writes (trial_offer_analytics_journal.cpp) ----
DiagnosticEventJournal& openJournal();
void appendSummary(const DiagnosticEventJournal& journal, const std::string& queue,
                   const Json& map);
void writeCapSummaries(const DiagnosticEventJournal& journal, const std::string& queue, int64_t now,
                       bool force = false);
void drainStorageRetry(const DiagnosticEventJournal& journal);
void reportStorageFailures(const DiagnosticEventJournal& journal, const std::string& queue);
Task<void> appendJournal(std::string queue, Json event);
Task<void> trimIfOverHardMax(const DiagnosticEventJournal& journal, std::string queue);
Task<void> flushCapSummaries();

// ---- queues and pending events (trial_offer_analytics_queues.cpp) ----
void installSignOutWatch();
std::vector<Json> takenPending(const Prefs& prefs);
Task<void> enqueuePendingStep(Json event, int64_t revision, std::string process);
Task<void> appendToOutbox(std::string key, Json event);

// ---- delivery (trial_offer_analytics_delivery.cpp, trial_offer_analytics_direct.cpp) ----
Task<void> flushNowInner();
Task<void> flushDirect(std::string owner);
Task<void> flushAnonymousDirect();
Task<void> flushWithoutJournal(std::optional<std::string> owner);
Task<std::optional<std::string>> deviceIdOrNone();

// ---- installation (trial_offer_analytics_installation.cpp) ----
Task<void> prepareFirstOpen(bool create);
Task<std::string> loadDeviceId();
Task<void> checkedPreferenceWrite(Prefs& prefs, Task<bool> write);

}  // namespace telemetry_detail
}  // namespace quelvo
