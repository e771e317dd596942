#pragma once
// Flow C: flow A with a two-stage ladder over it. A guest starts at once and gets the test drive
// as soon as the tunnel is up; when stage 1 runs out and the bonus is still open the gate offers
// stage 2 for a sign-in; after a sign-in the trial resumes as stage 2 on the same route.
#include <functional>
#include <memory>
#include <optional>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/screens/nopay_flow.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/route.h"

namespace quelvo {

enum class LoginAutoStart;

class NopayFlowC : public NopayFlowA {
 public:
  NopayFlowC(NopayEngine& engine, const NopayHomeCallbacks& callbacks);
  NopayFlow kind() const override { return NopayFlow::c; }

  Task<void> ctaTapped(NopayFlowContext ctx) override;
  Task<void> startTapped(NopayFlowContext ctx, NpTarget target = NpTarget::start) override;
  Task<void> onConnected(NopayFlowContext ctx, NopayStartResult result) override;
  Task<void> warning(NopayFlowContext ctx, int leftSec) override;
  Task<void> changeCountry(NopayFlowContext ctx) override;
  Task<void> showEnd(NopayFlowContext ctx, NopayEndInfo end) override;

  // Sign-in (a provider's at once, else the sign-up or sign-in form), then stage 2 once signed in.
  Task<void> signInForStage2(NopayFlowContext ctx,
                             std::optional<LoginAutoStart> provider = std::nullopt,
                             bool signUp = true);
  // Shows the test-drive page unless it is already up; ends when it is popped.
  Task<void> openDrive(NopayFlowContext ctx);

  NopayBcEvents& _log();

  // Flow C's own guards; flow A's flags of the same names stay flow A's.
  bool _starting = false;
  bool _endOpen = false;
  std::weak_ptr<Route> _driveRoute;

 private:
  Task<void> _gate(NopayFlowContext ctx);
  Task<void> _stage2(NopayFlowContext ctx);
  // The ended page's bonus resumes as stage 2.
  Task<void> _endBonus(NopayFlowContext ctx) override;

  std::optional<NopayBcEvents> log_;
};

}  // namespace quelvo
