/*
 * Runs one automatic fix for a service: it measures the network, collects a device report, asks
 * the server for a fix and polls until the answer settles into a phase for the screen. A run takes
 * a number from run_ and checks it after its awaits; a newer run, an expired check, disposal or an
 * account change makes the older coroutine leave quietly. Phases change through _set, which
 * records and notifies. The coroutines hold the controller by shared_from_this, so it must be
 * owned by a shared_ptr.
 */
#include "features/autofix/autofix_controller.h"

#include <algorithm>
#include <any>

#include "features/autofix/autofix_events.h"
#include "features/autofix/autofix_paid_route.h"
#include "features/autofix/autofix_trigger.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/autofix_api.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/telemetry/app_action_events.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {

namespace {

constexpr Logger kControllerLog("autofix");

// Only integer details are kept.
std::optional<int64_t> integerDetails(const std::any& details) {
  // any_cast matches the exact type only, so int and int64_t are tried separately; a string or a
  // double gives nullopt.
  if (const auto* v = std::any_cast<int64_t>(&details)) return *v;
  if (const auto* v = std::any_cast<int>(&details)) return *v;
  return std::nullopt;
}

// Looks for the prefix at position 0 only: "free:12" matches, "x-free:12" does not.
bool isFreeServiceId(const std::string& id) { return id.rfind("free:", 0) == 0; }

// Stands in for a network check that did not answer in time. The stuck flag is what _start acts
// on, before it looks at the facts left at their defaults here.
AutofixNetworkFacts timedOutFacts() {
  AutofixNetworkFacts facts;
  facts.wasConnected = true;
  facts.link = true;
  facts.stuck = true;
  return facts;
}

// Reduces a language code to its first part: "pt_BR" gives "pt", " ZH-Hans" gives "zh", and "CN"
// is read as "zh" too.
std::string languagePart(std::string_view code) {
  std::string text = lowerAscii(trimText(code));
  const size_t cut = text.find_first_of("-_");
  if (cut != std::string::npos) text.resize(cut);
  return text == "cn" ? "zh" : text;
}

std::optional<std::string> nameIn(const std::vector<std::pair<std::string, std::string>>& names,
                                  const std::string& language) {
  for (const auto& [lang, name] : names) {
    // A blank name is passed over as if it were not listed, so the caller can fall back to its
    // next source.
    const std::string trimmed = trimText(name);
    if (!trimmed.empty() && AutofixController::sameLanguage(lang, language)) return trimmed;
  }
  return std::nullopt;
}

}  // namespace

std::string_view phaseName(AutofixPhase phase) {
  // The names are found by position, so they must keep the order of the enum's members. A new
  // phase needs its name in the same place and a larger count.
  static constexpr MemberNames<16> kNames{
      "idle",        "preparing", "noInternet",  "starting",     "checking", "ready",
      "noSolution",  "failed",    "applying",    "reconnecting", "done",     "notHelped",
      "unconfirmed", "checkout",  "tunnelStuck", "forceStopping"};
  return memberName(kNames, phase, "idle");
}

// The phases in which the user waits for an answer, and so the ones expireCheck may end.
bool isWaitingPhase(AutofixPhase phase) {
  return phase == AutofixPhase::preparing || phase == AutofixPhase::starting ||
         phase == AutofixPhase::checking;
}

// The account's revision, owner and request scope are captured once, so a controller belongs to
// one account for its whole life and goes quiet when that account changes.
AutofixController::AutofixController(std::string serviceId, AutofixCallbacks callbacks)
    : serviceId_(std::move(serviceId)),
      callbacks_(std::move(callbacks)),
      accountRevision_(MyAPI::accountRevision().value()),
      accountOwner_(MyAPI::_accessTokenOwner(MyAPI::_accessToken())),
      scope_(MyAPI::captureAccountRequestScope()) {}

AutofixController::~AutofixController() = default;

