#pragma once
// OskelWorkspace: the assistant's chat panel around the whole application content. On a wide
// window it stands as a column beside the application; on a narrow one it lies over it, compact
// (the application shows below it) or at full height. It shows the conversation held by
// oskelController(): a header with the panel's controls, the messages, starter prompts while the
// conversation is empty, the last error and the composer. The panel opens and closes with the
// controller's isOpen.
#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "features/oskel/oskel_controller.h"
#include "features/oskel/oskel_seams.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text_field.h"

namespace quelvo {

inline constexpr double kOskelWideWindow = 1000;
inline constexpr double kOskelSidePanelWidth = 390;
inline constexpr double kOskelFlingSpeed = 350;
inline constexpr Duration kOskelExpandDuration{240};
inline constexpr Duration kOskelCompactDuration{180};
inline constexpr Duration kOskelScrollAnimation{200};
inline constexpr int kOskelComposerLongest = 8000;
inline constexpr int kOskelScrollMostFrames = 60;
inline constexpr int kOskelScrollStableFrames = 3;
inline constexpr Duration kOskelHelpCheckLimit{25000};

// The panel's height rule for an available height (inside the insets and the keyboard) and the
// window's height.
struct OskelPanelGeometry {
  double gap = 0;        // G: above the compact panel
  double compact = 0;    // C
  double available = 0;  // the height inside the insets
  bool canResize = false;
  double height = 0;  // H, the shown height
  double margin = 0;  // G x (1 - t)
};
OskelPanelGeometry oskelPanelGeometry(double available, double windowHeight,
                                      std::optional<double> dragHeight, bool expanded);
// Whether a released drag leaves the panel expanded: a fling decides by its direction (down
// expands), a slower release (or a cancel, speed 0) by the midpoint.
bool oskelReleaseExpands(double velocityDown, double dragHeight, const OskelPanelGeometry& g);

// The reply language for an interface language: "ru", "cn" for "zh", else "en".
std::string oskelReplyLanguage(const std::string& language);

// The root navigator's observer; it follows no navigation, so the screen stays "home".
class OskelRouteObserver : public NavigatorObserver {
 public:
  std::string screen = "home";
};
OskelRouteObserver& oskelRouteObserver();

// The purchase a "catalog" card presets, or the key shown when it could not be read.
struct OskelCatalogAnswer {
  std::optional<OskelPurchasePreset> preset;
  std::optional<std::string> failureKey;
};

class OskelWorkspace : public StatefulWidget {
 public:
  explicit OskelWorkspace(Widget child) : child(std::move(child)) {}
  Widget child;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "OskelWorkspace"; }
};
Widget MakeOskelWorkspace(Widget child);

class _OskelWorkspaceState : public State<OskelWorkspace> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- operations the cards and the launcher use ----
  void _close();
  void _revealNavigation();
  Task<void> _send(bool spoken = false);
  void _bottom(bool jump = false);
  Task<void> _helpWithConnection();
  Task<std::optional<nlohmann::ordered_json>> _clientState();
  // Holds while this workspace stands (`alive` is its guard), `scope` is still current (for work
  // that may run signed out, its native session) and the conversation has not moved past now.
  std::function<bool()> _stillCurrent(Alive alive, AccountRequestScope scope, bool nativeSession);
  // ---- bubbles and cards ----
  Widget _message(const OskelMessage& message, OskelController& controller);
  Widget _card(const OskelAction& action, OskelController& controller);
  std::string _statusText(const OskelAction& action) const;
  // The card's primary button and the retry of a failed local action.
  void _action(const OskelAction& action);
  // An "app_open_screen" action: the screen's page pushed on the root navigator under the
  // screen's name, or back to the first route for "home".
  void _navigate(const OskelAction& action);
  // The purchase page preset to the one catalogue package (and price) the parameters name.
  Task<OskelCatalogAnswer> _catalogPage(nlohmann::json parameters, AccountRequestScope scope,
                                        std::function<bool()> test);
  // The location split editor's loads; empty when a load failed or the test did.
  Task<std::any> _locationSplitLoad(AccountRequestScope scope, std::function<bool()> test);
  // Restores store purchases and tells the outcome in an 8 s snack bar.
  Task<void> _restorePurchases();
  Task<void> _pay(std::string link);
  // The number of an action's uncertain notice, handed out on first use from 1.
  int64_t _noticeNumber(const std::string& actionId);
  // The dictation handler given to the voice controls.
  void _onTranscript(std::string text);
  Widget _inlineNotice(OskelController& controller, const std::string& reason, Widget child,
                       std::optional<int64_t> actionRevision = std::nullopt,
                       std::optional<std::string> identity = std::nullopt);

  // ---- state ----
  TextEditingController _composer;
  ScrollController _scroll;
  bool _expanded = false;
  std::optional<double> _dragHeight;
  bool _wasOpen = false;
  std::optional<std::string> _lastSeenMessageId;
  int64_t _scrollGeneration = 0;
  bool _reopenAfterSignIn = false;
  bool _checkingConnection = false;
  bool _paying = false;
  int64_t _noticeCounter = 0;
  std::map<std::string, int64_t> _noticeIds;

  // The geometry of the last layout (the handle's drag reads it).
  OskelPanelGeometry _geometry;

 private:
  void _following();
  void _accountChanged();
  void _tunnelChanged();
  bool _onBack();
  void _clear();
  void _signIn();
  void _tapPrompt(const std::string& key);
  void _dragStart();
  void _dragUpdate(double dy);
  void _dragEnd(double velocityDown);
  void _scrollFrame(int64_t generation, bool jump, int frame, int stable,
                    std::optional<double> lastEnd, bool animating);

  Widget _panel(BuildContext& context, const OskelPanelGeometry& g, bool reducedMotion);
  Widget _header(const OskelPanelGeometry& g);
  Widget _list();
  Widget _below();

  friend Task<void> oskelWorkspaceClearRun(_OskelWorkspaceState* state, Alive alive);
  friend Task<void> oskelWorkspaceTunnelRun(_OskelWorkspaceState* state, Alive alive);

  Subscription _controllerListener, _accountListener, _tunnelListener, _backListener,
      _lifecycleListener;
  bool _scrollAnimating = false;
};

// Puts the workspace behind the start-up's seams (the panel around the application, the route
// observer first among the root navigator's observers) and the launcher into home's app bar.
void installOskelWorkspace();

}  // namespace quelvo
