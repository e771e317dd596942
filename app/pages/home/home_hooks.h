#pragma once
// What the living home page does when others ask: a push or a link selects one of the account's
// own VPNs without ever moving a live tunnel, the assistant switches the protocol under its own
// ownership layered over the switch's, and the trial gets its home callbacks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/task.h"
#include "pages/home/home_context.h"
#include "utils/seam.h"
#include "widgets/trial_home_hooks.h"

namespace quelvo {

// The id when exactly one owned service carries it, else none.
std::optional<std::string> ownedVpnOpenTarget(const std::string& id,
                                              const std::vector<std::string>& ownedIds);

struct HomeHooksSeams : SeamTable {
  // The trial's hooks for this page (callbacks, context, rebuild); the inert ones until the
  // trial's module installs its own.
  Seam<std::shared_ptr<NopayHomeHooks>(NopayHomeCallbacks, std::function<void*()>,
                                       std::function<void()>)>
      nopayHooks;

  HomeHooksSeams();

  static void resetForTest();
};

HomeHooksSeams& homeHooksSeams();

struct OskelRun;

class HomeHooks {
 public:
  explicit HomeHooks(HomeContext& context) : ctx_(context) {}

  Task<bool> _selectVpnFromPush(std::string serviceId);
  Task<bool> _selectOwnedVpnFromPush(std::string serviceId, AccountRequestScope scope,
                                     std::function<bool()> stillWanted);
  Task<bool> _switchProtocolForOskel(ActiveService service, VPNProtocolType protocol,
                                     OskelSwitchArgs args);
  std::optional<std::string> _selectedServiceIdForOskel();
  NopayHomeHooks& _nopay();
  // Mounted, on the top page, the application resumed and no window trial offer.
  bool _storeReviewMoment();

 private:
  static Task<bool> selectOwned(HomeContext* ctx, std::string serviceId, AccountRequestScope scope,
                                std::function<bool()> stillWanted);
  static Task<bool> oskelSteps(std::shared_ptr<OskelRun> run);

  HomeContext& ctx_;
};

}  // namespace quelvo
