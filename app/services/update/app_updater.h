#pragma once
// The process-wide self-updater: runs the update check on its schedule (8 s after start, then
// every 4 hours) and on request, downloads and verifies the offered package, and installs it (on
// Linux: hands the package to the desktop's opener, or gives the repository command to copy).
// Its whole state is one observable UpdateState.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/update/update_state.h"
#include "services/update_check/update_check.h"

namespace quelvo {

class UpdateDownloader;
class UpdateCancel;
class UpdateProcessRunner;

constexpr auto kUpdateFirstCheckDelay = std::chrono::seconds(8);
constexpr auto kUpdateCheckInterval = std::chrono::seconds(14400);
constexpr auto kUpdateMenuResultShown = std::chrono::seconds(6);
constexpr auto kPendingInstallGrace = std::chrono::seconds(180);
constexpr auto kReconnectMarkerLife = std::chrono::seconds(900);

inline constexpr const char* kUpdatePendingInstallPref = "update_pending_install";
inline constexpr const char* kUpdateReconnectPref = "update_reconnect_after_ms";

// Everything the updater reaches outside itself; tests replace any of it.
struct UpdaterEnvironment {
  UpdatePlatform platform = UpdatePlatform::linux;
  std::function<std::string()> installChannel;
  std::function<Task<UpdateCheckResult>(bool force)> check;
  std::shared_ptr<UpdateDownloader> downloader;
  std::function<Task<std::optional<LinuxInstallInfo>>()> linuxInstall;
  std::shared_ptr<UpdateProcessRunner> processRunner;
  std::function<Task<bool>()> tunnelUp;
  // Calls fn on every change of the tunnel; the subscription ends the calls.
  std::function<Subscription(std::function<void()> fn)> tunnelChanges;
  std::function<bool()> preferMirror;
  std::function<Task<std::string>()> clientVersion;
  std::function<void(const std::string& event, const nlohmann::json& properties)> sendEvent;

  static UpdaterEnvironment defaults();
};

// An observable UpdateState that tells its listeners of every new value, equal or not.
class UpdateStateNotifier : public ChangeNotifier {
 public:
  const UpdateState& value() const { return value_; }
  void set(UpdateState s) {
    value_ = std::move(s);
    notifyListeners();
  }

 private:
  UpdateState value_;
};

class AppUpdater {
 public:
  explicit AppUpdater(UpdaterEnvironment environment);
  ~AppUpdater();
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  static AppUpdater& instance();
  // Tests: the next instance() uses this environment (nothing: the default one).
  static void resetInstanceForTest(std::optional<UpdaterEnvironment> environment = std::nullopt);

  void start();
  Task<void> check(UpdateTrigger trigger, std::optional<bool> force = std::nullopt);
  Task<void> ensureChecked();
  Task<bool> download();
  void cancelDownload();
  Task<void> dismiss();
  Task<void> retry();
  Task<void> restartToUpdate();
  void linuxCommandCopied();
  Task<bool> installsInApp() const { return readyTask(true); }
  static Task<bool> consumeReconnectAfterUpdate();

  const UpdateState& value() const { return state_.value(); }
  const UpdateStateNotifier& state() const { return state_; }
  const ValueNotifier<int>& reconnectRequests() const { return reconnectRequests_; }
  UpdaterEnvironment& environment() { return env_; }

 private:
  Task<void> pendingReport();
  Task<void> runPendingReport();
  Task<void> autoStep(bool force);
  Task<nlohmann::json> baseProperties();
  void setState(UpdateState s);
  void failAt(const std::string& step, const UpdateFailure& failure);
  void ready(UpdateInstallMethod method, std::string command, std::optional<std::string> path);
  Task<void> refreshVpn(bool onlyWhenChanged);
  Task<void> finishDownload(std::shared_ptr<UpdateCancel> cancel, MonoTime started,
                            nlohmann::json base);
  void send(const std::string& event, const nlohmann::json& properties);

  UpdaterEnvironment env_;
  UpdateStateNotifier state_;
  ValueNotifier<int> reconnectRequests_{0};
  ScopedTimer resetTimer_;
  ScopedTimer firstTimer_;
  ScopedTimer periodicTimer_;
  std::shared_ptr<UpdateCancel> currentCancel_;
  bool started_ = false;
  bool checking_ = false;
  bool checkedOnce_ = false;
  bool installing_ = false;
  std::optional<std::string> lastAnnounced_;
  std::optional<std::string> stagedFile_;
  std::optional<Task<void>> pendingRun_;
  Subscription tunnelSubscription_;
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
