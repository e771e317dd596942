#pragma once
// The home screen's silent resume of a tunnel the app (not the customer) let fall: attempts on
// growing, randomly spread waits, a quick restart after a network change or wake-up, and damping
// of a tunnel that comes up and falls again within 300 s.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

// What one resume attempt found.
enum class ResumeOutcome {
  done,            // nothing left to resume: no attempt until the tunnel comes up or a nudge
  busy,            // another operation owns the tunnel, or it is between states
  retry,           // the tunnel is still down (also a thrown attempt)
  waitForNetwork,  // no network address
  waitForDaemon,   // the daemon does not answer: its return nudges the resume
};

inline constexpr std::array<int, 6> kResumeFailureLadderSeconds{5, 15, 30, 60, 120, 180};
inline constexpr std::array<int, 5> kResumeShortLadderSeconds{5, 10, 20, 40, 60};
inline constexpr auto kResumeFixedWait = std::chrono::seconds(180);
inline constexpr auto kResumeNudgeWait = std::chrono::seconds(3);
// A drop sooner than this after a parked resume counts as one more failure.
inline constexpr auto kResumeFlapWindow = std::chrono::seconds(300);
inline constexpr double kResumeSpread = 0.25;

class VpnAutoResume {
 public:
  using Attempt = std::function<Task<ResumeOutcome>()>;
  // Uniform in [0, 1).
  using RandomSource = std::function<double()>;

  explicit VpnAutoResume(Attempt attempt, RandomSource random = {});
  ~VpnAutoResume();
  VpnAutoResume(const VpnAutoResume&) = delete;
  VpnAutoResume& operator=(const VpnAutoResume&) = delete;

  void request();
  void connected();
  void nudge();
  void reset();
  void stop();
  void dispose();

  // For tests and diagnostics.
  int failures() const;
  bool parked() const;
  bool running() const;
  bool timerPending() const;
  // The spread wait last scheduled.
  std::optional<Duration> lastWait() const;

  // The wait `nominal` spread by r in [0, 1): ×(1 + (2r − 1)·0.25), halves away from zero.
  static Duration spread(Duration nominal, double r);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quelvo
