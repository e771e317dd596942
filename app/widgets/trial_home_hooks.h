#pragma once
// The home page's side of the trial: the callbacks home hands over and the hooks it asks while
// it lives and builds. Home knows only this interface; the trial derives its own hooks from it.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/home/connect_state.h"

namespace quelvo {

enum class LoginAutoStart;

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

// The trial's checkout for the remembered test cart; the fallback opens the location list.
struct TestCartArgs {
  std::function<Task<void>()> fallback;
  std::string source;
  bool oneTime = false;
  std::optional<nlohmann::json> trialOffer;
  // The shared tab of the purchase page; a trial is asked for the personal one only.
  bool shared = false;
  bool trial = false;
};

// How the trial sizes the guest sheet around its start row.
struct NopayGuestSheetSizes {
  double fraction = 0;
  double topPad = 0;
  double bottomPad = 0;
  double gap = 0;
};

// What the home page asks the trial while it lives and builds. Every answer here is the inert
// one (the trial is absent): the trial's module derives its own hooks and installs them.
class NopayHomeHooks {
 public:
  NopayHomeHooks(NopayHomeCallbacks callbacks, std::function<void*()> context,
                 std::function<void()> rebuild)
      : callbacks(std::move(callbacks)), context(std::move(context)), rebuild(std::move(rebuild)) {}
  virtual ~NopayHomeHooks() = default;
  NopayHomeHooks(const NopayHomeHooks&) = delete;
  NopayHomeHooks& operator=(const NopayHomeHooks&) = delete;

  // The page's callbacks, its build context (none when unmounted) and a rebuild while mounted.
  const NopayHomeCallbacks callbacks;
  const std::function<void*()> context;
  const std::function<void()> rebuild;

  virtual void attach() {}
  virtual void detach() {}
  // After every account change.
  virtual Task<void> refresh() { return readyTask(); }

  // The trial is in one of its running stages: home hides its banners and empty-list lines.
  virtual bool active() const { return false; }
  bool hidesBanners() const { return active(); }
  // The ring's state while the trial drives it; none leaves it to the page.
  virtual std::optional<ConnectState> ringLook() const { return std::nullopt; }
  // True when the trial took the tap.
  virtual bool ringTapped() { return false; }
  // A guest's tap that the trial did not take.
  virtual Task<void> guestRing() { return readyTask(); }

  virtual Widget card(BuildContext*) { return Widget(); }
  virtual bool cardVisible() const { return false; }
  // A visible trial card takes the place of the automatic fixer's card.
  virtual bool takesAutofixRoom() const { return false; }
  virtual Widget protocolPill() { return Widget(); }
  // Whether home may show its own connecting line.
  virtual bool connectingLine(std::optional<double> /*ringSize*/) const { return true; }
  // The action inside the store trial's welcome banner.
  virtual Widget bannerAction(BuildContext*) { return Widget(); }
  // The start row of the guest sheet (or the trial's row while it runs).
  virtual Widget guestRow(BuildContext*) { return Widget(); }
  virtual Widgets signedInRows(BuildContext*) { return {}; }
  virtual std::optional<double> guestRowHeight() const { return std::nullopt; }
  // (actions height, bottom inset, available height, TV inset).
  virtual std::optional<NopayGuestSheetSizes> guestSheet(double, double, double, double) {
    return std::nullopt;
  }
  // True when the trial's checkout took over.
  virtual Task<bool> openTestCart(BuildContext*, TestCartArgs) { return readyTask(false); }
};

using NopayHomeHooksMaker = std::function<std::shared_ptr<NopayHomeHooks>(
    NopayHomeCallbacks, std::function<void*()>, std::function<void()>)>;
// The trial's maker of a page's hooks, set by the trial's install; none makes the inert ones.
NopayHomeHooksMaker& nopayHomeHooksMaker();

}  // namespace quelvo
