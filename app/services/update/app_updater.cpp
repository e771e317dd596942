/*
 * Runs the updater as one state machine whose observable state moves from idle through checking,
 * available and downloading to ready, or to failed. Timers and callers enter through check();
 * download() then hands over to finishDownload(), which ends in ready() or failAt(), and
 * restartToUpdate() opens the staged package. Every check first waits for the one report on an
 * install left pending by an earlier run. Coroutines take a lifetime token before their first wait
 * and test it after resuming, because the object may be gone by then. Flags such as checking_ and
 * installing_ keep a second call from overlapping the first.
 */
#include "services/update/app_updater.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/my_vpn.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "services/update/http_update_transport.h"
#include "services/update/release_signature.h"
#include "services/update/update_cancel.h"
#include "services/update/update_download.h"
#include "services/update/update_installer.h"
#include "services/update_check/app_version.h"
#include "services/update_check/update_process_runner.h"
#include "utils/process_instance.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {
using nlohmann::json;
constexpr Logger kLog("AppUpdater");

// Empty means that instance() builds the default environment. It lives apart from the updater, so
// it can be set before one exists.
std::optional<UpdaterEnvironment>& instanceEnvironment() {
  static std::optional<UpdaterEnvironment> env;
  return env;
}

std::string updatesDirectory() {
  auto support = appSupportDir();
  if (!support) throw std::runtime_error(support.error().message);
  return joinPath(*support, "updates");
}

// The running client's version, as the update check reads it.
Task<std::string> runningVersion() {
  // An empty answer from the hook is replaced by the fallback version, so comparisons have
  // something to parse.
  std::string v = co_await UpdateCheck::hooks().clientVersion();
  if (v.empty()) v = UpdateCheck::clientVersionFallback();
  co_return v;
}

// Starts from a blank state, so the offer, method, command and failure of the previous state are
// dropped. Use copyWith() on the current state where these must survive.
UpdateState fresh(UpdatePhase phase, UpdateTrigger trigger) {
  UpdateState s;
  s.phase = phase;
  s.trigger = trigger;
  return s;
}

// Only the connected status counts as up; a tunnel in any other status is reported as down.
Task<bool> tunnelConnected() {
  Task<TunnelStatus> asking = MyVPN::status();
  co_return (co_await asking) == TunnelStatus::connected;
}

// Falls back to the name of the failure kind, so the event carries a reason even when the failure
// has none.
std::string reasonOf(const UpdateFailure& f) {
  return f.reason().empty() ? updateFailureKindName(f.kind()) : f.reason();
}
}  // namespace

UpdaterEnvironment UpdaterEnvironment::defaults() {
  UpdaterEnvironment e;
  e.installChannel = [] { return UpdateCheck::hooks().installChannel(); };
  e.check = [](bool force) { return UpdateCheck::check(force); };
  e.downloader = std::make_shared<UpdateDownloader>(std::make_shared<HttpUpdateTransport>(),
                                                    updatesDirectory, ReleaseSignature::verify);
  e.linuxInstall = [] { return UpdateCheck::linuxInstall(); };
  e.processRunner = std::make_shared<IoUpdateProcessRunner>();
  e.tunnelUp = tunnelConnected;
  e.tunnelChanges = [](std::function<void()> fn) {
    return MyVPN::connectionRevision().addListener(std::move(fn));
  };
  e.preferMirror = [] { return UpdateCheck::preferMirror(); };
  e.clientVersion = runningVersion;
  // Recorded whether the user is signed in or not.
  e.sendEvent = [](const std::string& event, const json& properties) {
    AppActionEvents::send(event, AppActionEvents::Props::parse(properties.dump()),
                          /*anywhere=*/true);
  };
  return e;
}

// Tunnel changes matter only while an update is ready, since that is when refreshVpn() stores the
// tunnel flag in the state.
AppUpdater::AppUpdater(UpdaterEnvironment environment) : env_(std::move(environment)) {
  if (env_.tunnelChanges) {
    tunnelSubscription_ = env_.tunnelChanges([this] {
      if (value().phase == UpdatePhase::ready) spawn(refreshVpn(true), "update-vpn");
    });
  }
}

