/*
 * Creates the one tray object, brings it up at start and takes in what the home page sends. The
 * constructor completes the hooks; initialize then fetches the platform services, subscribes to
 * their events, loads the settings, sets the icon, starts polling and decides whether the window
 * is shown. bind, unbind, update and relabel store their change and spawn refreshMenu without
 * waiting for it. Since the tray can be deleted while a coroutine is suspended, resumed code
 * checks a lifetime token or slot() before it goes on with the members.
 */
#include "services/tray/desktop_tray.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "localization/native_menus_locale.h"
#include "localization/translations.h"
#include "models/vpn_protocol_type.h"
#include "platform/tray.h"
#include "platform/window_manager.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/notification_settings_store.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "services/tray/desktop_autostart.h"
#include "services/tray/desktop_tray_internal.h"
#include "services/tray/tray_host_probe.h"
#include "services/tray/trial_tray_provider.h"
#include "services/update/app_updater.h"
#include "services/update_check/update_check.h"

namespace quelvo {
namespace {

// The master switch and the tray's own switch of the signed-in owner's settings.
Task<bool> connectionAlertsAllowed() {
  auto loading = NotificationSettingsStore::load();
  const NotificationSettings settings = co_await loading;
  co_return settings.enabled&& settings.connectionAlerts;
}

}  // namespace

using namespace tray_detail;

// Never destroyed at exit: the process ends through quit, and the scheduler and the locale hook
// may be gone before static destructors would run.
DesktopTray*& tray_detail::slot() {
  static DesktopTray* tray = nullptr;
  return tray;
}

// Each default asks its neighbour when it is called, not when the table is built, so a tray can be
// constructed before preferences or services are ready.
DesktopTrayHooks DesktopTrayHooks::defaults() {
  DesktopTrayHooks h;
  h.engineStatus = [] { return MyVPN::status(); };
  h.killSwitchBlocked = [] { return readyTask(MyVPN::isKillSwitchBlocked()); };
  h.desiredTunnelRemembered = [] {
    Prefs* prefs = Prefs::current();
    // Preferences that are not loaded yet count as nothing remembered. Otherwise both the service
    // and the protocol must be stored and non-empty.
    if (!prefs) return false;
    auto service = prefs->getString("vpn.desired.service_id");
    auto protocol = prefs->getString("vpn.desired.protocol");
    return service && !service->empty() && protocol && !protocol->empty();
  };
  h.protocolLabel = [] { return std::string(displayLabel(MyVPN::state()._selectedProtocol)); };
  h.connectionAlertsOn = [] { return connectionAlertsAllowed(); };
  h.updateSupported = [] { return UpdateCheck::isSupported(); };
  h.checkForUpdates = [](const std::string& surface) {
    AppActionEvents::send("update_menu_clicked", {{"surface", surface}}, /*anywhere=*/true);
    spawn(AppUpdater::instance().check(UpdateTrigger::menu), "tray update check");
  };
  h.handOverDiagnostics = [] { return ClientDiagnostics::handOverBeforeExit(); };
  h.flushPreferences = [] { return AtomicPrefsStore::flushInstalled(); };
  h.trialLines = [] { return TrialTrayProvider::lines(); };
  h.inboxUnread = [] { return int(currentInboxUnread()); };
  return h;
}

DesktopTray& DesktopTray::instance() {
  if (!slot()) slot() = new DesktopTray(DesktopTrayHooks{});
  return *slot();
}

DesktopTray& DesktopTray::resetForTest(DesktopTrayHooks hooks) {
  delete slot();
  // Emptied before the new tray is built, so that a constructor that throws leaves no pointer to
  // the deleted one.
  slot() = nullptr;
  slot() = new DesktopTray(std::move(hooks));
  return *slot();
}

DesktopTray::DesktopTray(DesktopTrayHooks hooks)
    : hooks_(std::move(hooks)), iconChain_(readyTask()) {
  auto d = DesktopTrayHooks::defaults();
  auto fill = [](auto& mine, auto& fallback) {
    if (!mine) mine = std::move(fallback);
  };
  // A new hook needs its line here as well: a member left empty throws std::bad_function_call when
  // it is first called.
  fill(hooks_.engineStatus, d.engineStatus);
  fill(hooks_.killSwitchBlocked, d.killSwitchBlocked);
  fill(hooks_.desiredTunnelRemembered, d.desiredTunnelRemembered);
  fill(hooks_.protocolLabel, d.protocolLabel);
  fill(hooks_.connectionAlertsOn, d.connectionAlertsOn);
  fill(hooks_.updateSupported, d.updateSupported);
  fill(hooks_.checkForUpdates, d.checkForUpdates);
  fill(hooks_.handOverDiagnostics, d.handOverDiagnostics);
  fill(hooks_.flushPreferences, d.flushPreferences);
  fill(hooks_.trialLines, d.trialLines);
  fill(hooks_.inboxUnread, d.inboxUnread);
}

DesktopTray::~DesktopTray() {
  stopPolling();
  // The relabel hook captures this tray's bare pointer, so it must not outlive the tray.
  NativeMenusLocale::setTrayRelabel(nullptr);
}

void DesktopTray::checkForUpdatesFromMenu(const std::string& surface) {
  instance().hooks_.checkForUpdates(surface);
}

// ---- start ----

Task<void> DesktopTray::initialize(std::vector<std::string> launchArguments) {
  // initialized_ turns true only after the settings have loaded; initializing_ covers the time
  // before, when a second call would run the whole setup again.
  if (!supported() || initialized_ || initializing_) co_return;
  const Alive alive = lifetime_.token();
  initializing_ = true;
  tray_ = platformService<TrayService>();
  window_ = platformService<WindowManager>();
  try {
    // Only the window manager is required at this point. Without a tray service the click listener
    // below is skipped and the start goes on.
    if (!window_) throw TrayError("no window manager");
    window_->ensureInitialized();
    window_->setPreventClose(true);
    windowEvents_ = window_->addListener([this](WindowEvent event) {
      if (event == WindowEvent::close) spawn(onWindowClose(), "tray close");
      if (event == WindowEvent::minimize) spawn(onWindowMinimize(), "tray minimise");
      if (event == WindowEvent::focus) spawn(refreshMenu(), "tray focus");
    });
    if (tray_) {
      menuClicks_ = tray_->addMenuClickListener(
          [this](const std::string& key) { spawn(dispatch(key), "tray click"); });
    }
    NativeMenusLocale::setTrayRelabel([this] { relabel(); });
    inboxUnreadChanges_ =
        inboxUnreadListenable().addListener([this] { spawn(refreshMenu(), "tray inbox"); });

    updateItem_ = false;
    // Runs apart from the start, so a slow support check does not hold up the icon. The tray is
    // passed as a parameter and not captured: parameters are kept in the coroutine's frame, while
    // captures would sit in the lambda object, which is gone once this statement ends.
    spawn(
        [](DesktopTray* self) -> Task<void> {
          bool supportedHere = false;
          try {
            supportedHere = co_await self->hooks_.updateSupported();
          } catch (...) {
            // A failed check just leaves the update item out; only a cancellation travels on.
            rethrowIfCancelled();
          }
          // Compared before self is touched, since resetForTest may have deleted the tray during
          // the wait.
          if (slot() != self) co_return;
          self->updateItem_ = supportedHere;
          co_await self->refreshMenu();
        }(this),
        "tray update item");

    auto loaded = co_await DesktopTraySettings::load();
    if (!alive) co_return;
    settings_ = loaded;
    // The autostart entry on disk overrides the loaded value, because a desktop tool may have
    // changed it since the settings were saved.
    settings_ = settings_.copyWith({.autostart = DesktopAutostart::isEnabled()});

    probe_ = TrayHostProbe::open();
    initialized_ = true;
    co_await syncIcon();
    if (!alive) co_return;
    startPolling();

    const bool loginStart = std::find(launchArguments.begin(), launchArguments.end(),
                                      "--quelvo-login") != launchArguments.end();
    // All three must hold. A login start that asks for a hidden window still shows it when no icon
    // is visible, since the user would otherwise have no way to reach the application.
    if (loginStart && settings_.startHidden() && iconVisible_) {
      window_->hide();
    } else {
      show();
    }
    co_await poll();
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return;
    // The application must stay usable without its tray: the icon is marked as absent, the failure
    // gets a message and the window is brought up.
    iconVisible_ = false;
    message_ = tr("tray_operation_failed");
    kTrayLog.debug("initialize: {}", describeCurrentException().type);
    showWindowQuietly();
    notifyListeners();
  }
  if (alive) initializing_ = false;
}

// ---- home page ----

void DesktopTray::bind(std::function<Task<void>(std::string)> handler,
                       std::function<void*()> context) {
  handler_ = std::move(handler);
  context_ = std::move(context);
  spawn(refreshMenu(), "tray bind");
}

void DesktopTray::unbind() {
  handler_ = nullptr;
  context_ = nullptr;
  spawn(refreshMenu(), "tray unbind");
}

void DesktopTray::update(const TrayHomeStatus& status) {
  // Replaces the status whole: a field the caller left unset goes back to its default and does not
  // keep its earlier value.
  home_ = status;
  // This method only ever sets the flag; a later status without pending leaves it standing.
  if (status.pending && state_ == "connected") reconnectingFromConnected_ = true;
  // Shows the work at once and does not wait for the next engine poll. With busy set, "error"
  // becomes "connecting", while "connected" and "unknown" stay as they are here.
  if ((status.busy || status.pending) && (state_ == "disconnected" || state_ == "error")) {
    state_ = "connecting";
    refreshStateIcon();
  }
  spawn(refreshMenu(), "tray update");
}

void DesktopTray::relabel() {
  ++relabelCounter_;
  spawn(refreshMenu(), "tray relabel");
}

}  // namespace quelvo
