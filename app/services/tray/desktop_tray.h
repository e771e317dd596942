#pragma once
// The application in the desktop's status area: an icon for the tunnel state, a context menu,
// connection alerts, close and minimise to the tray, and the orderly quit. One process-wide object;
// the home page binds its action handler and pushes its status; the tunnel state itself is re-read
// from the engine every 5 s. Quitting never touches the tunnel.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/tunnel_status.h"
#include "services/tray/desktop_tray_settings.h"
#include "services/tray/tray_menu.h"

namespace quelvo {

class TrayService;
class WindowManager;
class TrayHostProbe;
enum class WindowEvent;

// What the home page knows about the connection; every caller fills the fields it has.
struct TrayHomeStatus {
  bool signedIn = false;
  bool mainActionEnabled = false;
  bool busy = false;
  bool error = false;
  bool killSwitchBlocked = false;
  bool pending = false;      // recovering: the tunnel is being brought back
  std::string serviceLabel;  // the active service's place label
  std::string protocolLabel;
  // Whether the inbox and help items have a page to open.
  bool inboxItem = true;
  bool helpItem = true;
};

// The trial's replacement lines for the menu, and its own stop while a trial runs.
struct TrialTrayLines {
  std::optional<std::string> place, protocol, status;
  std::function<Task<void>()> turnOff;
};

// What the tray reads from its neighbours; tests replace single members.
struct DesktopTrayHooks {
  std::function<Task<TunnelStatus>()> engineStatus;
  std::function<Task<bool>()> killSwitchBlocked;
  std::function<bool()> desiredTunnelRemembered;
  std::function<std::string()> protocolLabel;
  // The owner's notification settings, read before each alert.
  std::function<Task<bool>()> connectionAlertsOn;
  std::function<Task<bool>()> updateSupported;
  std::function<void(const std::string& surface)> checkForUpdates;
  std::function<Task<void>()> handOverDiagnostics;
  std::function<Task<void>()> flushPreferences;
  std::function<std::optional<TrialTrayLines>()> trialLines;
  std::function<int()> inboxUnread;

  static DesktopTrayHooks defaults();
};

class DesktopTray : public ChangeNotifier {
 public:
  static DesktopTray& instance();
  static constexpr bool supported() { return true; }
  // Tests: a fresh tray with these hooks (missing members take the defaults).
  static DesktopTray& resetForTest(DesktopTrayHooks hooks = {});

  Task<void> initialize(std::vector<std::string> launchArguments);
  void bind(std::function<Task<void>(std::string key)> handler, std::function<void*()> context);
  void unbind();
  void update(const TrayHomeStatus& status);
  void relabel();
  void show();
  Task<void> quit();
  Task<bool> apply(DesktopTraySettings next);
  static void checkForUpdatesFromMenu(const std::string& surface);

  Task<void> poll();
  Task<void> dispatch(std::string key);
  Task<void> onWindowClose();
  Task<void> onWindowMinimize();

  const std::string& state() const { return state_; }
  const DesktopTraySettings& settings() const { return settings_; }
  bool initialized() const { return initialized_; }
  bool iconVisible() const { return iconVisible_; }
  bool applying() const { return applying_; }
  bool stopped() const { return stopped_; }
  bool polling() const { return pollRunning_; }
  bool hiding() const { return hiding_; }
  const std::optional<std::string>& message() const { return message_; }
  // What home sent last.
  const TrayHomeStatus& homeStatus() const { return home_; }

  explicit DesktopTray(DesktopTrayHooks hooks);
  ~DesktopTray() override;

 private:
  // Runs `step` on the icon chain after every earlier step.
  Task<void> serialised(Task<void> (DesktopTray::*step)());
  Task<bool> hostAvailable();
  Task<void> syncIcon();
  Task<void> syncIconStep();
  Task<void> setStateIconStep();
  Task<void> destroyIconStep();
  void refreshStateIcon();
  Task<void> refreshMenu();
  Task<void> buildMenu();
  Task<void> sendMenu();
  Task<void> hide();
  Task<void> pollOnce();
  std::string nextState(TunnelStatus status, bool blocked);
  void showAlert(const std::string& state);
  void startPolling();
  void stopPolling();
  void showWindowQuietly();

  DesktopTrayHooks hooks_;
  DesktopTraySettings settings_;
  std::shared_ptr<TrayService> tray_;
  std::shared_ptr<WindowManager> window_;
  std::unique_ptr<TrayHostProbe> probe_;
  Subscription windowEvents_, menuClicks_, inboxUnreadChanges_;
  TimerHandle pollTimer_;  // every 5 s from the start until quit
  Task<void> iconChain_;

  bool initialized_ = false, initializing_ = false;
  bool iconVisible_ = false, iconSet_ = false;
  bool updateItem_ = false, applying_ = false;
  std::optional<std::string> message_;
  std::function<Task<void>(std::string)> handler_;
  std::function<void*()> context_;
  std::string state_ = "unknown";
  TrayHomeStatus home_;
  std::string protocolLabel_;
  std::string lastMenuKey_;
  std::string lastTooltip_;
  int relabelCounter_ = 0;
  bool reconnectingFromConnected_ = false;
  int pollFailures_ = 0;
  int graceCount_ = 0;
  std::optional<MonoTime> graceStart_;
  bool pollRunning_ = false, menuBuilding_ = false, menuRebuildWanted_ = false;
  bool quitting_ = false, stopped_ = false, hiding_ = false;
  LifetimeGuard lifetime_;  // icon steps resumed after the tray is gone end untouched
};

}  // namespace quelvo