// Invalidating the token before the members are destroyed makes coroutines that resume later leave
// without touching them.
AppUpdater::~AppUpdater() { lifetime_.invalidate(); }

AppUpdater& AppUpdater::instance() {
  auto& slot = processSlot<AppUpdater>();
  if (!slot)
    slot = std::make_unique<AppUpdater>(
        instanceEnvironment().value_or(UpdaterEnvironment::defaults()));
  return *slot;
}

void AppUpdater::resetInstanceForTest(std::optional<UpdaterEnvironment> environment) {
  processSlot<AppUpdater>().reset();
  instanceEnvironment() = std::move(environment);
}

// Null values are left out of the event, so callers may pass a property that has no value. An
// exception from the sink is logged and swallowed: a failed event must not break the update step
// that sent it.
void AppUpdater::send(const std::string& event, const json& properties) {
  json cleaned = json::object();
  for (auto& [k, v] : properties.items()) {
    if (!v.is_null()) cleaned[k] = v;
  }
  try {
    if (env_.sendEvent) env_.sendEvent(event, cleaned);
  } catch (const std::exception& e) {
    kLog.debug("event {}: {}", event, e.what());
  }
}

// All state changes go through here. Leaving upToDate cancels the timer that would clear the
// menu's result, so an old timer can't wipe a newer state.
void AppUpdater::setState(UpdateState s) {
  if (s.phase != UpdatePhase::upToDate) resetTimer_.cancel();
  state_.set(std::move(s));
}

// Keeps the offer of the current state, which retry() needs. The step must be "check", "download"
// or "install", because retry() picks its way by that text.
void AppUpdater::failAt(const std::string& step, const UpdateFailure& failure) {
  UpdateStateChange c;
  c.phase = UpdatePhase::failed;
  c.failure = failure;
  c.failedStep = step;
  c.received = 0;
  c.total = 0;
  setState(value().copyWith(c));
}

// The offer is copied before the wait, so the event names the version that was current when the
// step began. An unreadable version gives an empty "installed", while a cancellation still passes
// through.
Task<json> AppUpdater::baseProperties() {
  const auto offer = value().offer;
  std::string installed;
  try {
    installed = co_await env_.clientVersion();
  } catch (...) {
    rethrowIfCancelled();
  }
  json p = {{"platform", "linux"}, {"installed", installed}};
  if (offer) p["version"] = offer->version;
  co_return p;
}

// Works once per object; later calls return at once.
void AppUpdater::start() {
  if (started_ || UpdateCheck::disabled()) return;
  started_ = true;
  spawn(pendingReport(), "update-pending");
  firstTimer_ = scheduler().after(kUpdateFirstCheckDelay, [this] {
    // The argument is worked out when the timer fires. If a check already ran within the first 8
    // seconds, it is false and autoStep() only waits for the pending report. The periodic timer
    // starts here too, so its first run comes 14408 seconds after start().
    spawn(autoStep(!checkedOnce_), "update-auto");
    periodicTimer_ = scheduler().periodic(kUpdateCheckInterval, [this] {
      // Requests of the periodic check count as background work (the context is inherited).
      spawn(ClientDiagnostics::background([this] { return autoStep(true); }), "update-auto");
    });
  });
}

Task<void> AppUpdater::autoStep(bool force) {
  const Alive alive = lifetime_.token();
  co_await pendingReport();
  if (!alive) co_return;
  if (!checkedOnce_ || force) co_await check(UpdateTrigger::autoCheck, force);
}

