#pragma once
// The trial's tunnel as the privileged daemon runs it: start, state, deadline and stop through
// the daemon control socket, a once-a-second state poll while anybody listens, and the events
// the rest of the trial follows (connected changes and stops the daemon made by itself).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;
class DaemonReply;

// The daemon refused or could not be reached. `code` is "unsupported", "other", the client's own
// codes ("permission_denied", "daemon_timeout", "daemon_transport") or the daemon's.
class NopayNativeException : public std::runtime_error {
 public:
  NopayNativeException(std::string code, std::optional<std::string> message = std::nullopt,
                       std::optional<NopayJson> details = std::nullopt);
  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<NopayJson>& details() const { return details_; }
  // An operating-system error number: from the details' "os_code" (or the details themselves),
  // else the message when it is a whole number.
  std::optional<int32_t> osCode() const;
  // "NopayNativeException(unsupported)".
  std::string toString() const { return what(); }

 private:
  std::string code_;
  std::optional<std::string> message_;
  std::optional<NopayJson> details_;
};

struct NopayTunnelState {
  bool active = false;
  bool connected = false;  // only while active
  std::optional<std::string> stoppedBy;
  std::optional<int64_t> stoppedAtMs;
  bool operator==(const NopayTunnelState&) const = default;
};

struct NopayTunnelStateChanged {
  bool connected = false;
  bool operator==(const NopayTunnelStateChanged&) const = default;
};
struct NopayTunnelSelfStopped {
  int64_t leftSec = 0;
  std::string by;
  bool operator==(const NopayTunnelSelfStopped&) const = default;
};
// Shown while an operating-system permission prompt is up; never sent by the daemon path.
struct NopayTunnelPermission {
  bool shown = false;
  bool operator==(const NopayTunnelPermission&) const = default;
};
using NopayTunnelEvent =
    std::variant<NopayTunnelStateChanged, NopayTunnelSelfStopped, NopayTunnelPermission>;

// A broadcast of tunnel events with hooks for its first listener and its last one leaving.
class NopayTunnelEvents {
 public:
  using Listener = std::function<void(const NopayTunnelEvent&)>;
  NopayTunnelEvents(std::function<void()> onFirst, std::function<void()> onLastGone);
  ~NopayTunnelEvents();
  NopayTunnelEvents(const NopayTunnelEvents&) = delete;
  NopayTunnelEvents& operator=(const NopayTunnelEvents&) = delete;

  [[nodiscard]] Subscription listen(Listener listener);
  // Dropped without listeners.
  void emit(const NopayTunnelEvent& event);
  bool hasListeners() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

class NopayNative {
 public:
  virtual ~NopayNative() = default;
  virtual Task<void> startTrial(std::optional<int64_t> deadlineMs, std::string envelopeJson,
                                NopayMode mode) = 0;
  virtual Task<void> stopTrial() = 0;
  virtual Task<NopayTunnelState> trialState() = 0;
  virtual Task<void> setTrialDeadline(int64_t deadlineMs) = 0;
  // A system-extension issue to show before starting; none on this desktop.
  virtual Task<std::optional<std::string>> preflightTrial();
  virtual Task<void> pauseTrial() { return stopTrial(); }
  virtual Task<void> authorizeTrialDeadline(int64_t deadlineMs) {
    return setTrialDeadline(deadlineMs);
  }
  // Whether the system has a VPN transport up; no answer on this desktop.
  virtual Task<std::optional<bool>> hasVpnTransport();
  virtual NopayTunnelEvents& events() = 0;
};

// Polls every interval while anybody listens; polls never overlap.
class NopayStatePoller {
 public:
  using Poll = std::function<Task<std::optional<NopayTunnelState>>()>;
  NopayStatePoller(Poll poll, Duration interval);
  ~NopayStatePoller();
  NopayStatePoller(const NopayStatePoller&) = delete;
  NopayStatePoller& operator=(const NopayStatePoller&) = delete;

  NopayTunnelEvents& stream() { return out_; }
  void emit(const NopayTunnelEvent& event) { out_.emit(event); }
  Task<void> poll();

 private:
  void start();
  void stop();

  Poll pollFn_;
  Duration interval_;
  NopayTunnelEvents out_;
  ScopedTimer timer_;
  std::optional<bool> lastConnected_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The daemon call of the trial: the reply's data map, or NopayNativeException.
using NopayDaemonCall = std::function<Task<NopayJson>(
    std::string method, std::optional<NopayOrderedJson> params, std::optional<Duration> timeout)>;

// "daemon_unavailable", "unknown_method" and "version_mismatch" give "unsupported"; none or empty
// "other"; the rest pass.
std::string nopayDaemonCode(const std::optional<std::string>& code);
// The data map of an ok reply, else the exception.
NopayJson nopayDaemonData(const DaemonReply& reply);
// Over MyVPN::callDaemon.
NopayDaemonCall nopayDaemonCall();

class DaemonNopayNative : public NopayNative {
 public:
  // The clock must outlive this object.
  explicit DaemonNopayNative(const NopayClock& clock, NopayDaemonCall call = {});
  ~DaemonNopayNative() override;

  Task<void> startTrial(std::optional<int64_t> deadlineMs, std::string envelopeJson,
                        NopayMode mode) override;
  Task<void> stopTrial() override;
  Task<NopayTunnelState> trialState() override;
  Task<void> setTrialDeadline(int64_t deadlineMs) override;
  NopayTunnelEvents& events() override { return poller_->stream(); }

  static NopayTunnelState stateOf(const NopayJson& reply);
  const NopayDaemonCall& daemonCall() const { return call_; }

 private:
  struct Shared;
  int64_t serverNowMs() const;

  const NopayClock& clock_;
  NopayDaemonCall call_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<NopayStatePoller> poller_;
};

}  // namespace quelvo
