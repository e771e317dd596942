#pragma once
// Flow B's pause while the user signs in or pays: "pause_start", a beat every 30 s while the
// app is in the foreground, "pause_end". The server lets a pause lapse without beats.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "widgets/lifecycle.h"

namespace quelvo {

inline constexpr auto kNopayBeatInterval = std::chrono::seconds(30);

// Payment and sign-in happen in the browser, so a window shown without focus still counts.
bool nopayBeatsIn(LifecycleState state);

class NopayBPauser {
 public:
  using Send = std::function<Task<TrialStatus>(NopayHeartbeatPhase, NopayHeartbeatCause)>;

  NopayBPauser(Send send, std::function<void(const TrialStatus&)> onStatus,
               std::function<bool()> isForeground, std::function<void(std::string)> onError);
  ~NopayBPauser();
  NopayBPauser(const NopayBPauser&) = delete;
  NopayBPauser& operator=(const NopayBPauser&) = delete;

  // True when a pause is in force afterwards; a refused "pause_start" leaves none.
  Task<bool> start(NopayHeartbeatCause cause);
  // Sends "pause_end" only for a pause in force.
  Task<void> end();
  // Stops the beats and forgets the pause without telling the server.
  void stopBeats() { _stopBeats(); }

  std::optional<NopayHeartbeatCause> cause;
  bool beating = false;
  bool timerArmed() const { return timer_ != nullptr; }

  Task<void> _beat();
  void _stopBeats();

 private:
  void report(std::exception_ptr error);

  Send send_;
  std::function<void(const TrialStatus&)> onStatus_;
  std::function<bool()> isForeground_;
  std::function<void(std::string)> onError_;
  RealNopayScheduler scheduler_;
  NopayCancelPtr timer_;
  LifetimeGuard guard_;
};

}  // namespace quelvo
