#pragma once
// What the living home page does when others ask: a push or a link selects one of the account's
// own VPNs without ever moving a live tunnel, the assistant switches the protocol under its own
// ownership layered over the switch's, and the trial gets its home callbacks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/home/home_context.h"
#include "utils/seam.h"

namespace quelvo {

// The id when exactly one owned service carries it, else none.
std::optional<std::string> ownedVpnOpenTarget(const std::string& id,
                                              const std::vector<std::string>& ownedIds);

// What home gives the trial, in this order.
struct NopayHomeCallbacks {
  // The sign-up page when signUp, else the sign-in page.
  std::function<Task<void>(bool signUp)> openAuth;
  // The sign-in page that starts that provider's sign-in at once.
  std::function<Task<void>(LoginAutoStart)> openAuthAutoStart;
  std::function<Task<void>()> addServer;
  std::function<Task<void>()> reloadServices;
  // The services that are not free.
  std::function<int()> ownVpnCount;
  std::function<Task<bool>()> connectOwn;
  std::function<bool()> hasSavedFreeService;
};

// The trial's home hooks: its callbacks, the page's build context (none when unmounted) and a
// refresh of the view while mounted.
struct NopayHomeHooks {
  NopayHomeCallbacks callbacks;
  std::function<void*()> context;
  std::function<void()> refresh;
};

struct HomeHooksSeams {
  // The trial's hooks for this page; until the trial's module puts in its own, the plain record.
  Seam<std::shared_ptr<NopayHomeHooks>(NopayHomeCallbacks, std::function<void*()>,
                                       std::function<void()>)>
      nopayHooks;

  HomeHooksSeams();
  HomeHooksSeams(const HomeHooksSeams&) = delete;
  HomeHooksSeams& operator=(const HomeHooksSeams&) = delete;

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
