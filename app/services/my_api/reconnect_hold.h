#pragma once
// ReconnectHold: the process-wide gate that keeps the application's requests back while the VPN
// engine tears a tunnel down and builds it again. Two kinds of hold: the app gate, opened by the
// engine around a switch or reconnect (at most 150 s), and the native hold a platform's tunnel
// extension would arm (never armed on this desktop: arm() answers none). The hold's owner runs
// its work through bypass() with its token and passes; connection checks run through
// bypassCheck() (token 0) and pass while the check window is open. Tokens travel with
// asynchronous work in the task-local context.
//
// Deadlines are on the monotonic clock (scheduler().now()), so a wall-clock jump cannot stretch
// a hold.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class RequestExtras;

inline constexpr auto kAppGateLifetime = std::chrono::seconds(150);
inline constexpr auto kNativeHoldLease = std::chrono::seconds(75);
inline constexpr auto kNativeHoldCap = std::chrono::seconds(150);
inline constexpr auto kNativeArmAnswerLimit = std::chrono::seconds(8);
inline constexpr std::string_view kOwnRequestBlockedMessage =
    "reconnect hold: the app is inside the hold";

// What a native hold would let through.
struct NativeHoldPlan {
  bool allowDns = false;
  std::optional<std::string> engine;
  bool excludeSelf = false;
  std::vector<std::string> excludedApps;
  std::vector<std::string> nodes;
};

class ReconnectHold {
 public:
  // ---- admission ----
  static bool mustWait(const std::string& uri);
  static bool isDeferrable(const std::string& uri);
  static bool _isLoopback(std::string host);
  // The later deadline of the live holds.
  static std::optional<MonoTime> _latestDeadline();
  // The running code carries the live native hold's token.
  static bool inOwnerZone();
  // Completes when a request to `uri` may go (never later than the latest live deadline).
  static Task<void> gate(std::string uri);
  // Completes when no hold is live.
  static Task<void> whenReleased();
  static bool wasHeld(const RequestExtras& extra);
  // "PROXY host:port" for the connection check's HTTPS requests while the check window is open.
  static std::optional<std::string> proxyFor(const std::string& uri);
  static bool ownRequestBlocked(const std::string& uri);
  static bool anyGateLive();
  // Whether ordinary API traffic would wait now.
  static bool holdingAppTraffic();

  // ---- app gate ----
  static int64_t openAppGate();
  static void closeAppGate(int64_t token);
  static void releaseAll();
  static int64_t gateGeneration();

  // ---- native hold (inert here) ----
  static Task<std::optional<int64_t>> arm(NativeHoldPlan plan);
  static Task<bool> rearm(int64_t token, NativeHoldPlan plan);
  static void release(int64_t token);
  static void orphan(int64_t token);
  // Trimmed, without empty ones and repeats, in their first order.
  static std::vector<std::string> nodeAddresses(
      const std::vector<std::optional<std::string>>& addresses);

  // ---- checks ----
  static void setCheckWindow(bool open);
  // The local bypass proxy of the running check ("host:port"), or none.
  static void setCheckProxy(std::optional<std::string> address);

  // ---- task tokens ----
  // The hold token of the running code: the owner's token, 0 for a connection check, or none.
  static std::optional<int64_t> zoneToken();
  // Runs `action` (which answers a Task) as work that carries `token`; plainly without one.
  template <class Action>
  static auto bypass(Action&& action, std::optional<int64_t> token) {
    if (!token) return action();
    auto scope = zoneKey().bind(*token);
    return action();
  }
  // Runs `action` as a connection check (token 0), unless the running code carries a token.
  template <class Action>
  static auto bypassCheck(Action&& action) {
    if (zoneToken()) return action();
    auto scope = zoneKey().bind(0);
    return action();
  }

  // Fills MyAPI's hold seams (gate, inOwnerZone, whenReleased).
  static void installHooks();

  // Tests: a fresh state; a native hold armed by hand, as a platform would.
  static void resetForTest();
  static int64_t _armNativeForTest(bool includesApp = false);
  // What a native arm request asks the platform (no handler here: false).
  using NativeArm = std::function<Task<bool>(int64_t token, const NativeHoldPlan& plan)>;
  static void setNativeArmForTest(NativeArm arm);

  struct State;

 private:
  static const TaskLocal<int64_t>& zoneKey();
};

}  // namespace quelvo
