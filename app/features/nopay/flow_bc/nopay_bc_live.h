#pragma once
// The model flows B and C share on top of the live engine: their part of the home view, flow
// C's one speed measurement per trial, flow B's pause with heartbeats, the five custom checks of
// a trial, the second stage after sign-in, the start beside the quiz and the quiz's countries.
// Everything lives in memory for the life of the engine.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/flow_b/nopay_b_pauser.h"
#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/flow_b/nopay_quiz_session.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/models/nopay_messages.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/single_flight.h"
#include "foundation/task.h"

namespace quelvo {

class NopayLiveEngine;

inline constexpr int kNopayCustomChecks = 5;
inline constexpr int64_t kNopayStage2ConnectBase = 200;
inline constexpr auto kNopayStage2TunnelLimit = std::chrono::seconds(12);
inline constexpr auto kNopayStage2CheckLimit = std::chrono::seconds(3);
inline constexpr auto kNopaySpeedDelay = std::chrono::seconds(1);
inline constexpr int64_t kNopayBcMinutesFallback = 5;

struct NopayBcView {
  NopayFlow flow = NopayFlow::b;
  bool pairAvailable = false;
  std::optional<NopayQuizAnswers> answers;
  bool paused = false;
  std::optional<NopayHeartbeatCause> pauseCause;
  std::optional<NopayTime> pauseUntil;
  bool pairPicking = false;
  int step = 0;
  std::optional<int64_t> stageSeconds;
  int64_t minutes = kNopayBcMinutesFallback;
  int64_t stage2Minutes = 25;
  std::optional<int64_t> speedMbps;
  std::map<NopayCheckCategory, int64_t> checkMs;
  bool stage2Open = false;
};

class NopayBcLive {
 public:
  explicit NopayBcLive(NopayLiveEngine& engine);
  ~NopayBcLive();
  NopayBcLive(const NopayBcLive&) = delete;
  NopayBcLive& operator=(const NopayBcLive&) = delete;

  // Never waits; reading the pauser builds it.
  NopayBcView view(NopayFlow flow, std::optional<int64_t> minutes);

  // Pauses only a running flow-B trial; `resume` always ends the pauser.
  Task<void> pause(NopayHeartbeatCause cause);
  Task<void> resume();
  std::optional<NopayFlow> _flow() const;
  bool _pausable() const;

  // Shares one run between concurrent callers; true when the trial runs again.
  Task<bool> resumeStage2();
  int customChecksLeft() const;
  Task<NopayCheckResult> checkSite(std::string text);
  Task<NopayStartResult> startWithQuiz(std::shared_ptr<NopayQuizSession> session,
                                       std::string attemptId, bool otherVpnAccepted);
  // Any failure gives an empty list.
  Task<std::vector<NopayQuizCountry>> countries(std::string language);
  // Leaves the controller and stops the beats without telling the server (process end).
  void dispose();

  NopayBPauser& pauser();

  NopayLiveEngine& engine;
  std::optional<NopayQuizAnswers> answers;
  std::optional<int64_t> speedTrialId;
  std::optional<int64_t> speedMbps;
  std::optional<int64_t> customCheckTrialId;
  int customChecksUsed = 0;
  int64_t stage2ConnectNo = kNopayStage2ConnectBase;

  static NopayQuizStarted _started(const NopayStart& start, const std::string& network);
  static NopayQuizMeasure _measure(const NopayPickMeasurement& measurement,
                                   const std::optional<NopayStart>& start);

 private:
  void _onController();
  Task<void> _measureSpeed(int64_t trialId);
  Task<bool> _resumeStage2();
  Task<bool> _stage2Connect();
  Task<std::optional<NopayPickPlan>> _planFor(std::shared_ptr<NopayQuizSession> session,
                                              std::string network,
                                              NopayPickMeasurement measurement);
  void _stage2Error(std::string code);

  std::unique_ptr<NopayBPauser> pauser_;
  SingleFlightOp<bool> stage2Run_;
  Subscription controllerListening_;
  bool disposed_ = false;
  LifetimeGuard guard_;
};

}  // namespace quelvo
