#include "services/tray/desktop_tray.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "localization/native_menus_locale.h"
#include "localization/translations.h"
#include "models/vpn_protocol_type.h"
#include "platform/desktop_notifications.h"
#include "platform/tray.h"
#include "platform/window_manager.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "services/tray/desktop_autostart.h"
#include "services/tray/tray_host_probe.h"
#include "services/update/app_updater.h"
#include "services/update_check/update_check.h"

#ifndef QUELVO_ASSETS_DIR
#define QUELVO_ASSETS_DIR "assets"
#endif

namespace quelvo {
namespace {

constexpr Logger kLog("tray");
constexpr Duration kPollEvery{5000};
constexpr Duration kStatusLimit{4000};
constexpr Duration kKillSwitchLimit{2000};
constexpr Duration kFlushLimit{2000};
constexpr Duration kDropGrace{8000};
constexpr int kAlertId = 92010;

class TrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string typeName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return out;
}

std::string currentErrorType() {
  try {
    throw;
  } catch (const std::exception& e) {
    return typeName(e);
  } catch (...) {
    return "unknown";
  }
}

std::string currentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown";
  }
}

std::string iconPath(const std::string& state) {
  const char* env = std::getenv("QUELVO_ASSETS_DIR");
  std::string base = env && *env ? env : QUELVO_ASSETS_DIR;
  // The variable may name the translations folder itself.
  if (base.size() >= 5 && base.compare(base.size() - 5, 5, "/i18n") == 0) base.resize(base.size() - 5);
  return base + "/icons/tray/" + state + ".png";
}

VPNProtocolType selectedProtocol() {
  if (Prefs* prefs = Prefs::current()) {
    if (auto stored = prefs->getString("vpn.desired.protocol")) {
      if (auto type = vpnProtocolTypeFromMemberName(*stored)) return *type;
    }
  }
  return VPNProtocolType::wireguard;
}

// Never destroyed at exit: the process ends through quit, and the scheduler and the locale hook
// may be gone before static destructors would run.
DesktopTray*& slot() {
  static DesktopTray* tray = nullptr;
  return tray;
}

}  // namespace

DesktopTrayHooks DesktopTrayHooks::defaults() {
  DesktopTrayHooks h;
  h.engineStatus = []() -> Task<TunnelStatus> {
    auto engine = LinuxDaemonVPNProtocol::create(selectedProtocol());
    co_return co_await engine->status();
  };
  h.killSwitchBlocked = [] { return readyTask(false); };
  h.desiredTunnelRemembered = [] {
    Prefs* prefs = Prefs::current();
    if (!prefs) return false;
    auto service = prefs->getString("vpn.desired.service_id");
    auto protocol = prefs->getString("vpn.desired.protocol");
    return service && !service->empty() && protocol && !protocol->empty();
  };
  h.protocolLabel = [] { return std::string(displayLabel(selectedProtocol())); };
  h.connectionAlertsOn = [] { return true; };
  h.updateSupported = [] { return UpdateCheck::isSupported(); };
  h.checkForUpdates = [](const std::string& surface) {
    AppActionEvents::send("update_menu_clicked", {{"surface", surface}}, /*anywhere=*/true);
    spawn(AppUpdater::instance().check(UpdateTrigger::menu), "tray update check");
  };
  h.handOverDiagnostics = [] { return ClientDiagnostics::handOverBeforeExit(); };
  h.flushPreferences = [] { return AtomicPrefsStore::flushInstalled(); };
  h.trialLines = [] { return std::optional<TrialTrayLines>(); };
  h.inboxUnread = [] { return 0; };
  return h;
}

DesktopTray& DesktopTray::instance() {
  if (!slot()) slot() = new DesktopTray(DesktopTrayHooks{});
  return *slot();
}

DesktopTray& DesktopTray::resetForTest(DesktopTrayHooks hooks) {
  delete slot();
  slot() = nullptr;
  slot() = new DesktopTray(std::move(hooks));
  return *slot();
}

DesktopTray::DesktopTray(DesktopTrayHooks hooks) : hooks_(std::move(hooks)), iconChain_(readyTask()) {
  auto d = DesktopTrayHooks::defaults();
  auto fill = [](auto& mine, auto& fallback) {
    if (!mine) mine = std::move(fallback);
  };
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
  pollTimer_.cancel();
  NativeMenusLocale::setTrayRelabel(nullptr);
}

void DesktopTray::checkForUpdatesFromMenu(const std::string& surface) {
  instance().hooks_.checkForUpdates(surface);
}

// ---- icon chain ----

