/*
 * Takes the process from launch to a running widget tree. appMain first makes the synchronous
 * installs, then awaits the restores one after another through helpers that log an error, go on
 * after a time-out and let only cancellation through. Results travel in process-wide state, not in
 * return values: initTranslations may set startLanguage(), which rootViewTree reads, and
 * bootFailures() collects what the endpoint, prefs and translation steps missed. The endpoint
 * selections are spawned, so the window does not wait for them.
 */
#include "composition/app_main.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/locale_tag.h"
#include "my_app.h"
#include "services/fold_regions.h"
#include "services/quality/app_start_timing.h"
#include "services/startup/license_registry.h"
#include "services/startup/startup_seams.h"
#include "services/startup/startup_state.h"
#include "services/startup/startup_steps.h"
#include "services/startup/startup_support_link.h"
#include "utils/tv_device.h"
#include "widgets/app_host.h"
#include "widgets/root_view.h"
#include "widgets/startup_gate.h"
#include "widgets/translation_scope.h"

namespace quelvo {
namespace {
constexpr Logger kLog("STARTUP");

// Awaits a restore at most kRestoreLimit; a failure or the time-out is logged and goes to the
// boot report under the restore's name, and the start goes on.
Task<void> boundedRestore(std::string name, std::function<Task<void>()> action,
                          Duration limit = kRestoreLimit) {
  bool finished = false;
  try {
    auto restore = action();
    auto timed = withTimeout(restore, limit);
    // True means the restore completed in time, false means the limit passed. A restore that hangs
    // under the name "site endpoint restore" therefore adds "site endpoint restore:
    // TimeoutException"; one that throws adds its error type instead.
    finished = co_await timed;
  } catch (...) {
    // Must come first in the handler: a cancelled start has to unwind here, not be noted as a
    // failed restore and carry on.
    rethrowIfCancelled();
    kLog.warn("{} skipped: {}", name, currentErrorText());
    bootFailures().push_back(name + ": " + currentErrorTypeName());
    co_return;
  }
  if (finished) co_return;
  kLog.warn("{} skipped: TimeoutException after {} ms", name, limit.count());
  bootFailures().push_back(name + ": TimeoutException");
}

Task<void> repairPrefs() {
  auto repair = startupSeams().prefsRepair();
  // Assigned only when the repair completes, so a repair that throws leaves the note as it was.
  prefsRepairNote() = co_await repair;
}

Task<void> initTranslations() {
  bool finished = false;
  try {
    auto init = startupSeams().translationsInit();
    auto timed = withTimeout(init, kTranslationsLimit);
    finished = co_await timed;
    if (!finished) {
      bootFailures().push_back("localization: TimeoutException");
      kLog.warn("localization init skipped: TimeoutException after {} s",
                kTranslationsLimit.count());
    }
  } catch (...) {
    rethrowIfCancelled();
    bootFailures().push_back("localization: " + currentErrorTypeName());
    kLog.warn("localization init skipped: {}", currentErrorText());
  }
  // Reached after a time-out and after an error alike, since a throw skips the assignment to
  // finished. Without it the tree would start with whatever startLanguage() held before.
  if (!finished) startLanguage() = LocaleTag::platformDefault().languageCode;
}

// Applies the identity even when the load failed, with whatever is there by then. Only
// cancellation skips the apply.
Task<void> loadAndApplyIdentity(Task<void> load) {
  try {
    co_await load;
  } catch (...) {
    rethrowIfCancelled();
    kLog.warn("client identity: {}", currentErrorText());
  }
  startupSeams().applyClientIdentity();
}

Task<void> loadClientIdentity() {
  auto loaded = loadAndApplyIdentity(startupSeams().clientIdentityLoad());
  // On the time-out apply what is there; the load applies again when it completes.
  auto timed = withTimeout(loaded, kClientIdentityLimit);
  const bool finished = co_await timed;
  if (!finished) startupSeams().applyClientIdentity();
}

Task<void> refreshDaemonProtocols() {
  // Starts as true so that a throw logs its own line and not the time-out line as well. Only an
  // empty result from withTimeout, which means the limit passed, turns it false.
  bool finished = true;
  try {
    auto refresh = startupSeams().refreshDaemonProtocols();
    auto timed = withTimeout(refresh, kDaemonProtocolsLimit);
    finished = (co_await timed).has_value();
  } catch (...) {
    rethrowIfCancelled();
    kLog.warn("daemon protocols skipped: {}", currentErrorText());
  }
  if (!finished)
    kLog.warn("daemon protocols skipped: TimeoutException after {} s",
              kDaemonProtocolsLimit.count());
}

void afterNextFrame(std::function<void()> callback) {
  if (RootView* root = RootView::current()) {
    root->addPostFrameCallback(std::move(callback));
    // A post-frame callback waits for a frame, so one is requested here in case nothing else asks
    // for it.
    root->scheduleFrame();
  }
}
}  // namespace

Widget rootViewTree() {
  // The language is read when the tree is built, so initTranslations has to be over before this
  // call.
  return TranslationScope({.startLanguage = startLanguage(),
                           .child = MakeStartupGate({.startRoutine = startup,
                                                     .child = MakeMyApp(),
                                                     .stuckLimit = kStartupStuckLimit,
                                                     .reporter = reportStartupGate,
                                                     .supportOpener = openStartupSupport})});
}

Task<void> appMain(std::vector<std::string> args) {
  auto& s = startupSeams();
  AppStartTiming::begin();
  // args is moved from here on; later steps read desktopLaunchArgs() instead.
  desktopLaunchArgs() = std::move(args);
  s.installReconnectHoldOverrides();
  s.installLifecycleTracking();
  s.installPrefsStore();
  s.installApiHooks();
  s.setExitHandler([] { return startupSeams().handOverBeforeExit(); });
  s.installErrorHooks();
  s.installTrustAnchors();
  LicenseRegistry::add({.package = "Noto Sans Arabic",
                        .text = [] { return readAssetText(kArabicFontLicenseAsset); }});
  s.installNopayBoot();

  // Each task is held before its wait (g++ 12 mishandles temporaries inside co_await).
  auto prefs = boundedRestore("prefs repair", repairPrefs);
  co_await prefs;
  auto api =
      boundedRestore("api endpoint restore", [] { return startupSeams().apiEndpointRestore(); });
  co_await api;
  // Spawned only after the restore has ended or run out of time, so the selection follows the
  // restored endpoint and does not delay the start.
  spawn(startupSeams().apiEndpointSelect(), "api endpoint select");
  auto site =
      boundedRestore("site endpoint restore", [] { return startupSeams().siteEndpointRestore(); });
  co_await site;
  startupSeams().installSiteBaseSource();
  spawn(startupSeams().siteEndpointSelect(), "site endpoint select");

  auto translations = initTranslations();
  co_await translations;
  TvDevice::adoptLaunchArguments(desktopLaunchArgs());
  auto identity = loadClientIdentity();
  co_await identity;
  auto protocols = refreshDaemonProtocols();
  co_await protocols;
  spawn(FoldRegions::start(), "fold regions");

  kLog.info("root view tree starts");
  runApp(rootViewTree());
  // afterNextFrame does nothing without a current root view, so it is handed over after runApp.
  AppStartTiming::afterRunApp(afterNextFrame);
}

}  // namespace quelvo
