/*
 * Holds the app's content back behind a splash until the start routine ends. A timer runs
 * alongside and swaps the splash for a recovery screen when the routine takes too long. The
 * routine runs once per gate, and either its end or the user's choice to continue opens the gate
 * for good.
 */
#include "widgets/startup_gate.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "services/startup/startup_state.h"
#include "services/startup/startup_steps.h"
#include "widgets/inherited.h"
#include "widgets/splash_screen.h"
#include "widgets/startup_recovery_screen.h"

namespace quelvo {
namespace {

class StartupGateState;

class StartupGate : public StatefulOf<StartupGate, StartupGateState> {
 public:
  explicit StartupGate(StartupGateOptions options) : o(std::move(options)) {}
  StartupGateOptions o;
};

constexpr Logger kLog("STARTUP");

class StartupGateState : public quelvo::State<StartupGate> {
 public:
  void initState() override {
    startedAt_ = scheduler().now();
    kLog.info("gate shows the splash");
    _arm();
    // The run starts after the insertion, so a start routine that ends at once never sets state
    // while the gate is being built.
    scheduleMicrotask([this, alive = this->alive()] {
      // The gate may have been removed before the microtask runs.
      if (alive) spawn(_run(), "startup gate");
    });
  }

  void dispose() override { stuckTimer_.cancel(); }

  Widget build(BuildContext& context) override {
    if (done_) {
      SplashScreen::release();  // never shown again: its 2 MB of pixels go with its last frame
      return widget().o.child;
    }
    Widget screen =
        recoveryShown_
            ? StartupRecovery({.onContinue = [this] { _continue(); },
                               .onRetry = [this] { _retry(); },
                               .onSupport = [this] { spawn(_support(), "startup support"); }})
            : Splash();
    // Both screens are placed under a provided locale.
    return Provide(localeOf(context), screen);
  }

 private:
  // Cancels the previous timer first, so at most one is pending.
  void _arm() {
    stuckTimer_.cancel();
    stuckTimer_ = scheduler().after(widget().o.stuckLimit, [this] {
      if (!mounted() || done_) return;
      // Never reset, so a routine that ends after a retry still reports "recovered".
      stuck_ = true;
      _report("stuck");
      setState([this] { recoveryShown_ = true; });
    });
  }

  Task<void> _run() {
    // Taken before the wait, because the state may be gone when the routine ends and no member may
    // be touched then.
    auto alive = this->alive();
    try {
      auto start = widget().o.startRoutine ? widget().o.startRoutine() : Task<void>(readyTask());
      co_await start;
    } catch (...) {
      // Cancellation passes on; any other failure is logged and then opens the gate like a normal
      // end.
      rethrowIfCancelled();
      kLog.warn("gate failed: {}", currentErrorText());
    }
    if (!alive) co_return;
    stuckTimer_.cancel();
    if (stuck_ && !done_) _report("recovered");
    // Already true when the user chose to continue; the late end then changes nothing.
    if (!done_) {
      kLog.info("start steps done after {} ms", waitedMs());
      setState([this] { done_ = true; });
    }
  }

  // Shows the splash again and grants another full limit. The routine is not started again, as the
  // first run is still pending.
  void _retry() {
    _report("retry");
    setState([this] { recoveryShown_ = false; });
    _arm();
  }

  void _continue() {
    _report("continue");
    stuckTimer_.cancel();
    setState([this] { done_ = true; });
  }

  Task<void> _support() {
    _report("support");
    // Starts as true so that a thrown error is logged once and not also as a timeout.
    bool finished = true;
    try {
      auto open = widget().o.supportOpener ? widget().o.supportOpener() : Task<void>(readyTask());
      auto timed = withTimeout(open, kStartupSupportLimit);
      finished = co_await timed;
    } catch (...) {
      rethrowIfCancelled();
      kLog.warn("support link failed: {}", currentErrorText());
    }
    if (!finished)
      kLog.warn("support link failed: TimeoutException after {} s", kStartupSupportLimit.count());
  }

  // Reporter errors stop here, so they cannot keep the caller from changing the screen.
  void _report(const std::string& kind) {
    try {
      if (widget().o.reporter)
        widget().o.reporter(
            kind, {{"step", startupStepName()}, {"waited_ms", std::to_string(waitedMs())}});
    } catch (...) {
      kLog.warn("report {} failed: {}", kind, currentErrorText());
    }
  }

  // Counts from initState, and a retry does not restart it: a second "stuck" report covers both
  // waits.
  int64_t waitedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - startedAt_)
        .count();
  }

  bool done_ = false;
  bool recoveryShown_ = false;
  bool stuck_ = false;
  ScopedTimer stuckTimer_;
  MonoTime startedAt_{};
};
}  // namespace

Widget MakeStartupGate(StartupGateOptions options) { return make<StartupGate>(std::move(options)); }

}  // namespace quelvo