Task<void> DesktopTray::serialised(std::function<Task<void>()> op) {
  auto previous = iconChain_;
  Completer<void> mine;
  iconChain_ = mine.future();
  try {
    co_await previous;
  } catch (...) {
  }
  try {
    co_await op();
  } catch (...) {
    mine.complete();
    throw;
  }
  mine.complete();
}

Task<bool> DesktopTray::hostAvailable() {
  try {
    if (tray_ && !tray_->isAvailable()) co_return false;
    if (!probe_) co_return false;
    co_return co_await probe_->hostRegistered();
  } catch (...) {
    co_return false;
  }
}

Task<void> DesktopTray::syncIcon() {
  co_await serialised([this]() -> Task<void> {
    const bool host = co_await hostAvailable();
    if (settings_.icon() && host && tray_) {
      if (!iconSet_) {
        co_await tray_->setIcon(iconPath(state_));
        iconSet_ = true;
        lastMenuKey_.clear();
      }
      iconVisible_ = true;
      notifyListeners();
      co_await buildMenu();
    } else {
      if (iconVisible_) showWindowQuietly();
      iconVisible_ = false;
      if (iconSet_ && tray_) {
        iconSet_ = false;
        co_await tray_->destroy();
      }
      notifyListeners();
    }
  });
}

void DesktopTray::refreshStateIcon() {
  spawn(serialised([this]() -> Task<void> {
          if (settings_.icon() && iconVisible_ && iconSet_ && tray_) co_await tray_->setIcon(iconPath(state_));
        }),
        "tray state icon");
}

// ---- menu ----

Task<void> DesktopTray::refreshMenu() {
  if (!initialized_) co_return;
  co_await buildMenu();
}

Task<void> DesktopTray::buildMenu() {
  if (!iconVisible_) co_return;
  if (menuBuilding_) {
    menuRebuildWanted_ = true;
    co_return;
  }
  menuBuilding_ = true;
  do {
    menuRebuildWanted_ = false;
    try {
      co_await sendMenu();
    } catch (...) {
      kLog.debug("menu: {}", currentErrorType());
    }
  } while (menuRebuildWanted_ && iconVisible_);
  menuBuilding_ = false;
}

Task<void> DesktopTray::sendMenu() {
  auto trial = hooks_.trialLines();
  TrayMenuInputs in;
  in.state = state_;
  in.statusLine = trial && trial->status ? *trial->status : tr(std::string("tray_state_") + state_);
  in.line1 = trial && trial->place ? *trial->place : home_.serviceLabel;
  in.line2 = trial && trial->protocol ? *trial->protocol : protocolLabel_;
  in.signedIn = home_.signedIn;
  in.mainActionEnabled = home_.mainActionEnabled;
  in.handlerBound = static_cast<bool>(handler_);
  in.unread = hooks_.inboxUnread();
  in.updateItem = updateItem_;
  in.relabelCounter = relabelCounter_;
  std::string key = trayMenuKey(in);
  if (key == lastMenuKey_ || !tray_) co_return;
  co_await tray_->setContextMenu(trayMenuItems(in));
  lastMenuKey_ = key;
}

// ---- start ----

Task<void> DesktopTray::initialize(std::vector<std::string> launchArguments) {
  if (!supported() || initialized_ || initializing_) co_return;
  initializing_ = true;
  tray_ = platformService<TrayService>();
  window_ = platformService<WindowManager>();
  try {
    if (!window_) throw TrayError("no window manager");
    window_->ensureInitialized();
    window_->setPreventClose(true);
    windowEvents_ = window_->addListener([this](WindowEvent event) {
      if (event == WindowEvent::close) spawn(onWindowClose(), "tray close");
      if (event == WindowEvent::minimize) spawn(onWindowMinimize(), "tray minimise");
      if (event == WindowEvent::focus) spawn(refreshMenu(), "tray focus");
    });
    if (tray_) {
      menuClicks_ = tray_->addMenuClickListener([this](const std::string& key) { spawn(dispatch(key), "tray click"); });
    }
    NativeMenusLocale::setTrayRelabel([this] { relabel(); });

    updateItem_ = false;
    spawn([](DesktopTray* self) -> Task<void> {
      bool supportedHere = false;
      try {
        supportedHere = co_await self->hooks_.updateSupported();
      } catch (...) {
      }
      if (slot() != self) co_return;
      self->updateItem_ = supportedHere;
      co_await self->refreshMenu();
    }(this),
          "tray update item");

    settings_ = co_await DesktopTraySettings::load();
    settings_ = settings_.copyWith({.autostart = DesktopAutostart::isEnabled()});

    probe_ = TrayHostProbe::open();
    initialized_ = true;
    co_await syncIcon();
    startPolling();

    const bool loginStart =
        std::find(launchArguments.begin(), launchArguments.end(), "--quelvo-login") != launchArguments.end();
    if (loginStart && settings_.startHidden() && iconVisible_) {
      window_->hide();
    } else {
      show();
    }
    co_await poll();
  } catch (...) {
    iconVisible_ = false;
    message_ = tr("tray_operation_failed");
    kLog.debug("initialize: {}", currentErrorType());
    showWindowQuietly();
    notifyListeners();
  }
  initializing_ = false;
}

