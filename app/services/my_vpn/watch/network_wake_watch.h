#pragma once
// Publishes network changes and wake-ups: every 15 s it reads the network fingerprint, and a tick
// that comes far later than its 15 s (a gap over 60 s on the wall clock, which runs on while the
// machine sleeps) means the machine slept. Every event notifies, even one like the last.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"

namespace quelvo {

constexpr auto kNetworkWakeTick = std::chrono::seconds(15);
constexpr auto kNetworkWakeSleepAllowance = std::chrono::seconds(45);

enum class NetworkWakeReason { networkChanged, woke };

struct NetworkWakeEvent {
  NetworkWakeReason reason = NetworkWakeReason::networkChanged;
  // The estimated sleep of a wake-up.
  std::optional<Duration> asleep;

  // "wake" or "network_change".
  std::string name() const;
};

// The latest event; listeners read value() when notified.
class NetworkWakeEvents : public ChangeNotifier {
 public:
  const std::optional<NetworkWakeEvent>& value() const { return value_; }
  void publish(NetworkWakeEvent event) {
    value_ = std::move(event);
    notifyListeners();
  }

 private:
  std::optional<NetworkWakeEvent> value_;
};

class NetworkWakeWatch {
 public:
  // Starts the 15 s tick once; later calls do nothing.
  static void start();
  static const NetworkWakeEvents& events();
  // The fingerprint last read, none before the first read.
  static const std::optional<std::string>& lastFingerprint();

  // Tests: a fresh, stopped watch (listeners of the old one hear nothing more).
  static void resetForTest();

  struct State;
};

}  // namespace quelvo
