#pragma once
// The one object every trial screen talks to, its inert stand-in and the process-wide holder.
// Operations never throw to the caller: failures come back as results and as sink events.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/pick_plan.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/precheck/other_vpn_detector.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

enum class NopayStartResultKind {
  connected,
  pickFailed,
  permissionDenied,
  sysextApproval,
  sysextLocation,
  cancelled,
  otherVpn,
  refused,
  unreachable,
  busy
};
enum class NopayKeepResult { ok, failed, hasService, otherAccount };

std::string toString(NopayStartResultKind kind);
std::string toString(NopayKeepResult result);

struct NopayStartResult {
  NopayStartResultKind kind = NopayStartResultKind::busy;
  std::optional<NopayError> error;             // for `refused`
  std::optional<OtherVpnDetection> otherVpns;  // for `otherVpn`
  bool pair = false;                           // only ever true for `connected`
};

// The carry-over session of flows B and C; held by pointer, built by them.
struct NopayCarryoverSession;
struct NopayCarryoverSnapshot {
  std::optional<Carryover> carryover;
  std::shared_ptr<const NopayCarryoverSession> session;
};

class NopayEngine : public ChangeNotifier {
 public:
  ~NopayEngine() override = default;

  virtual NopayEventSink& sink() = 0;
  virtual NopayUiEvents& ui() = 0;
  virtual const NopayHomeView& view() const = 0;

  // None when a start may go ahead, else the refusing result.
  virtual Task<std::optional<NopayStartResult>> ensureOffer();
  virtual Task<NopayKeepResult> keepSignedIn();
  virtual Task<std::optional<Carryover>> carryover();
  virtual Task<NopayCarryoverSnapshot> carryoverSnapshot();
  virtual Task<std::optional<NopayTestCart>> testCart();

  virtual Task<NopayStartResult> start(std::string attemptId, bool otherVpnAccepted) = 0;
  virtual Task<bool> turnOn() = 0;
  virtual Task<void> turnOff() = 0;
  virtual Task<bool> switchTo(NopayLocationOption option) = 0;
  virtual Task<std::vector<NopayLocationOption>> locationOptions() = 0;
  virtual Task<void> endSeen() = 0;
  virtual Task<bool> setPairEntry(bool on) = 0;
  virtual Task<bool> setIpv6(bool on) = 0;
  virtual Task<bool> setLocalDirect(bool on) = 0;
  virtual Task<bool> offerAvailable() = 0;
  virtual std::optional<NopayEndInfo> spentEnd() const = 0;
  virtual Task<void> refresh(bool signedIn) = 0;
  virtual void ownVpns(int64_t count) = 0;
  virtual Task<void> ownVpnFound() = 0;
  virtual Task<void> noticeTapped(std::string kind) = 0;
  virtual Task<void> forgetTestCart() = 0;
  virtual Task<void> paid() = 0;
  virtual Task<void> handOverTunnel() = 0;
  virtual void dropAttempt(std::string attemptId) = 0;
};

// Stands in until the trial is built: drops every event and never acts.
class NopayEngineOff : public NopayEngine {
 public:
  NopayEngineOff() : ui_(sink_) {}

  NopayEventSink& sink() override { return sink_; }
  NopayUiEvents& ui() override { return ui_; }
  const NopayHomeView& view() const override { return nopayHiddenView(); }

  Task<NopayStartResult> start(std::string attemptId, bool otherVpnAccepted) override;
  Task<bool> turnOn() override { return readyTask(false); }
  Task<void> turnOff() override { return readyTask(); }
  Task<bool> switchTo(NopayLocationOption) override { return readyTask(false); }
  Task<std::vector<NopayLocationOption>> locationOptions() override;
  Task<void> endSeen() override { return readyTask(); }
  Task<bool> setPairEntry(bool) override { return readyTask(false); }
  Task<bool> setIpv6(bool) override { return readyTask(false); }
  Task<bool> setLocalDirect(bool) override { return readyTask(false); }
  Task<bool> offerAvailable() override { return readyTask(false); }
  std::optional<NopayEndInfo> spentEnd() const override { return std::nullopt; }
  Task<void> refresh(bool) override { return readyTask(); }
  void ownVpns(int64_t) override {}
  Task<void> ownVpnFound() override { return readyTask(); }
  Task<void> noticeTapped(std::string) override { return readyTask(); }
  Task<void> forgetTestCart() override { return readyTask(); }
  Task<void> paid() override { return readyTask(); }
  Task<void> handOverTunnel() override { return readyTask(); }
  void dropAttempt(std::string) override {}

 private:
  NopayNullSink sink_;
  NopayUiEvents ui_;
};

// The process-wide holder: always has an engine; listeners of `changed` re-bind on a new one.
class Nopay {
 public:
  static NopayEngine& engine();
  // A different engine is stored and raises `changed`; the held one changes nothing.
  static void setEngine(std::shared_ptr<NopayEngine> engine);
  static const ValueNotifier<int64_t>& changed();
  // Back to a fresh inert engine; the old one stays reachable for objects that still borrow it.
  static void resetForTest();
};

}  // namespace quelvo
