#pragma once
// Flow B: the start begins at once and the quiz stands in for the picking page while the picker
// probes; signing in and checking out during a running trial happen inside a server-side pause;
// the last-minute warning waits for a signed-in user or a granted bonus; the end shows the B/C
// ended page. Everything else is flow A's.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/flow_b/nopay_quiz_session.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/screens/nopay_flow.h"

namespace quelvo {

class NopayFlowB : public NopayFlowA {
 public:
  NopayFlowB(NopayEngine& engine, const NopayHomeCallbacks& callbacks);
  NopayFlow kind() const override { return NopayFlow::b; }

  Task<void> startTapped(NopayFlowContext ctx, NpTarget target = NpTarget::start) override;
  Task<NopayStartResult> startEngine(std::string attemptId, bool otherVpnAccepted) override;
  Task<bool> beforePicking(NopayFlowContext ctx, Task<NopayStartResult> start) override;
  // Flow B shows no picking page.
  void reopenPicking(NopayFlowContext) override {}
  Task<void> onConnected(NopayFlowContext ctx, NopayStartResult result) override;
  Task<void> warning(NopayFlowContext ctx, int leftSec) override;
  Task<void> showEnd(NopayFlowContext ctx, NopayEndInfo end) override;
  // The B/C ended page.
  Task<std::optional<NopayEndAnswer>> _endPage(NavigatorState& nav, NopayEndInfo end) override;
  // Flow B's end offers no bonus sign-in.
  Task<void> _endBonus(NopayFlowContext) override { return readyTask(); }
  // Flow A's, inside a pause of a running trial. The home hooks' bonus sign-in of a guest comes
  // through `signIn` too, so it is paused the same way.
  Task<void> signIn(NopayFlowContext ctx) override;
  Task<void> keep(NopayFlowContext ctx, bool preferTrial = false,
                  NpRegisterReason reason = NpRegisterReason::keep) override;

  // Runs the action inside one pause of a running trial: the outermost action pauses and
  // resumes (also when it throws), nested ones only count.
  Task<void> _paused(NopayHeartbeatCause cause, std::function<Task<void>()> action);
  // Flow B's copy of the sign-in sheet, with the countdown.
  std::shared_ptr<const NopaySigninCopy> _b9();
  NopayBcEvents& _log();

  std::shared_ptr<NopayQuizSession> quizSession;
  // Flow B's own guards; flow A's flags of the same names stay untouched.
  bool _starting = false;
  bool _endOpen = false;
  int _pauseDepth = 0;

 private:
  std::optional<NopayBcEvents> log_;
};

}  // namespace quelvo