bool AutofixController::isCurrentAccount() const {
  return accountRevision_ == MyAPI::accountRevision().value() &&
         accountOwner_ == MyAPI::_accessTokenOwner(MyAPI::_accessToken());
}

bool AutofixController::_runCurrent(int64_t run) const {
  // With run_ at 3, a coroutine that started as run 2 gets false here and leaves without touching
  // the newer run's state.
  return !disposed_ && run == run_ && isCurrentAccount();
}

std::optional<AutofixDeviceReport> AutofixController::deviceReport() const {
  // The report is given out only while the account it was collected for is still the current one.
  if (!isCurrentAccount()) return std::nullopt;
  return deviceReport_;
}

void AutofixController::_set(AutofixPhase phase) {
  // After disposal or an account change the phase stays as it was and nobody is notified.
  if (disposed_ || !isCurrentAccount()) return;
  phase_ = phase;
  // Recorded after the phase is stored, so the record names the new phase, and before the
  // listeners run.
  _operation("phase_changed");
  notifyListeners();
}

void AutofixController::_fail(const std::optional<std::string>& code,
                              const std::optional<int64_t>& details) {
  // The error is stored before the phase changes, so listeners woken by the failed phase already
  // read the right code and details.
  error_ = code;
  details_ = details;
  _set(AutofixPhase::failed);
}

void AutofixController::_operation(const std::string& reason) const {
  if (!isCurrentAccount()) return;
  nlohmann::ordered_json props = ClientDiagnostics::context();
  props["action"] = "autofix_operation";
  props["state"] = phaseName(phase_);
  props["reason"] = reason;
  props["service_id"] = serviceId_;
  // A missing fix or attempt is sent as null, so both keys are present in the record.
  props["fix_id"] = state_ ? nlohmann::ordered_json(state_->fixId) : nlohmann::ordered_json();
  props["attempt_id"] = attemptId_ ? nlohmann::ordered_json(*attemptId_) : nlohmann::ordered_json();
  if (auto& record = operationRecorder()) record("ui_action", std::move(props));
}

AutofixController::OperationRecorder& AutofixController::operationRecorder() {
  // Returned by reference, so it can be replaced from outside; an empty function switches the
  // recording off.
  static OperationRecorder recorder = [](std::string name, nlohmann::ordered_json props) {
    AppActionEvents::send(name, std::move(props));
  };
  return recorder;
}

void AutofixController::resetForTest() {
  operationRecorder() = [](std::string name, nlohmann::ordered_json props) {
    AppActionEvents::send(name, std::move(props));
  };
}

void AutofixController::event(const std::string& name, const nlohmann::ordered_json& extra,
                              std::optional<AutofixKind> kind) const {
  TelemetryProps props = TelemetryProps::object();
  if (attemptId_) props["attempt_id"] = *attemptId_;
  if (extra.is_object()) {
    // The extra fields are laid over the attempt id, so an "attempt_id" among them would win.
    // Anything that is not an object is ignored.
    for (const auto& [key, value] : extra.items()) props[key] = value;
  }
  AutofixEventArgs args;
  args.accountOwner = accountOwner_;
  args.accountRevision = accountRevision_;
  if (state_) args.fixId = state_->fixId;
  args.kind = kind;
  AutofixEvents::send(name, props, serviceId_, args);
}

std::optional<AutofixSolution> AutofixController::option(int64_t index) const {
  if (!state_) return std::nullopt;
  // Index 0 is the main solution and the alternatives follow from 1. With two alternatives, 0 to 2
  // are valid, while 3 and -1 give nullopt. The lower bound is tested before the cast, since a
  // negative index would become a huge unsigned one.
  if (index == 0) return state_->solution;
  if (index >= 1 && static_cast<size_t>(index) <= state_->alternatives.size()) {
    return state_->alternatives[static_cast<size_t>(index - 1)];
  }
  return std::nullopt;
}

