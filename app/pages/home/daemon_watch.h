#pragma once
// Home while the daemon does not answer: a tunnel that ended with the daemon shows off at once
// (a daemon that is gone cannot stop anything, so there is no disconnecting), home names the
// reason for as long as the daemon is missing (again after a reload cleared it) and asks it again
// on a slow beat, and when it answers again the reason goes and the auto-resume is nudged to bring
// the tunnel back.
#include <chrono>
#include <cstdint>
#include <optional>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "pages/home/home_context.h"

namespace quelvo {

// The socket's path is watched too; this beat only covers a daemon that leaves its socket behind.
inline constexpr auto kDaemonRecheckEvery = std::chrono::seconds(5);

class HomeDaemonWatch {
 public:
  explicit HomeDaemonWatch(HomeContext& context) : ctx_(context) {}

  void start();
  void stop();

 private:
  void onPresence();
  void tunnelEndedWithDaemon();
  void showReason(const std::string& key);
  void dropReason();

  HomeContext& ctx_;
  Subscription presence_;
  TimerHandle recheck_;
  std::optional<int64_t> shownSerial_;  // the home error serial of the reason this watch showed
};

}  // namespace quelvo
