/*
 * Turns a periodic tick into change and wake events. Each tick measures the wall-clock gap since
 * the one before, then spawns a fingerprint read whose result is compared with the last one; both
 * paths publish through the same NetworkWakeEvents. All of it shares one State in a process-wide
 * slot, created on first use.
 */
#include "services/my_vpn/watch/network_wake_watch.h"

#include <exception>

#include "foundation/log.h"
#include "foundation/task.h"
#include "services/my_vpn/watch/kestrix_network_fingerprint.h"

namespace quelvo {

namespace {

constexpr Logger kNetworkWakeWatchLog("NetworkWakeWatch");

}  // namespace

struct NetworkWakeWatch::State {
  NetworkWakeEvents events;
  ScopedTimer timer;
  std::optional<WallTime> lastTickAt;
  std::optional<std::string> lastFingerprint;
  bool reading = false;
};

namespace {

std::shared_ptr<NetworkWakeWatch::State>& networkWakeWatchSlot() {
  static auto state = std::make_shared<NetworkWakeWatch::State>();
  return state;
}

Task<void> readFingerprint(std::shared_ptr<NetworkWakeWatch::State> s, bool eventsAllowed) {
  // A read still under way makes this one return at once, so two reads never compare against the
  // same previous text.
  if (s->reading) co_return;
  s->reading = true;
  std::optional<std::string> read;
  try {
    Task<std::optional<std::string>> reading = KestrixNetworkFingerprint::read();
    read = co_await reading;
  } catch (const std::exception& e) {
    kNetworkWakeWatchLog.debug("fingerprint not read: {}", e.what());
  }
  s->reading = false;
  // A failed read keeps the last text, so the next good one is compared with what was known before
  // the failure.
  if (!read) co_return;
  const std::optional<std::string> previous = std::move(s->lastFingerprint);
  s->lastFingerprint = *read;
  // Losing every network is no change to act on; the network that comes back is one.
  if (eventsAllowed && previous && *previous != *read && !read->empty()) {
    s->events.publish(NetworkWakeEvent{NetworkWakeReason::networkChanged, std::nullopt});
  }
}

void tick(const std::shared_ptr<NetworkWakeWatch::State>& s) {
  const WallTime now = scheduler().wallNow();
  const std::optional<WallTime> previous = s->lastTickAt;
  s->lastTickAt = now;
  bool woke = false;
  if (previous) {
    const auto gap = std::chrono::duration_cast<Duration>(now - *previous);
    // A gap of 100 s is over 15 + 45 and publishes a sleep of 85 s; a gap of exactly 60 s is still
    // an ordinary late tick.
    if (gap > kNetworkWakeTick + kNetworkWakeSleepAllowance) {
      woke = true;
      s->events.publish(NetworkWakeEvent{NetworkWakeReason::woke, gap - kNetworkWakeTick});
    }
  }
  // A wake-up stands for whatever changed while asleep: the new fingerprint is only recorded.
  spawn(readFingerprint(s, !woke), "network fingerprint");
}

}  // namespace

std::string NetworkWakeEvent::name() const {
  return reason == NetworkWakeReason::woke ? "wake" : "network_change";
}

void NetworkWakeWatch::start() {
  const auto s = networkWakeWatchSlot();
  if (s->timer.active()) return;
  s->lastTickAt = scheduler().wallNow();
  spawn(readFingerprint(s, false), "network fingerprint");
  // The timer sits inside State, so a strong pointer in its callback could keep State alive after
  // resetForTest() replaces it.
  std::weak_ptr<State> weak = s;
  s->timer = scheduler().periodic(kNetworkWakeTick, [weak] {
    if (auto state = weak.lock()) tick(state);
  });
}

const NetworkWakeEvents& NetworkWakeWatch::events() { return networkWakeWatchSlot()->events; }

const std::optional<std::string>& NetworkWakeWatch::lastFingerprint() {
  return networkWakeWatchSlot()->lastFingerprint;
}

void NetworkWakeWatch::resetForTest() { networkWakeWatchSlot() = std::make_shared<State>(); }

}  // namespace quelvo