std::string AutofixController::closeStatus() const {
  // The local failure goes before the server's status: a run that timed out while the server still
  // said running closes as failed.
  if (phase_ == AutofixPhase::failed) return "failed";
  if (!state_) return "starting";
  return std::string(wireName(state_->status));
}

bool AutofixController::sameLanguage(std::string_view a, std::string_view b) {
  const std::string left = languagePart(a);
  // An empty code matches nothing, not even another empty code.
  return !left.empty() && left == languagePart(b);
}

std::string AutofixController::placeName(const AutofixPlace& place,
                                         const std::string& language) const {
  const auto catalogue = placeNames_.find(place.region);
  static const std::vector<std::pair<std::string, std::string>> kNoNames;
  const auto& listed = catalogue == placeNames_.end() ? kNoNames : catalogue->second;
  // The wanted language is tried in both sources before English is. If the place only has the
  // English "Vienna" and the catalogue has the German "Wien", a German reader gets "Wien". Without
  // a usable name the plain city is shown, and without that the region.
  if (auto name = nameIn(place.cityNames, language)) return *name;
  if (auto name = nameIn(listed, language)) return *name;
  if (auto name = nameIn(place.cityNames, "en")) return *name;
  if (auto name = nameIn(listed, "en")) return *name;
  const std::string city = trimText(place.city);
  return city.empty() ? place.region : city;
}

Task<AutofixPlaceNames> AutofixController::catalogPlaceNames(
    std::optional<AccountRequestScope> scope) {
  AutofixPlaceNames names;
  std::vector<VpnCountry> countries;
  try {
    PackageListArgs args;
    args.accountScope = std::move(scope);
    auto loading = PackageListApi::getFullPackageList(args);
    const auto answer = co_await loading;
    if (answer.isSuccess() && answer.value()) countries = *answer.value();
  } catch (...) {
    // A failed load leaves the list empty and so yields no names, but a cancellation must go on to
    // the caller.
    rethrowIfCancelled();
  }
  for (const auto& country : countries) {
    for (const auto& package : country.packages) {
      if (!package.location || package.location->empty() || package.cityNames.empty()) continue;
      std::vector<std::pair<std::string, std::string>> list;
      for (const auto& n : package.cityNames) list.emplace_back(n.lang, n.name);
      // Packages at the same location overwrite one another, so the last one with names decides.
      names[*package.location] = std::move(list);
    }
  }
  co_return names;
}

Task<void> AutofixController::_ensurePlaces() {
  if (placesLoaded_) co_return;
  // Set before the first suspension so that a second call does not load again. A load that failed
  // or ran out of time is not repeated either; names then come from the place itself.
  placesLoaded_ = true;
  auto self = shared_from_this();
  try {
    auto loading = withTimeout(catalogPlaceNames(scope_), kAutofixPlaceNamesLimit);
    auto loaded = co_await loading;
    if (loaded && !disposed_) placeNames_ = std::move(*loaded);
  } catch (...) {
    rethrowIfCancelled();
  }
}

// ---- the run ----

void AutofixController::start() {
  if (disposed_ || !isCurrentAccount()) return;
  auto self = shared_from_this();
  // The lambda holds the controller, so it stays alive until _start takes its own reference.
  spawn(ReconnectHold::bypassCheck([self] { return self->_start(); }), "autofix start");
}

