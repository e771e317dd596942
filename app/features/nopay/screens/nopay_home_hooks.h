#pragma once
// The trial's side of the home page: it follows the trial engine and its flow, answers what home
// draws and where its taps go, and turns engine changes into work for the flow after the next
// frame. Every step that needs the page re-reads its context and skips once the page is gone.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/screens/nopay_flow.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "utils/seam.h"
#include "widgets/lifecycle.h"
#include "widgets/trial_home_hooks.h"

namespace quelvo {

// True when the route holding the context is the topmost one, or the context has no route.
bool nopayQuizMayOpen(BuildContext& context);

// The sheets the hooks open, installed by the trial's screens.
struct NopayHomeSeams {
  // The notify-ask sheet: true when the user allowed the end notices. Inert: false.
  Seam<Task<bool>(BuildContext&)> notifyAsk;
};
NopayHomeSeams& nopayHomeSeams();

// The guest sheet's size around the start row (actions A, bottom inset B, height H, row R, TV T).
struct NopayGuestSheet {
  double fraction = 0.12;
  double topPad = 0;
  double bottomPad = 0;
  double gap = 0;
  static NopayGuestSheet withRow(double A, double B, double H, double R, double T);
};

// The tray lines' provider, which the tray lines module fills; the hooks set it while attached.
struct NopayTrayProviderSlot {
  std::function<void(std::function<NopayEngine&()>)> set;
  std::function<void()> clear;
};
NopayTrayProviderSlot& nopayTrayProviderSlot();

struct NopayHooksOpener;

class NopayTrialHomeHooks : public NopayHomeHooks {
 public:
  NopayTrialHomeHooks(NopayHomeCallbacks callbacks, std::function<void*()> context,
                      std::function<void()> rebuild);
  ~NopayTrialHomeHooks() override;

  // Makes every home page build these hooks.
  static void install();

  void attach() override;
  void detach() override;
  Task<void> refresh() override;
  void didChangeAppLifecycleState(LifecycleState state);
  void ownVpnSeen(int count);

  const NopayHomeView& view() const { return _engine->view(); }
  bool active() const override;
  std::optional<ConnectState> ringLook() const override;
  bool ringTapped() override;
  Task<void> guestRing() override;
  Widget card(BuildContext* context) override;
  bool cardVisible() const override;
  bool takesAutofixRoom() const override;
  Widget protocolPill() override;
  bool connectingLine(std::optional<double> ringSize) const override;
  Widget bannerAction(BuildContext* context) override;
  Widget guestRow(BuildContext* context) override;
  Widget trialRow(BuildContext* context);
  Widgets signedInRows(BuildContext* context) override;
  std::optional<double> guestRowHeight() const override;
  std::optional<NopayGuestSheetSizes> guestSheet(double actions, double bottom, double height,
                                                 double tv) override;
  Task<bool> openTestCart(BuildContext* context, TestCartArgs args) override;

  // The flow, made at first use for the view's flow kind.
  NopayFlowA& flow();
  NopayEngine& engine() const { return *_engine; }

  // State read by tests.
  NopayEngine* _engine = nullptr;
  std::optional<NopayFlow> _flowKind;
  std::shared_ptr<NopayFlowA> _flow;
  std::optional<NopayHomeStage> _loggedStage;
  std::optional<bool> _loggedSignedIn;
  bool _guestTrialSeen = false;
  bool _bonusWarnArmed = false;
  std::optional<double> _guestRowHeight;
  bool _compact = false;
  bool _attached = false;
  std::optional<WallTime> _connectedSince;
  bool _asking = false;
  bool _askDone = false;
  bool _extendTapped = false;
  bool _guestBusy = false;
  bool _startPending = false;
  std::map<bool, double> _cardHeights;
  bool _ownVpnBusy = false;
  bool _bannerLogged = false;

 private:
  friend struct NopayHooksOpener;
  void _engineReplaced();
  void _listen();
  void _changed();
  void _onWarning(int64_t left);
  void _takeNoticeTap(const NopayHomeView& view);
  void _logStage(const NopayHomeView& view);
  void _maybeAskNotices(const NopayHomeView& view);
  Task<void> _askNotices();
  Task<bool> _openTestCartFromNotice(bool shared, std::string source,
                                     std::function<void()> fallback);
  Task<void> _guestRingSteps();
  Task<void> _handOver();
  // The page's context while mounted, else none.
  BuildContext* _contextNow() const;
  NopayFlowContext _flowContext() const;
  // Runs fn once after the next frame while these hooks live; skipped without a page.
  void _afterFrame(std::function<void()> fn);
  // The stand-in engine before the trial is built.
  bool _inert() const;

  Subscription engineSub_;
  // The live controller's time warnings.
  Subscription warnings_;
  Subscription holderSub_;
  Subscription tapSub_;
  Subscription lifecycleSub_;
  LifetimeGuard guard_;
};

}  // namespace quelvo