// Without an explicit force, an automatic check passes false and any other trigger passes true. A
// running download or install is never disturbed by a check.
Task<void> AppUpdater::check(UpdateTrigger trigger, std::optional<bool> forceArg) {
  const Alive alive = lifetime_.token();
  const bool force = forceArg.value_or(trigger != UpdateTrigger::autoCheck);
  const UpdateState current = value();
  if (current.phase == UpdatePhase::downloading || current.phase == UpdatePhase::installing)
    co_return;
  // A ready package is kept and no new check is made. A request by the user only brings it back
  // into view by clearing the dismissed flag.
  if (current.phase == UpdatePhase::ready) {
    if (trigger != UpdateTrigger::autoCheck) {
      UpdateStateChange c;
      c.trigger = trigger;
      c.dismissed = false;
      setState(current.copyWith(c));
    }
    co_return;
  }
  if (checking_) co_return;
  // Set before the first wait, so a second call that arrives meanwhile returns instead of checking
  // in parallel.
  checking_ = true;
  checkedOnce_ = true;
  const bool interactive = trigger != UpdateTrigger::autoCheck;
  const UpdateState previous = current;
  const json trig = updateTriggerName(trigger);
  // Only an interactive check shows its progress. An automatic one leaves the old state visible
  // until it has a result.
  if (interactive) {
    setState(fresh(UpdatePhase::checking, trigger));
    send("update_check_started", {{"trigger", trig}, {"platform", "linux"}});
  }
  // The exception is held until checking_ has been cleared; if it left directly, the flag would
  // stay set and block all later checks.
  std::exception_ptr escaped;
  try {
    co_await pendingReport();
    if (!alive) co_return;
    const UpdateCheckResult result = co_await env_.check(force);
    if (!alive) co_return;
    std::string outcome;
    if (!result.offer && result.ok) {
      outcome = result.supported ? "up_to_date" : "unsupported";
      if (interactive) {
        setState(fresh(UpdatePhase::upToDate, trigger));
        // Only the menu's result disappears by itself. The timer is set after setState() and tests
        // the phase again when it fires.
        if (trigger == UpdateTrigger::menu) {
          resetTimer_ = scheduler().after(kUpdateMenuResultShown, [this] {
            if (value().phase == UpdatePhase::upToDate) setState(UpdateState{});
          });
        }
      } else {
        setState(UpdateState{});
      }
    } else if (!result.offer) {
      outcome = "error";
      if (interactive) {
        UpdateState s = fresh(UpdatePhase::failed, trigger);
        s.failure = UpdateFailure(UpdateFailureKind::network, "check");
        s.failedStep = "check";
        setState(s);
      } else {
        // A silent check that fails withdraws an offer that was available but leaves other states,
        // such as an earlier failure, as they were.
        setState(previous.phase == UpdatePhase::available ? UpdateState{} : previous);
      }
    } else {
      outcome = "available";
      const UpdateOffer& offer = *result.offer;
      // Both answers are fetched before any state is set, so listeners see the offer once and
      // complete. An interactive check ignores an earlier dismissal, since the user asked for the
      // result.
      const bool inApp = offer.target == UpdateTarget::download ? co_await installsInApp() : false;
      const bool dismissed = interactive ? false : co_await UpdateCheck::isDismissed(offer.version);
      if (!alive) co_return;
      // An automatic check that finds the version whose attempt failed keeps the failure and its
      // retry step on show. If 1.4.0 failed and 1.5.0 is found, the new offer replaces it.
      if (!interactive && previous.phase == UpdatePhase::failed && previous.offer &&
          previous.offer->version == offer.version) {
        setState(previous);
      } else {
        UpdateState s = fresh(UpdatePhase::available, trigger);
        s.offer = offer;
        s.installsInApp = inApp;
        s.dismissed = dismissed;
        setState(s);
      }
    }
    // Interactive checks always report their result, automatic ones only a version not announced
    // last. If each periodic check finds 1.4.0, one event is sent; finding 1.5.0 sends another.
    if (interactive || (outcome == "available" && result.offer->version != lastAnnounced_)) {
      json p = {{"trigger", trig}, {"result", outcome}, {"platform", "linux"}};
      if (result.offer) p["version"] = result.offer->version;
      send("update_check_finished", p);
    }
    if (outcome == "available") lastAnnounced_ = result.offer->version;
  } catch (...) {
    escaped = std::current_exception();
  }
  if (!alive) co_return;
  checking_ = false;
  if (escaped) std::rethrow_exception(escaped);
}

