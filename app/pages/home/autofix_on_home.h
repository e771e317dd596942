#pragma once
// The home page's side of the automatic fixer: opening its page for the selected service, the
// controller's eleven callbacks into home (the network check with its stop, the forced stop, the
// return of the VPN, the live check, the purchase), the location label and the check window. The
// fixer never touches the tunnel itself; every tunnel step is one of these callbacks.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "pages/home/autofix_owner.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/home_engine.h"

namespace quelvo {

class HomeContext;

// The check window: the tunnel off for the check while the rest of the device is held.
struct AutofixOffWindow {
  HomeAutofixOwnerPtr owner;
  HomeCheckHoldPtr hold;
  TimerHandle timer;
  bool reconnecting = false;
  bool closed = false;
  bool bypassStarted = false;
  std::optional<Task<void>> closing;
};
using AutofixOffWindowPtr = std::shared_ptr<AutofixOffWindow>;

class AutofixOnHome {
 public:
  explicit AutofixOnHome(HomeContext& context);
  ~AutofixOnHome();

  Task<void> _openAutofix(std::string entry);
  HomeAutofixControllerPtr _createOwnedAutofixController(ActiveServicePtr service);
  void _autofixPhaseChanged(HomeAutofixOwnerPtr owner, HomeAutofixControllerPtr controller);
  Task<AutofixNetworkFacts> _autofixNetworkCheck(HomeAutofixOwnerPtr owner);
  Task<bool> _autofixForceStop(HomeAutofixOwnerPtr owner, DisconnectSource source);
  Task<void> _autofixRestore(HomeAutofixOwnerPtr owner);
  Task<void> _autofixRestoreConnect(HomeAutofixOwnerPtr owner, bool lenient = false);
  Task<bool> _autofixAliveNow(HomeAutofixOwnerPtr owner);
  Task<void> _autofixCheckout(AutofixPurchase purchase, AccountRequestScope scope);
  std::string _autofixLocationLabel(const ActiveService& service, const std::string& language);
  Task<void> _autofixOpenWindow(HomeAutofixOwnerPtr owner);
  void _autofixExpireWindow(AutofixOffWindowPtr window);
  Task<void> _autofixCloseWindow(AutofixOffWindowPtr window, bool restore,
                                 bool respectDeadTunnel = true);
  // The owner's open window, else none.
  AutofixOffWindowPtr openWindowOf(const HomeAutofixOwner& owner) const;
  // The page goes: an open window closes without restore and without waiting.
  void dispose();

 private:
  // The measurement's stop of the tunnel, with its fallbacks when the captured stop is refused.
  Task<void> _autofixStopForCheck(HomeAutofixOwnerPtr owner);
  Task<std::optional<AutofixDeviceReport>> collectDeviceFor(HomeAutofixOwnerPtr owner,
                                                            std::string serviceId);
  Task<void> closeSteps(AutofixOffWindowPtr window, bool restore);
  AutofixCallbacks callbacksFor(const HomeAutofixOwnerPtr& owner, const ActiveServicePtr& service,
                                std::string controllerId,
                                std::shared_ptr<std::weak_ptr<HomeAutofixController>> slot);

  HomeContext& ctx_;
};

}  // namespace quelvo
