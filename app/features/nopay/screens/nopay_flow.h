#pragma once
// The trial's flow objects: the home hooks hold one for the session's flow kind and hand it every
// tap and trial event that needs a page, sheet or dialog. Flow A is also the base of flows B and C,
// which replace some operations and take the rest unchanged. Decisions read the engine's view
// afresh; every wait re-checks that the home page still lives.
#include <memory>
#include <optional>
#include <string>

#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/flow_bc/nopay_flow_context.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "foundation/task.h"
#include "widgets/route.h"

namespace quelvo {

// The home page's callbacks (pages/home/home_hooks.h); copied whole when a flow is made.
struct NopayHomeCallbacks;

// What an ended page answered, and whether its flow told the server of the end already.
struct NopayEndAnswer {
  std::optional<NpEndAction> action;
  bool seenSent = false;
};

class NopayFlowA : public std::enable_shared_from_this<NopayFlowA> {
 public:
  NopayFlowA(NopayEngine& engine, const NopayHomeCallbacks& callbacks);
  virtual ~NopayFlowA();
  NopayFlowA(const NopayFlowA&) = delete;
  NopayFlowA& operator=(const NopayFlowA&) = delete;

  virtual NopayFlow kind() const { return NopayFlow::a; }

  Task<void> ringTapped(NopayFlowContext ctx);
  void rowTapped(NopayFlowContext ctx);
  Task<void> gearTapped(NopayFlowContext ctx);
  virtual Task<void> ctaTapped(NopayFlowContext ctx);
  virtual Task<void> startTapped(NopayFlowContext ctx, NpTarget target = NpTarget::start);
  virtual Task<void> changeCountry(NopayFlowContext ctx);
  // Come with the time warnings and the end.
  virtual Task<void> warning(NopayFlowContext ctx, int leftSec);
  virtual Task<void> showEnd(NopayFlowContext ctx, NopayEndInfo end);
  virtual Task<void> signIn(NopayFlowContext ctx);
  virtual Task<void> keep(NopayFlowContext ctx, bool preferTrial = false,
                          NpRegisterReason reason = NpRegisterReason::keep);
  Task<void> promptKeepAfterBonus(NopayFlowContext ctx);

  virtual Task<void> onConnected(NopayFlowContext ctx, NopayStartResult result);
  virtual Task<bool> beforePicking(NopayFlowContext ctx, Task<NopayStartResult> start);
  virtual Task<NopayStartResult> startEngine(std::string attemptId, bool otherVpnAccepted);
  virtual void reopenPicking(NopayFlowContext ctx);

  Task<void> _run(NopayFlowContext ctx, std::string attemptId, bool otherVpnAccepted = false);
  Task<void> _show(NopayFlowContext ctx, std::string attemptId, NopayStartResult result,
                   bool otherVpnAccepted = false);
  Task<void> _turnOn(NopayFlowContext ctx);
  // A failed start tried again: the failure cleared, then the start tapped as a retry.
  Task<void> _retry(NopayFlowContext ctx);
  // The start every flow shares, one at a time under `starting` (the flow's own guard): a new
  // attempt, the tap, the offer check where the flow has one, the disclosure, and the run.
  Task<void> _start(NopayFlowContext ctx, NpTarget target, bool& starting, bool checkOffer);
  // One ended page at a time under `endOpen` (the flow's own guard), on the home's navigator:
  // the flow's page (`_endPage`), then what it answered. No page shown: nothing follows.
  Task<void> _showEnd(NopayFlowContext ctx, NopayEndInfo end, bool& endOpen);
  virtual Task<std::optional<NopayEndAnswer>> _endPage(NavigatorState& nav, NopayEndInfo end);
  // What an ended page answered: the server hears the end was seen (unless the flow told it
  // already), then the way on the user chose. No action only reports the end seen.
  Task<void> _endAnswered(NopayFlowContext ctx, std::optional<NpEndAction> action, bool seenSent);
  // The ended page's bonus: flow A signs in.
  virtual Task<void> _endBonus(NopayFlowContext ctx);

  // A fresh lower-case UUID v4, registered with the trial's events while the live controller is
  // idle; "" with the inert engine.
  std::string _newAttempt();
  // Drops an attempt that ended before its start (live engine only).
  void _dropAttempt(const std::string& attemptId);

  NopayEngine& engine;
  const NopayHomeCallbacks& callbacks() const { return *callbacks_; }
  NopayKeepFlow keepFlow;

  bool _starting = false;
  std::weak_ptr<Route> _pickingRoute;
  bool _sheetOpen = false;
  bool _bonusWarned = false;
  bool _bonusPromptDone = false;
  bool _endOpen = false;

 private:
  std::unique_ptr<const NopayHomeCallbacks> callbacks_;
};

std::shared_ptr<NopayFlowA> nopayFlowFor(NopayFlow kind, NopayEngine& engine,
                                         const NopayHomeCallbacks& callbacks);

}  // namespace quelvo

// Flows B and C have their own headers; whoever holds a flow may ask for it.
#include "features/nopay/screens/nopay_flow_b.h"
#include "features/nopay/screens/nopay_flow_c.h"
#include "utils/app_routes.h"
