/*
 * Runs the start sequence: some steps are awaited in order under a time limit, others are spawned
 * and finish on their own. startup() drives it and reaches nearly all outside work through
 * startupSeams(). bounded() wraps the awaited steps and turns a timeout or an error into a log
 * line, so a slow or broken step does not stop the next one; answeredStartupStep() does the same
 * for steps that report a failure text. Cancellation is the exception that the handlers pass on.
 * Session restore comes first, since later steps depend on who is signed in.
 */
#include "services/startup/startup_steps.h"

#include <fmt/format.h>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/ga4_app_instance.h"
#include "services/install_attribution.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/separated_text.h"
#include "services/startup/cli_control_server.h"
#include "services/startup/startup_seams.h"
#include "services/startup/startup_state.h"
#include "utils/navigator_ready.h"
#include "utils/tv_device.h"

namespace quelvo {
namespace {
constexpr Logger kStartupStepsLog("STARTUP");

// A plain log line without a tag.
void say(const std::string& text) { logLine(LogLevel::info, text); }

// The four loads run one after another inside a single bounded step, so they share its 4 s, and an
// exception in one skips those after it.
Task<void> vpnListCache() {
  auto& s = startupSeams();
  co_await s.loadConnectionHistory();
  co_await s.loadPairSelectionMigration();
  co_await s.primeActiveServicesCache();
  co_await s.loadPreferredProtocol();
}

Task<void> cliControlSocket() {
  co_await MacosCliControlServer::applyPreference();
  co_await CliControlServer::instance().start();
}

// Runs again at each account change while signed in. The second report starts only after the first
// has finished without throwing.
Task<void> attachAttribution() {
  co_await InstallAttribution::attachIfSignedIn();
  co_await Ga4AppInstance::reportIfSignedIn();
}

Task<bool> notifierReady() {
  co_return co_await navigatorWhenReady(oskelNavigatorKey()) != nullptr;
}

// A step that answers its failure text (none when it went well), bounded like every step; its
// outcome goes to the log as `doneLine`, or `failureLine` and the text.
Task<void> answeredStartupStep(std::string name, std::string doneLine, std::string failureLine,
                               std::function<Task<std::optional<std::string>>()> step) {
  try {
    // The step is called inside the try, so an exception thrown while its task is being made is
    // also logged as a skip.
    auto running = step();
    // Two layers of optional: an empty outer one means the time ran out, an empty inner one means
    // success, and a filled inner one holds the failure text.
    auto answer = co_await withTimeout(running, kStartStepLimit);
    if (!answer) {
      kStartupStepsLog.warn("{} skipped: TimeoutException after {} s", name,
                            kStartStepLimit.count());
    } else if (!*answer) {
      say(doneLine);
    } else {
      say(failureLine + **answer);
    }
  } catch (...) {
    rethrowIfCancelled();
    kStartupStepsLog.warn("{} skipped: {}", name, currentErrorText());
  }
}

Task<void> reportTunnelCheck() {
  try {
    co_await startupSeams().reportTunnelCheckWhileClosed();
  } catch (...) {
    // Ordinary errors end here without a log line; cancellation still goes on to the caller.
    rethrowIfCancelled();
  }
}
}  // namespace

std::string currentErrorTypeName() { return describeCurrentException().type; }

std::string currentErrorText() { return describeCurrentException().logLine(); }

Task<void> bounded(std::string name, std::function<Task<void>()> action) {
  // Set before the action is called, so the name already points at this step while it hangs or
  // fails.
  startupStepName() = name;
  // The result is read after the try block: g++ 12 miscompiles a co_await inside a condition
  // inside a try block.
  bool finished = true;
  try {
    auto work = action();
    auto timed = withTimeout(work, kStartStepLimit);
    finished = co_await timed;
  } catch (...) {
    // Must come before the log line: otherwise a cancelled start would count as one skipped step
    // and carry on with the next.
    rethrowIfCancelled();
    kStartupStepsLog.warn("{} skipped: {}", name, currentErrorText());
  }
  if (!finished)
    kStartupStepsLog.warn("{} skipped: TimeoutException after {} s", name, kStartStepLimit.count());
}

Task<void> initNotifications() {
  return startupSeams().initNotifier(openFromNotification, notifierReady);
}

// Joins the repair note, if there is one, and the boot failures into one report, so two entries
// "a" and "b" are sent as "startup_boot a; b". Without entries nothing is sent.
void reportBootFailures() {
  std::vector<std::string> entries;
  if (prefsRepairNote()) entries.push_back(*prefsRepairNote());
  for (const auto& f : bootFailures()) entries.push_back(f);
  if (entries.empty()) return;
  startupSeams().appError("startup_boot " + joinedPieces(entries, "; "), "startup_boot", "unknown");
}

void reportStartupGate(const std::string& kind, const std::map<std::string, std::string>& details) {
  // A missing key gives an empty string instead of throwing: kind "slow" with only step "cache"
  // yields "startup_slow step=cache waited_ms=".
  auto value = [&](const char* key) {
    auto it = details.find(key);
    return it == details.end() ? std::string() : it->second;
  };
  startupSeams().appError(
      fmt::format("startup_{} step={} waited_ms={}", kind, value("step"), value("waited_ms")),
      "startup_gate", "unknown");
}

void installNetworkBackoff() {
  auto& s = startupSeams();
  keepForProcess(s.listenNetworkWake([](NetworkWakeKind kind) {
    startupSeams().resetApiBackoff(kind == NetworkWakeKind::wake ? "wake" : "network_change");
  }));
  keepForProcess(s.keepTokenFreshAfterBackoffResets());
  // Started after both hooks above are registered, so that the first event already finds them.
  s.startNetworkWakeWatch();
  spawn(reportTunnelCheck(), "tunnel network check");
}

Task<void> preloadHealthCheck() {
  return answeredStartupStep("health check", "HealthCheck done",
                             "HealthCheck failure = ", [] { return startupSeams().healthCheck(); });
}

Task<void> refreshTokenOnce() {
  return answeredStartupStep("token refresh", "RefreshToken updated", "RefreshToken failure = ",
                             [] { return startupSeams().refreshToken(); });
}

// Off TV five steps are awaited, so their limits add up to at most 20 s; on TV notifications are
// spawned and four remain, 16 s.
Task<void> startup() {
  auto& s = startupSeams();
  // Each step is held before its wait (g++ 12 mishandles temporaries inside co_await).
  auto session = bounded("session restore", [] { return startupSeams().restoreSession(); });
  co_await session;
  spawn(s.settleKestrixAlwaysOnForgetDebt(), "kestrix always-on forget");
  reportBootFailures();
  spawn(s.recordAppOpen(true), "app open");
  installNetworkBackoff();
  auto cache = bounded("vpn list cache", vpnListCache);
  co_await cache;
  auto onDemand =
      bounded("on-demand flag", [] { return startupSeams().syncKillSwitchFromNative(); });
  co_await onDemand;
  spawn(preloadHealthCheck(), "health check");
  spawn(refreshTokenOnce(), "token refresh");
  s.installSpeedTestScheduler();
  auto cli = bounded("cli control socket", cliControlSocket);
  co_await cli;
  auto notifications = bounded("notifications", initNotifications);
  if (TvDevice::active())
    spawn(notifications, "notifications");
  else
    co_await notifications;
  // Push has no token source on this desktop: no push open and no blocked-push fallback to start.
  spawn(s.registerPushIfSignedIn(), "push registration");
  spawn(AppleAdsAttribution::reportIfSignedIn(), "attribution");
  spawn(InstallAttribution::start(), "attribution");
  spawn(Ga4AppInstance::reportIfSignedIn(), "attribution");
  if (!TvDevice::active()) {
    s.startUpdater();
    spawn(AppMenuBridge::install(), "app menu");
  }
  // Covers sign-ins after the start. A revision change that leaves nobody signed in does nothing.
  keepForProcess(MyAPI::accountRevision().addListener([] {
    if (MyAPI::auth()) spawn(attachAttribution(), "attribution");
  }));
  spawn(s.restoreServiceRenewal(), "renewal restore");
  spawn(s.restoreChangeIp(), "change ip restore");
  spawn(s.restoreVpnOpen(), "vpn open restore");
  spawn(s.startShareLinks(), "share links");
  spawn(s.matchDeferredReferral(s.initialLinkHandled()), "deferred referral");
  // Marks the end of the awaited sequence only; spawned tasks may still be running.
  startupStepName() = "done";
}

}  // namespace quelvo
