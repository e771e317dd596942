#pragma once
// The records of one trial pick: what the controller hands the picker, what the picker reports
// on the way and what it answers, and the narrow sides of the picker's collaborators (the trial
// API's connect, confirm and switch, the banner probes, the tunnel starter and the checks).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/checks/ssh_banner_probe.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/nopay_messages.h"
#include "features/nopay/models/pick_plan.h"
#include "features/nopay/native/nopay_keys.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

// A span of the pick's clock in whole milliseconds, as the pick's events carry it.
inline int64_t nopayWholeMs(std::chrono::microseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class NopayObservedApi;
class NopayChecks;

struct NopayPickProgress {
  std::optional<std::string> label;  // the candidate about to be tried; none at boundaries
};

struct NopayPickInput {
  NopayStart start;
  NopayTestKey testKey;
  // The monotonic reading taken with the start answer: every budget counts from here. (The
  // server-anchored clock re-anchors on each answer, so it cannot carry a budget.)
  std::chrono::microseconds startedAt{0};
  std::string network = "unknown";
  std::optional<NopayFlow> flow;
  // Completes with the plan, or with nothing to cancel the pick.
  std::function<Task<std::optional<NopayPickPlan>>(NopayPickMeasurement)> onMeasured;
  std::function<void(const NopayPickProgress&)> onProgress;
};

enum class NopayPickDecision { none, single, pair };
std::string_view nopayPickDecisionName(NopayPickDecision decision);

enum class NopayPickFailureKind {
  noCandidates,
  allFailed,
  budget,
  cancelled,
  permissionDenied,
  sysextApproval,
  sysextLocation,
  error,
};
std::string_view nopayPickFailureKindName(NopayPickFailureKind kind);

struct NopayPickFailure {
  NopayPickFailureKind kind = NopayPickFailureKind::error;
  std::optional<NopayError> error;
  // "NopayPickFailure(budget NopayError(budget 409))".
  std::string toString() const;
};

struct NopayAttemptRecord {
  std::string label;
  std::optional<std::string> err;  // none for a confirmed try
  bool operator==(const NopayAttemptRecord&) const = default;
};

struct NopayPickResult {
  NopayPickDecision decision = NopayPickDecision::none;
  std::optional<NopayConfirm> confirm;
  std::optional<NopayConnect> connect;
  std::optional<NopayMode> mode;
  std::optional<NopayPickFailure> failure;
  std::optional<std::string> pairReason;
  bool prepared = false;
  bool preparedUsed = false;
  int64_t singlesOk = 0;
  int64_t entriesOk = 0;
  Duration elapsed{0};
  std::vector<NopayAttemptRecord> attempts;
  std::optional<NopayCheckRun> checks;
  std::optional<int64_t> tunnelMs;

  // The result of a start refused before any pick ran.
  static NopayPickResult refused(NopayPickFailure failure);
};

// The trial API as the picker uses it.
class NopayPickApi {
 public:
  virtual ~NopayPickApi() = default;
  virtual Task<NopayConnect> connect(NopayConnectRequest request, Duration timeout) = 0;
  virtual Task<NopayConfirm> confirm(NopayConfirmRequest request) = 0;
  virtual Task<NopaySwitchResult> switchRoute(NopaySwitchRequest request, Duration timeout) = 0;
};

class NopayPickProber {
 public:
  using OnResult = std::function<void(const ProbeResult&)>;
  virtual ~NopayPickProber() = default;
  virtual Task<std::vector<ProbeResult>> probeAll(std::vector<ProbeTarget> targets,
                                                  NopayProbeSpec spec, OnResult onResult) = 0;
};

class NopayPickChecks {
 public:
  virtual ~NopayPickChecks() = default;
  virtual Task<NopayCheckRun> run(NopayCheckRunKind kind, Duration timeout) = 0;
};

// The real collaborators behind those sides; each borrows an object that must outlive it.
class ObservedNopayPickApi : public NopayPickApi {
 public:
  explicit ObservedNopayPickApi(NopayObservedApi& api) : api_(api) {}
  Task<NopayConnect> connect(NopayConnectRequest request, Duration timeout) override;
  Task<NopayConfirm> confirm(NopayConfirmRequest request) override;
  Task<NopaySwitchResult> switchRoute(NopaySwitchRequest request, Duration timeout) override;

 private:
  NopayObservedApi& api_;
};

class BannerNopayPickProber : public NopayPickProber {
 public:
  explicit BannerNopayPickProber(const SshBannerProbeRunner& runner) : runner_(runner) {}
  Task<std::vector<ProbeResult>> probeAll(std::vector<ProbeTarget> targets, NopayProbeSpec spec,
                                          OnResult onResult) override;

 private:
  const SshBannerProbeRunner& runner_;
};

class TrialNopayPickChecks : public NopayPickChecks {
 public:
  explicit TrialNopayPickChecks(NopayChecks& checks) : checks_(checks) {}
  Task<NopayCheckRun> run(NopayCheckRunKind kind, Duration timeout) override;

 private:
  NopayChecks& checks_;
};

}  // namespace quelvo