Task<void> AutofixController::_start() {
  auto self = shared_from_this();
  if (disposed_ || !isCurrentAccount()) co_return;
  // Raising the number retires an earlier run that is still waiting; it finds out at its next
  // _runCurrent.
  const int64_t run = ++run_;
  restored_ = false;
  deviceReport_.reset();
  state_.reset();
  error_.reset();
  details_.reset();
  choice_.reset();
  attemptId_ = VpnDiagnostics::newAttemptId();
  // Recorded before the phase moves, so its state is still the phase from before this run.
  _operation("started");
  _set(AutofixPhase::preparing);

  // The facts are not among the fields cleared above, so this is what the previous run measured.
  const std::optional<AutofixNetworkFacts> earlier = networkFacts_;
  AutofixNetworkFacts facts;
  try {
    // Thrown into the catch below, so that a missing callback ends the same way as a check that
    // failed.
    if (!callbacks_.networkCheck) throw std::runtime_error("no network check");
    auto checking = withTimeout(callbacks_.networkCheck(), kAutofixNetworkCheckLimit);
    auto answer = co_await checking;
    if (!_runCurrent(run)) co_return;
    // An empty answer means the time limit passed and is read as a stuck tunnel; an exception is a
    // failed check and ends the run.
    if (answer) {
      facts = std::move(*answer);
    } else {
      kControllerLog.warn("network check timed out: treating the VPN as stuck");
      facts = timedOutFacts();
    }
  } catch (...) {
    rethrowIfCancelled();
    const std::string type = describeCurrentException().type;
    if (!_runCurrent(run)) co_return;
    kControllerLog.warn("network check failed: {}", type);
    event("autofix_network_checked", {{"measurement", "unknown"}});
    _fail("network_check_failed");
    co_return;
  }
  // A tunnel seen connected by the previous run keeps counting as such, even if it has been
  // stopped in between.
  if (earlier && earlier->wasConnected) facts.wasConnected = true;
  networkFacts_ = facts;
  nlohmann::ordered_json checked = {{"direct_internet", facts.direct},
                                    {"api_reachable", facts.api}};
  // Sent only when the tunnel was measured, so that not measured is not mistaken for no traffic.
  if (facts.tunnel) checked["tunnel_internet"] = *facts.tunnel;
  checked["was_connected"] = facts.wasConnected;
  if (facts.stuck) checked["tunnel_stuck"] = true;
  event("autofix_network_checked", checked);
  kControllerLog.info("network facts: {}", facts.text());

  // The order matters: a stuck tunnel comes first because after a timeout the other facts are not
  // measurements. Missing internet comes before an unreachable API, which it would also explain.
  if (facts.stuck) {
    stopFailed_ = false;
    _set(AutofixPhase::tunnelStuck);
    co_return;
  }
  if (facts.noInternet()) {
    _set(AutofixPhase::noInternet);
    co_return;
  }
  if (!facts.api) {
    _fail("api_unreachable");
    co_return;
  }
  _set(AutofixPhase::starting);

  // The value is optional: this holds only for a tunnel that was measured and carried nothing, not
  // for one without a measurement.
  if (facts.tunnel == false) {
    AutofixTrigger::recordTraffic(
        false,
        AutofixTrigger::instance().lastProtocolFor(serviceId_).value_or(kAutofixFallbackProtocol),
        serviceId_);
  }

  std::optional<AutofixDeviceReport> report;
  try {
    if (callbacks_.collectDevice) {
      auto collecting = withTimeout(callbacks_.collectDevice(), kAutofixReportLimit);
      auto collected = co_await collecting;
      // There are two layers: the outer is empty when the limit passed, the inner when the
      // collector had nothing. The report is optional, so either way, or after an exception, the
      // run goes on without it.
      if (collected && *collected) report = **collected;
    }
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!_runCurrent(run)) co_return;
  if (report) report = report->withNetwork(facts);
  deviceReport_ = report;

  // A free service does not ask the server for a fix; it goes straight on to connecting.
  if (isFreeServiceId(serviceId_)) {
    auto connecting = _connectWhenReady(false);
    co_await connecting;
    co_return;
  }

  std::optional<nlohmann::ordered_json> device;
  if (report) device = report->toJson();
  auto starting = AutofixApi::startAutofix(serviceId_, scope_, attemptId_, device);
  const auto started = co_await starting;
  if (!_runCurrent(run)) co_return;
  if (!started.isSuccess() || !started.value()) {
    _fail(started.code(), integerDetails(started.details()));
    co_return;
  }
  // Holds just the id and status until the first poll brings the full state, so that the record of
  // the checking phase can already name the fix.
  AutofixState fresh;
  fresh.fixId = started.value()->fixId;
  fresh.status = started.value()->status;
  state_ = fresh;
  _set(AutofixPhase::checking);
  auto polling = _poll(run, fresh.fixId);
  co_await polling;
}