// Runs an unforced automatic check only if none has been started and the state is idle; otherwise
// it returns a finished task and does not wait for a check under way.
Task<void> AppUpdater::ensureChecked() {
  if (checkedOnce_ || checking_ || value().phase != UpdatePhase::idle) return readyTask();
  return check(UpdateTrigger::autoCheck);
}

// The result tells whether a download was started or already done, not whether it succeeded;
// failures appear in the state. False means the offer is missing or can't be installed in the app.
Task<bool> AppUpdater::download() {
  const Alive alive = lifetime_.token();
  const UpdateState current = value();
  if (!current.offer || current.offer->target != UpdateTarget::download || !current.installsInApp)
    co_return false;
  if (current.phase == UpdatePhase::downloading || current.phase == UpdatePhase::ready)
    co_return true;
  auto cancel = std::make_shared<UpdateCancel>();
  currentCancel_ = cancel;
  const MonoTime started = scheduler().now();
  UpdateStateChange c;
  c.phase = UpdatePhase::downloading;
  c.received = 0;
  c.total = 0;
  // The phase changes before the first wait, so a second call sees downloading and returns true
  // without starting another transfer.
  setState(current.copyWith(c));
  const json base = co_await baseProperties();
  if (!alive) co_return true;
  send("update_download_started", base);
  auto finishing = finishDownload(cancel, started, base);
  co_await finishing;
  if (!alive) co_return true;
  // Another download may have stored its own cancel object by now; comparing the pointers avoids
  // dropping that one.
  if (currentCancel_ == cancel) currentCancel_.reset();
  co_return true;
}

