#pragma once
// The trial's own telemetry: each event is stamped with the trial's correlation (trial, flow,
// arm, attempt and sequence), its properties are cleaned, and the queue is kept in the
// preferences and delivered to "/events" in batches with back-off and the server's hold.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/models/trial_status.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;

inline constexpr const char* kNopayEventOutboxKey = "nopay_event_outbox";

// Where trial events go; the trial feed implements it and forwards here.
class NopayEventSink {
 public:
  virtual ~NopayEventSink() = default;
  virtual void log(std::string name, NopayJson props) = 0;
};

// Selects the base delay of delivery only.
enum class NopayEventMode { idle, picking, active };

struct NopayEventItem {
  NopayJson event;  // "event_id", "name", "ts", "props"
  int64_t tries = 0;
  int64_t tsMs() const;
};

// The correlation events are stamped with and the outbox keeps: the attempt and its sequence,
// the trial, and the trial's group.
struct NopayEventTags {
  std::optional<std::string> attemptId;
  std::optional<int64_t> attemptAtMs;
  int64_t seq = 0;
  std::optional<int64_t> trialId;
  std::optional<NopayFlow> flow;
  std::optional<std::string> arm;

  // No attempt, so no sequence and no trial yet; the group stays.
  void clearAttempt() {
    attemptId.reset();
    attemptAtMs.reset();
    seq = 0;
    trialId.reset();
  }
  // The trial's group; what is not given stays as it was.
  void setGroup(std::optional<std::string> newArm, std::optional<NopayFlow> newFlow) {
    if (newFlow) flow = newFlow;
    if (newArm) arm = std::move(newArm);
  }
};

// What a stored outbox gives back: the fresh events in stored order and a recent attempt.
struct NopayOutboxRecord {
  std::vector<NopayEventItem> items;
  NopayEventTags tags;
};

class NopayEvents : public NopayEventSink {
 public:
  using Post = std::function<Task<NopayEventsResult>(std::string deviceId, NopayJson events)>;
  using DeviceId = std::function<Task<std::string>()>;

  static constexpr size_t kMaxQueued = 500;
  static constexpr size_t kBatch = 50;
  static constexpr int64_t kStoredLifeMs = 604800000;   // 7 days
  static constexpr int64_t kAttemptLifeMs = 129600000;  // 36 h
  static constexpr int64_t kLateS = 60;

  // The clock must outlive this object. The device id defaults to the telemetry's.
  NopayEvents(const NopayClock& clock, Post post, DeviceId deviceId = {});
  ~NopayEvents() override;
  NopayEvents(const NopayEvents&) = delete;
  NopayEvents& operator=(const NopayEvents&) = delete;

  // Stamps, cleans, queues, persists and schedules; never throws, never waits.
  void log(std::string name, NopayJson props) override;
  // Texts scrubbed of secrets and cut (2,000 "error_detail", 3,000 "journal", 4,000 "stack",
  // else 120 UTF-16 units, never inside a character); lists of 8; nesting below depth 3 dropped.
  static NopayJson sanitizeProps(const NopayJson& map);

  // Reads the stored outbox once; later calls share that read.
  Task<void> load();
  // Delivers now, or has the running delivery run once more.
  Task<void> flush();
  // Cancels the timer and lifts the server's hold first.
  Task<void> flushNow();
  // Completes when the writes asked for so far are done.
  Task<void> persisted();

  void beginAttempt(std::string attemptId);
  void setGroup(std::optional<std::string> arm, std::optional<NopayFlow> flow);
  void setTrial(int64_t trialId, std::optional<NopayFlow> flow, std::optional<std::string> arm);
  void endAttempt();

  NopayEventMode mode = NopayEventMode::idle;

  const std::vector<NopayEventItem>& items() const { return queue_; }
  const std::optional<std::string>& attemptId() const { return tags_.attemptId; }
  int consecutiveFailures() const { return failures_; }
  // 30 s while idle, 5 s while picking or running.
  Duration baseDelay() const;
  // The base delay, or 5 s doubling per consecutive failure up to 120 s.
  Duration retryDelay() const;
  // The wire form: a copy whose props say "delivered_late" and "delay_s" when late or retried.
  static NopayJson wireForm(const NopayEventItem& item, int64_t nowMs);
  // The outbox record as stored.
  std::string snapshot() const;
  // A stored outbox read at `nowMs`: events older than 7 days and an attempt older than 36 h
  // left out; text that is not an outbox gives nothing, an error among the items no items.
  static NopayOutboxRecord parseOutbox(std::string_view text, int64_t nowMs);

 private:
  int64_t nowMs() const;
  void dropStaleAttempt();
  void trim();
  void persist();
  void schedule(std::optional<Duration> delay = std::nullopt);
  Task<void> deliver();
  Task<void> drain();
  void recordFailure(size_t batch, const std::optional<NopayError>& error);
  Task<void> readOutbox();

  const NopayClock& clock_;
  Post post_;
  DeviceId deviceId_;
  std::vector<NopayEventItem> queue_;
  ScopedTimer timer_;
  bool flushing_ = false;
  bool again_ = false;
  int failures_ = 0;
  std::optional<std::chrono::microseconds> notBefore_;
  SerialChain writes_;
  bool writeQueued_ = false;  // a write that has not built its snapshot yet
  std::optional<Task<void>> loading_;
  std::optional<Task<void>> inFlight_;
  NopayEventTags tags_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The live trial attempt, for the app's own events (tunnel, sign-in, checkout diagnostics).
class NopayCorrelation {
 public:
  static void set(std::optional<std::string> attemptId, std::optional<int64_t> trialId, bool live);
  static void clear();
  // {"nopay_attempt_id", "nopay_trial_id" (when known), "nopay_mode": "nopay"} while an attempt
  // is live, else empty.
  static NopayJson props();
  // `props` for the events that carry the correlation, else empty.
  static NopayJson propsFor(std::string_view eventName);
};

}  // namespace quelvo