Task<void> AutofixController::_poll(int64_t run, std::string fixId) {
  auto self = shared_from_this();
  const MonoTime deadline = scheduler().now() + kAutofixPollLimit;
  int failures = 0;
  while (true) {
    co_await sleep(kAutofixPollInterval);
    // Checked after the sleep and again after the request, because the run can be replaced during
    // either.
    if (!_runCurrent(run)) co_return;
    auto asking = AutofixApi::getAutofix(serviceId_, fixId, scope_);
    const auto answer = co_await asking;
    if (!_runCurrent(run)) co_return;
    if (!answer.isSuccess() || !answer.value()) {
      // Counts failures in a row, as a good answer sets the count back to zero. If three were
      // allowed, two failures, an answer and two more failures would not end the run.
      if (++failures >= kAutofixPollFailuresAllowed) {
        _fail(answer.code(), integerDetails(answer.details()));
        co_return;
      }
      continue;
    }
    failures = 0;
    state_ = *answer.value();
    // A status this client does not know is treated like running, so the polling goes on until a
    // known one comes or the deadline passes.
    if (state_->status != AutofixStatus::running && state_->status != AutofixStatus::unknown) {
      auto settling = _settle(*state_, run);
      co_await settling;
      co_return;
    }
    // Tested after the status, so a final answer that arrives late still counts.
    if (scheduler().now() >= deadline) {
      _fail("timeout");
      co_return;
    }
    notifyListeners();
  }
}

Task<void> AutofixController::_settle(AutofixState state, int64_t run) {
  auto self = shared_from_this();
  if (state.status == AutofixStatus::failed) {
    state_ = state;
    error_ = state.error;
    _set(AutofixPhase::failed);
    co_return;
  }
  // The fix is already applied, so there is nothing to choose and the controller goes on to
  // connect.
  if (state.status == AutofixStatus::applied) {
    state_ = state;
    auto connecting = _connectWhenReady(false);
    co_await connecting;
    co_return;
  }
  // Reordered before the paid route is considered, because that decision is made on the reordered
  // state. A synthesized solution is then merged by a second ordering.
  state = state.prioritizeRoutePreservingSolutions();
  if (autofixWantsPaidRoute(state, serviceId_)) {
    auto synthesizing = _synthesizePaidRussianRouteSolution(run);
    const auto synthesized = co_await synthesizing;
    if (!_runCurrent(run)) co_return;
    if (synthesized) state = state.prioritizeRoutePreservingSolutions(synthesized);
  }
  state_ = state;
  if (!state.solution || state.solution->kind == AutofixKind::none) {
    // No solution because all is well also clears the trigger for this service and tells the
    // callback. The phase is noSolution in both cases.
    if (state.allOk) {
      AutofixTrigger::resolved(serviceId_);
      if (callbacks_.reportedAllOk) callbacks_.reportedAllOk();
    }
    _set(AutofixPhase::noSolution);
    co_return;
  }
  // Loaded before the ready phase so that the solutions can be shown with their place names; the
  // load has its own time limit and cannot hold the result back for long.
  auto loading = _ensurePlaces();
  co_await loading;
  if (!_runCurrent(run)) co_return;
  _set(AutofixPhase::ready);
}

void AutofixController::expireCheck() {
  if (disposed_ || !isCurrentAccount() || !isWaitingPhase(phase_)) return;
  // Retires the waiting coroutine, so an answer that still arrives cannot replace the timeout
  // shown.
  ++run_;
  _fail("timeout");
}

}  // namespace quelvo