// Every outcome is turned into a state here. Failures are only noted in the handlers and dealt
// with after the try block, where a cancel is told apart from a real failure.
Task<void> AppUpdater::finishDownload(std::shared_ptr<UpdateCancel> cancel, MonoTime started,
                                      json base) {
  const Alive alive = lifetime_.token();
  std::optional<UpdateFailure> failure;
  bool unexpected = false;
  try {
    const auto install = co_await env_.linuxInstall();
    if (!alive) co_return;
    const auto key = directUpdateKey(env_.installChannel(),
                                     install ? std::optional(install->package) : std::nullopt);
    if (!key) throw UpdateFailure(UpdateFailureKind::install, "no_key");
    // With the repository set up there is nothing to fetch: the state goes straight to ready with
    // a command to copy and no package path.
    if (install->repoConfigured) {
      ready(UpdateInstallMethod::linuxRepoCommand, linuxUpdateCommand(*install, std::nullopt),
            std::nullopt);
      json p = base;
      p["method"] = "linuxRepoCommand";
      send("update_download_finished", p);
      co_return;
    }
    const bool preferMirror = env_.preferMirror();
    const SignedManifest signedManifest =
        co_await env_.downloader->fetchSignedManifest(preferMirror);
    if (!alive) co_return;
    auto entry = signedManifest.manifest.files.find(*key);
    if (entry == signedManifest.manifest.files.end())
      throw UpdateFailure(UpdateFailureKind::integrity, "no_entry");
    const ReleaseFile file = entry->second;
    const auto fileVersion = AppVersion::tryParse(file.version);
    const auto running = AppVersion::tryParse(co_await env_.clientVersion());
    if (!alive) co_return;
    // The signed entry must be newer than the running client. If both are 2.3.0 the comparison
    // gives 0 and the state becomes upToDate without a transfer. A running version that can't be
    // parsed does not stop the download.
    if (!fileVersion || (running && fileVersion->compareFull(*running) <= 0)) {
      setState(fresh(UpdatePhase::upToDate, UpdateTrigger::autoCheck));
      co_return;
    }
    env_.downloader->prune(UpdateDownloader::fileNameFor(file));
    auto lastPercent = std::make_shared<std::optional<int64_t>>();
    UpdateDownloader::Progress onProgress = [this, alive, cancel, lastPercent](int64_t received,
                                                                               int64_t total) {
      // Progress that arrives after a cancel is ignored. Listeners are told once per whole
      // percent: 500 and 505 of 1000 bytes both give 50, so the second is skipped. An unknown
      // total counts as 0 percent, and the first call always passes because no percent is stored
      // yet.
      if (!alive || cancel->cancelled()) return;
      const int64_t percent = total < 1 ? 0 : received * 100 / total;
      if (*lastPercent == percent) return;
      *lastPercent = percent;
      UpdateStateChange p;
      p.received = received;
      p.total = total;
      setState(value().copyWith(p));
    };
    auto transfer = env_.downloader->download(file, *cancel, std::move(onProgress), preferMirror);
    const std::string path = co_await transfer;
    if (!alive) co_return;
    // The transfer may finish just as the user cancels. Throwing here sends that case down the
    // cancel path instead of showing a ready package.
    if (cancel->cancelled()) throw UpdateFailure(UpdateFailureKind::network, "cancelled");
    // The manifest may name another version than the check did. The offer then follows the file
    // that was really fetched, so dismissals and events refer to the right version.
    if (value().offer && value().offer->version != file.version) {
      UpdateStateChange o;
      o.offer = UpdateOffer{file.version, UpdateTarget::download, value().offer->uri};
      setState(value().copyWith(o));
    }
    const auto again = co_await env_.linuxInstall();
    if (!alive) co_return;
    if (!again) throw UpdateFailure(UpdateFailureKind::install, "no_package");
    // Stored before ready() because retry() needs it to repeat a failed install without a new
    // download.
    stagedFile_ = path;
    ready(UpdateInstallMethod::linuxPackage, linuxUpdateCommand(*again, path), path);
    json p = base;
    p["version"] = file.version;
    p["source"] = signedManifest.source;
    p["bytes"] = file.bytes;
    p["seconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(scheduler().now() - started).count();
    p["method"] = value().method ? updateInstallMethodName(*value().method) : nullptr;
    send("update_download_finished", p);
    co_return;
  } catch (const UpdateFailure& f) {
    failure = f;
  } catch (const std::exception& e) {
    kLog.debug("download: {}", e.what());
    unexpected = true;
  }
  if (!alive) co_return;
  json p = base;
  // Only a failure of the download itself counts as the cancel; other errors stay unexpected.
  if (failure && cancel->cancelled()) {
    // A cancel is no failure: the offer stays and returns to available, so the download can be
    // started again.
    UpdateStateChange c;
    c.phase = UpdatePhase::available;
    c.received = 0;
    c.total = 0;
    setState(value().copyWith(c));
    p["reason"] = "cancelled";
  } else if (failure) {
    failAt("download", *failure);
    p["reason"] = reasonOf(*failure);
    p["kind"] = updateFailureKindName(failure->kind());
  } else if (unexpected) {
    failAt("download", UpdateFailure(UpdateFailureKind::network, "unexpected"));
    p["reason"] = "unexpected";
  }
  send("update_download_failed", p);
}

void AppUpdater::ready(UpdateInstallMethod method, std::string command,
                       std::optional<std::string> path) {
  UpdateStateChange c;
  c.phase = UpdatePhase::ready;
  c.method = method;
  c.linuxCommand = std::move(command);
  c.packagePath = std::move(path);
  setState(value().copyWith(c));
  // Must follow setState(), as refreshVpn() drops its answer unless the phase is ready. False
  // makes it store the answer even when the flag is unchanged.
  spawn(refreshVpn(false), "update-vpn");
}

Task<void> AppUpdater::refreshVpn(bool onlyWhenChanged) {
  const Alive alive = lifetime_.token();
  bool up = false;
  try {
    up = co_await env_.tunnelUp();
  } catch (...) {
    rethrowIfCancelled();
    up = false;
  }
  // The phase may have changed while the tunnel was asked, and a late answer must not alter
  // another phase.
  if (!alive || value().phase != UpdatePhase::ready) co_return;
  if (onlyWhenChanged && value().vpnConnected == up) co_return;
  UpdateStateChange c;
  c.vpnConnected = up;
  setState(value().copyWith(c));
}

Task<void> AppUpdater::restartToUpdate() {
  const Alive alive = lifetime_.token();
  const UpdateState s = value();
  if (s.phase != UpdatePhase::ready || installing_ || !s.method || !s.offer) co_return;
  // The phase stays ready during the install step, so this flag alone keeps a second call out.
  // Every path that ends with the object alive clears it.
  installing_ = true;
  const UpdateInstallMethod method = *s.method;
  bool up = false;
  try {
    up = co_await env_.tunnelUp();
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!alive) co_return;
  json base = co_await baseProperties();
  if (!alive) co_return;
  json started = base;
  started["method"] = updateInstallMethodName(method);
  started["vpn_connected"] = up;
  send("update_install_started", started);
  std::optional<UpdateFailure> failure;
  try {
    if (method == UpdateInstallMethod::linuxPackage) {
      if (auto path = value().packagePath) {
        std::vector<std::string> args{*path};
        // A zero exit code means only that the opener accepted the package, not that it was
        // installed. So success leaves the state at ready and the user can open the package again.
        const auto r = co_await env_.processRunner->run("xdg-open", std::move(args));
        if (!alive) co_return;
        json action = base;
        action["action"] = "open_package";
        action["ok"] = r.exitCode == 0;
        send("update_linux_action", action);
        if (r.exitCode != 0) throw UpdateFailure(UpdateFailureKind::install, "xdg_open");
      }
    } else if (method != UpdateInstallMethod::linuxRepoCommand) {
      // The installers of other platforms are not part of this client.
      throw UpdateFailure(UpdateFailureKind::install, "no_stage");
    }
  } catch (const UpdateFailure& f) {
    failure = f;
  } catch (const std::exception& e) {
    kLog.debug("install: {}", e.what());
    failure = UpdateFailure(UpdateFailureKind::install, "unexpected");
  }
  if (!alive) co_return;
  if (failure) {
    failAt("install", *failure);
    json p = base;
    p["method"] = updateInstallMethodName(method);
    p["reason"] = failure->reason();
    send("update_install_failed", p);
  }
  installing_ = false;
}

void AppUpdater::linuxCommandCopied() {
  // The object and token are parameters, not captures: parameters are kept in the coroutine frame,
  // while captures would go with the temporary lambda at the first suspension.
  spawn(
      [](AppUpdater* self, Alive alive) -> Task<void> {
        json p = co_await self->baseProperties();
        if (!alive) co_return;
        p["action"] = "copy_command";
        p["method"] =
            self->value().method ? json(updateInstallMethodName(*self->value().method)) : json();
        self->send("update_linux_action", p);
      }(this, lifetime_.token()),
      "update-copied");
}

Task<void> AppUpdater::retry() {
  const UpdateState s = value();
  if (s.failedStep == "check" || !s.offer) {
    // An automatic trigger becomes manual, because the user asked for this retry and should see
    // its progress and result.
    co_await check(s.trigger == UpdateTrigger::autoCheck ? UpdateTrigger::manual : s.trigger);
    co_return;
  }
  if (s.failedStep == "install" && s.method && stagedFile_) {
    UpdateStateChange c;
    c.phase = UpdatePhase::ready;
    setState(s.copyWith(c));
    co_await restartToUpdate();
    co_return;
  }
  // Going back to available first keeps download() from returning early on a ready phase.
  UpdateStateChange c;
  c.phase = UpdatePhase::available;
  setState(s.copyWith(c));
  co_await download();
}

void AppUpdater::cancelDownload() {
  const UpdateState s = value();
  // Cancelling a download that an automatic offer led to also dismisses that version, so later
  // automatic checks mark it as dismissed. An offer the user asked for is only cancelled.
  if (s.offer && s.trigger == UpdateTrigger::autoCheck) {
    UpdateStateChange c;
    c.dismissed = true;
    c.failure = s.failure;
    c.failedStep = s.failedStep;
    setState(s.copyWith(c));
    spawn(UpdateCheck::dismiss(s.offer->version), "update-dismiss");
  }
  if (currentCancel_) currentCancel_->cancel();
}

Task<void> AppUpdater::dismiss() {
  const Alive alive = lifetime_.token();
  const UpdateState s = value();
  if (s.phase == UpdatePhase::downloading) {
    cancelDownload();
    co_return;
  }
  if (s.offer && (s.phase == UpdatePhase::available || s.phase == UpdatePhase::ready)) {
    UpdateStateChange c;
    c.dismissed = true;
    setState(s.copyWith(c));
    co_await UpdateCheck::dismiss(s.offer->version);
    if (!alive) co_return;
  }
  // Read again because the state may have changed during the wait. Only results of a check are
  // cleared to idle; a failed download or install stays, so it can be retried.
  const UpdateState now = value();
  if (now.phase == UpdatePhase::upToDate ||
      (now.phase == UpdatePhase::failed && now.failedStep == "check")) {
    setState(UpdateState{});
  }
}

// The first call starts the report and keeps its task; later calls get the same task. The report
// thus runs once per object, however many checks wait for it.
Task<void> AppUpdater::pendingReport() {
  if (!pendingRun_) pendingRun_ = runPendingReport();
  return *pendingRun_;
}

Task<void> AppUpdater::runPendingReport() {
  const Alive alive = lifetime_.token();
  try {
    Prefs& prefs = *co_await Prefs::instance();
    if (!alive) co_return;
    const auto record = prefs.getStringList(kUpdatePendingInstallPref);
    // The record holds the target version, the version before, the method and the time, in this
    // order. A shorter one is ignored.
    if (!record || record->size() < 4) co_return;
    const std::string target = (*record)[0], from = (*record)[1], method = (*record)[2],
                      at = (*record)[3];
    const std::string running = co_await env_.clientVersion();
    if (!alive) co_return;
    const auto t = AppVersion::tryParse(target);
    const auto r = AppVersion::tryParse(running);
    // A client newer than the target also counts as updated: target 2.0.0 and running 2.1.0 pass.
    // A version that can't be parsed counts as not applied.
    const bool applied = t && r && r->compareFull(*t) >= 0;
    if (!applied) {
      // Other methods may still be at work, so a record up to 180 seconds old is kept for a later
      // start: at 60 seconds nothing is reported, at 300 the failure is. An unreadable time gets
      // no grace.
      if (method != "innoSilent" && method != "macReplace") {
        if (auto when = parseLenientDate(at);
            when && saturatingSince(scheduler().wallNow(), when->time) <= kPendingInstallGrace) {
          co_return;
        }
      }
      // The record goes before the event, so one failed install is reported once. Dismissing the
      // target keeps automatic checks from pushing it again.
      co_await prefs.remove(kUpdatePendingInstallPref);
      co_await UpdateCheck::dismiss(target);
      if (!alive) co_return;
      send("update_install_failed", {{"platform", "linux"},
                                     {"version", target},
                                     {"installed", running},
                                     {"method", method},
                                     {"reason", "not_applied"}});
      co_return;
    }
    co_await prefs.remove(kUpdatePendingInstallPref);
    if (!alive) co_return;
    if (value().phase == UpdatePhase::failed) setState(UpdateState{});
    env_.downloader->prune(std::nullopt);
    send("update_installed",
         {{"platform", "linux"}, {"from", from}, {"to", running}, {"method", method}});
  } catch (const std::exception& e) {
    kLog.debug("pending install: {}", e.what());
  }
}

Task<bool> AppUpdater::consumeReconnectAfterUpdate() {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    const auto at = prefs.getInt(kUpdateReconnectPref);
    if (!at) co_return false;
    // Removed before its age is judged, so the marker works at most once, even if expired. It is
    // valid from 0 up to but not including 900000 ms; a negative age, as after the clock was set
    // back, gives false.
    co_await prefs.remove(kUpdateReconnectPref);
    const int64_t age = wallNowMs() - *at;
    co_return age >= 0 && age < std::chrono::milliseconds(kReconnectMarkerLife).count();
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

}  // namespace quelvo
