#pragma once
// The per-service memory that decides whether home offers the automatic fixer: connect results,
// stuck connects, disconnects and traffic verdicts, kept in memory for the process and keyed by
// service id alone (every "free:" id shares "free:saved").
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "models/record_json.h"
#include "services/my_vpn/connect_result.h"

namespace quelvo {

inline constexpr auto kAutofixStampGap = std::chrono::seconds(20);
inline constexpr auto kAutofixStampKeep = std::chrono::seconds(600);
inline constexpr auto kAutofixFreshFor = std::chrono::seconds(240);
inline constexpr auto kAutofixOfflineFor = std::chrono::seconds(90);
inline constexpr size_t kAutofixDetailChars = 300;

enum class AutofixTriggerReason { connectFailed, tunnelDead, server };
// "AutofixTriggerReason.connectFailed".
std::string logName(AutofixTriggerReason reason);

// What last happened with one protocol on one service.
struct AutofixProtocolOutcome {
  std::string protocol;
  bool connected = false;
  std::optional<bool> traffic;
  std::string reason;
  std::string detail;
  WallTime at;

  RecordJson toJson() const;
};

class AutofixTrigger {
 public:
  std::vector<WallTime> failureStamps;  // oldest first
  std::map<std::string, AutofixProtocolOutcome> outcomes;
  bool dead = false;
  std::optional<WallTime> aliveAt;
  std::optional<WallTime> connectedAt;
  std::optional<WallTime> deadAt;
  std::optional<WallTime> disconnectedAt;
  std::optional<WallTime> dismissedAt;
  std::optional<WallTime> freshUntil;

  // ---- the record's getters ----
  std::optional<AutofixTriggerReason> localReason();
  bool deadInSession() const;
  // Newest first.
  std::vector<AutofixProtocolOutcome> protocols() const;
  // The recorded one, else the newest outcome's.
  std::optional<std::string> lastProtocol() const;
  // On `instance()`: the record's lastProtocol, none when there is no record (none is made).
  std::optional<std::string> lastProtocolFor(const std::string& serviceId) const;

  // ---- recording (ids empty: nothing) ----
  static AutofixTrigger& of(const std::string& serviceId);
  static void recordConnect(const std::string& protocol, const ConnectResult& result,
                            const std::string& serviceId);
  static void recordStuck(const std::string& protocol, const std::string& serviceId);
  static void recordGaveUp(const std::string& protocol, const std::string& serviceId);
  static void recordTraffic(bool alive, const std::string& protocol, const std::string& serviceId);
  static void recordDisconnected(const std::optional<std::string>& serviceId);
  static void resolved(const std::string& serviceId);
  static void dismiss(const std::string& serviceId);
  static void markFresh(const std::string& serviceId);
  static void markOffline();
  static std::optional<AutofixTriggerReason> reasonFor(const ActiveService& service);

  static AutofixTrigger& instance();
  static ValueNotifier<int64_t>& revision();
  static std::string keyOf(const std::string& serviceId);
  // A failure text that says the local DNS hand-over failed, which says nothing of the service.
  static bool isLocalDnsHandOverError(const std::string& message);

  // Puts the trigger into the engine's and home's seams.
  static void install();
  static void resetForTest();

 private:
  static AutofixTrigger* find(const std::string& serviceId);
  // The one way a recording changes a service's record: an empty id changes nothing, any
  // change raises the revision.
  static void change(const std::string& serviceId,
                     const std::function<void(AutofixTrigger&)>& edit);
  static bool offline();
  bool fresh() const;
  // The service works again: its failures, the dead flag and when it died are forgotten.
  void clearDeath();
  // It works again, as of now.
  void markAlive();
  // The protocol's newest outcome and the last one tried; an empty protocol notes nothing.
  void noteOutcome(const std::string& protocol, bool connected, std::optional<bool> traffic,
                   std::string reason);
  void addStamp();
  void prune();

  std::optional<std::string> lastProtocol_;
};

}  // namespace quelvo