void DesktopTray::startPolling() {
  pollTimer_.cancel();
  pollTimer_ = scheduler().periodic(kPollEvery, [this] { spawn(poll(), "tray poll"); });
}

// ---- home page ----

void DesktopTray::bind(std::function<Task<void>(std::string)> handler, std::function<void*()> context) {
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
  home_ = status;
  if (status.pending && state_ == "connected") reconnectingFromConnected_ = true;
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

// ---- window ----

void DesktopTray::show() {
  if (!window_) window_ = platformService<WindowManager>();
  if (!window_) return;
  window_->setSkipTaskbar(false);
  if (window_->isMinimized()) window_->restore();
  window_->show();
  window_->focus();
}

void DesktopTray::showWindowQuietly() {
  try {
    show();
  } catch (...) {
  }
}

Task<void> DesktopTray::hide() {
  if (hiding_) co_return;
  hiding_ = true;
  try {
    co_await syncIcon();
  } catch (...) {
    iconVisible_ = false;
    kLog.debug("hide: {}", currentErrorType());
  }
  if (iconVisible_) {
    window_->hide();
  } else {
    showWindowQuietly();
  }
  hiding_ = false;
}

Task<void> DesktopTray::onWindowClose() {
  if (stopped_) co_return;
  if (settings_.close() && settings_.icon()) {
    co_await hide();
    if (iconVisible_) co_return;
  }
  // No tray to hide into: closing ends the application.
  try {
    co_await quit();
  } catch (...) {
    kLog.debug("quit: {}", currentErrorType());
  }
}

Task<void> DesktopTray::onWindowMinimize() {
  if (settings_.minimize() && iconVisible_) co_await hide();
}

// ---- poll ----

Task<void> DesktopTray::poll() {
  if (pollRunning_ || stopped_) co_return;
  pollRunning_ = true;
  bool lost = false;
  try {
    co_await pollOnce();
  } catch (...) {
    ++pollFailures_;
    if (state_ != "unknown" && pollFailures_ == 1) {
      kLog.debug("status poll hiccup ({}): {}", pollFailures_, currentErrorType());
    } else {
      state_ = "unknown";
      refreshStateIcon();
      kLog.debug("status: {}", currentErrorType());
      lost = true;
    }
  }
  if (lost) {
    try {
      co_await refreshMenu();
    } catch (...) {
    }
  }
  pollRunning_ = false;
}

Task<void> DesktopTray::pollOnce() {
  const bool wasVisible = iconVisible_;
  co_await syncIcon();
  if (wasVisible && !iconVisible_) showWindowQuietly();

  auto status = co_await withTimeout(hooks_.engineStatus(), kStatusLimit);
  if (!status) throw TrayError("engine status timed out");
  bool blocked = false;
  if (*status == TunnelStatus::disconnected) {
    auto answer = co_await withTimeout(hooks_.killSwitchBlocked(), kKillSwitchLimit);
    blocked = answer && *answer;
  }
  if (stopped_) co_return;
  if (*status == TunnelStatus::connected || *status == TunnelStatus::connecting) {
    protocolLabel_ = hooks_.protocolLabel();
  }
  pollFailures_ = 0;
  const std::string previous = state_;
  const std::string next = nextState(*status, blocked);
  if (previous == "connected" && next == "connecting") reconnectingFromConnected_ = true;
  state_ = next;
  if (next == previous) {
    if (next == "connected") reconnectingFromConnected_ = false;
  } else {
    refreshStateIcon();
    const bool down = next == "disconnected" || next == "error" || next == "blocked";
    const bool dropAlert = (previous == "connected" || reconnectingFromConnected_) && down;
    const bool upAlert = next == "connected" && !reconnectingFromConnected_ &&
                         (previous == "disconnected" || previous == "error" || previous == "blocked" ||
                          previous == "connecting");
    if (next == "connected" || down) reconnectingFromConnected_ = false;
    if ((dropAlert || upAlert) && hooks_.connectionAlertsOn()) showAlert(next);
  }
  co_await buildMenu();
}

std::string DesktopTray::nextState(TunnelStatus status, bool blocked) {
  auto endGrace = [this] {
    graceStart_.reset();
    graceCount_ = 0;
  };
  switch (status) {
    case TunnelStatus::connected:
      endGrace();
      return "connected";
    case TunnelStatus::connecting:
    case TunnelStatus::disconnecting:
      endGrace();
      return "connecting";
    case TunnelStatus::unknown:
      endGrace();
      return "unknown";
    case TunnelStatus::disconnected:
      break;
  }
  if (blocked || home_.pending || home_.busy) {
    endGrace();
    return blocked ? "blocked" : "connecting";
  }
  if (home_.error || !hooks_.desiredTunnelRemembered()) {
    endGrace();
    return home_.error ? "error" : "disconnected";
  }
  // A drop nobody explained: give the tunnel a moment to come back before calling it down.
  if (!graceStart_) {
    if (state_ != "connected") return "disconnected";
    graceStart_ = scheduler().now();
    graceCount_ = 1;
    return "connecting";
  }
  if (graceCount_ >= 2 || scheduler().now() - *graceStart_ >= kDropGrace) {
    endGrace();
    return "disconnected";
  }
  ++graceCount_;
  return "connecting";
}

void DesktopTray::showAlert(const std::string& state) {
  auto notifications = platformService<DesktopNotifications>();
  if (!notifications) {
    kLog.debug("connection alert not shown: no notification service");
    return;
  }
  spawn([](std::shared_ptr<DesktopNotifications> n, std::string title) -> Task<void> {
    try {
      co_await n->show(kAlertId, title, "QuelvoVPN");
    } catch (...) {
      kLog.debug("connection alert not shown: {}", currentErrorType());
    }
  }(notifications, tr(std::string("tray_state_") + state)),
        "tray alert");
}

// ---- menu clicks ----

Task<void> DesktopTray::dispatch(std::string key) {
  try {
    if (key == "quit") {
      co_await quit();
      co_return;
    }
    show();
    if (key == "check_updates") {
      checkForUpdatesFromMenu("tray");
      co_return;
    }
    if (key == "vpn_disconnect") {
      if (auto trial = hooks_.trialLines(); trial && trial->turnOff) {
        co_await trial->turnOff();
        co_return;
      }
    }
    if (key == "open") co_return;
    if (handler_) {
      auto handler = handler_;
      co_await handler(key);
    }
  } catch (...) {
    message_ = tr("tray_operation_failed");
    notifyListeners();
    kLog.debug("action: {}", currentErrorType());
  }
}

// ---- quit ----

Task<void> DesktopTray::quit() {
  if (quitting_ || stopped_) co_return;
  quitting_ = true;
  stopped_ = true;
  pollTimer_.cancel();
  try {
    if (iconSet_ && tray_) {
      try {
        co_await serialised([this]() -> Task<void> {
          iconSet_ = false;
          iconVisible_ = false;
          co_await tray_->destroy();
        });
      } catch (...) {
        kLog.debug("quit icon: {}", currentErrorType());
      }
    }
    // Hand-over and flush are best effort: a failure there must not keep the process alive.
    try {
      co_await hooks_.handOverDiagnostics();
    } catch (...) {
      kLog.debug("quit diagnostics: {}", currentErrorType());
    }
    try {
      co_await withTimeout(hooks_.flushPreferences(), kFlushLimit);
    } catch (...) {
      kLog.debug("quit preferences: {}", currentErrorType());
    }
    if (!window_) throw TrayError("no window to close");
    window_->setPreventClose(false);
    window_->destroy();
  } catch (...) {
    // The process did not end: stay usable, so quit and close work again.
    quitting_ = false;
    stopped_ = false;
    if (initialized_) {
      startPolling();
      spawn(syncIcon(), "tray restore icon");
    }
    throw;
  }
}

// ---- settings ----

Task<bool> DesktopTray::apply(DesktopTraySettings next) {
  if (applying_) co_return false;
  applying_ = true;
  message_.reset();
  notifyListeners();
  const DesktopTraySettings previous = settings_;
  const bool autostartChanged = next.autostart() != previous.autostart();
  try {
    if (!next.icon()) show();
    if (autostartChanged) DesktopAutostart::apply(next.autostart());
    settings_ = next;
    co_await syncIcon();
    if (settings_.icon() && !iconVisible_ && co_await hostAvailable()) throw TrayError("Icon unavailable");
    if (!co_await settings_.save()) throw TrayError("Preference write failed");
    applying_ = false;
    notifyListeners();
    co_return true;
  } catch (...) {
    kLog.debug("apply: {}: {}", currentErrorType(), currentErrorText());
  }
  settings_ = previous;
  if (autostartChanged) {
    try {
      DesktopAutostart::apply(previous.autostart());
    } catch (...) {
    }
  }
  try {
    co_await syncIcon();
  } catch (...) {
  }
  message_ = tr("tray_operation_failed");
  applying_ = false;
  notifyListeners();
  co_return false;
}

}  // namespace quelvo
