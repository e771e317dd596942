#pragma once
// What the automatic fixer on home needs of the diagnostics pieces that are not built yet (the
// fixer's controller and page, the measurement, its events, the connection target, the bypass
// proxy, the assistant's draft and the paired-entry watch): the types home hands them and one
// seam each with its inert desktop default. Tests replace single seams.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "pages/home/autofix_owner.h"
#include "services/my_api/account_request_scope.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

enum class AutofixPhase {
  idle,
  preparing,
  noInternet,
  starting,
  checking,
  ready,
  noSolution,
  failed,
  applying,
  reconnecting,
  done,
  notHelped,
  unconfirmed,
  checkout,
  tunnelStuck,
  forceStopping
};

// What the measurement found; `tunnel` is none when the tunnel was not measured.
struct AutofixNetworkFacts {
  bool wasConnected = false;
  std::optional<bool> tunnel;
  bool direct = false;
  bool api = false;
  bool link = false;
  bool reach = false;
  bool stuck = false;
};

// The eleven ways the controller calls into home, by what it does with each.
struct AutofixCallbacks {
  std::function<Task<AutofixNetworkFacts>()> networkCheck;
  std::function<Task<std::optional<nlohmann::json>>()> collectDevice;
  std::function<Task<bool>()> aliveNow;
  std::function<Task<std::optional<bool>>()> reconnectForSolution;
  std::function<Task<std::optional<bool>>(std::string)> reconnectWithProtocol;
  std::function<Task<std::optional<bool>>()> reconnectWhenReady;
  std::function<Task<bool>()> forceStop;
  std::function<Task<void>()> restore;
  std::function<bool()> offForCheck;
  std::function<void()> reportedAllOk;
  std::function<Task<void>(AutofixPurchase)> checkout;
};

// The fixer's controller as home sees it. Until the diagnostics controller exists this one keeps
// a phase, the measured facts and the server's verdict that its owner sets.
class HomeAutofixController : public ChangeNotifier {
 public:
  HomeAutofixController(std::string serviceId, AutofixCallbacks callbacks)
      : serviceId_(std::move(serviceId)), callbacks_(std::move(callbacks)) {}

  const std::string& serviceId() const { return serviceId_; }
  const AutofixCallbacks& callbacks() const { return callbacks_; }

  virtual AutofixPhase phase() const { return phase_; }
  virtual std::optional<AutofixNetworkFacts> facts() const { return facts_; }
  // The server's state reported "all_ok".
  virtual bool serverAllOk() const { return serverAllOk_; }
  // Fails the attempt with "timeout" while preparing, starting or checking.
  virtual void expireCheck();
  virtual std::optional<AutofixSolution> chosen() const { return chosen_; }
  virtual bool reconnectWanted() const { return reconnectWanted_; }
  virtual void noteUnknownReason(std::string reason) { unknownReason_ = std::move(reason); }

  void setPhase(AutofixPhase phase);
  void setFacts(std::optional<AutofixNetworkFacts> facts) { facts_ = std::move(facts); }
  void setServerAllOk(bool allOk) { serverAllOk_ = allOk; }
  void setChosen(std::optional<AutofixSolution> solution) { chosen_ = std::move(solution); }
  void setReconnectWanted(bool wanted) { reconnectWanted_ = wanted; }
  const std::optional<std::string>& unknownReason() const { return unknownReason_; }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::string serviceId_;
  AutofixCallbacks callbacks_;
  AutofixPhase phase_ = AutofixPhase::idle;
  std::optional<AutofixNetworkFacts> facts_;
  bool serverAllOk_ = false;
  std::optional<AutofixSolution> chosen_;
  bool reconnectWanted_ = true;
  std::optional<std::string> unknownReason_;
  std::optional<std::string> failure_;
};
using HomeAutofixControllerPtr = std::shared_ptr<HomeAutofixController>;

// What AutofixNetwork::measure is given.
struct AutofixMeasureArgs {
  AccountRequestScope accountScope;
  std::function<bool()> isCurrent;
  bool tunnelUp = false;
  bool tunnelConnecting = false;
  // Stops the tunnel for the check; fails when it could not.
  std::function<Task<void>()> disconnect;
  // The device's traffic is held for the check.
  std::function<bool()> trafficHeld;
};

inline constexpr const char* kAutofixPageRoute = "Autofix Page";

// What the fixer page is given.
struct AutofixPageArgs {
  HomeAutofixControllerPtr controller;
  std::string locationLabel;
  std::function<void(std::string)> openAssistantWithDraft;
  std::function<void()> openConnectionCheck;
};

// The diagnostics pieces the fixer uses that are not built yet, each with its inert desktop
// default; tests replace single seams.
struct AutofixSeams {
  // AutofixController: the home-side controller until the diagnostics one exists.
  Seam<HomeAutofixControllerPtr(std::string, AutofixCallbacks)> createController;
  // AutofixController::collectDevice (service id, protocol wire name): the device report.
  Seam<Task<std::optional<nlohmann::json>>(std::string, std::string)> collectDevice;
  // AutofixNetwork::measure: stops the tunnel when up or connecting; nothing is measured here.
  Seam<Task<AutofixNetworkFacts>(AutofixMeasureArgs)> measure;
  // AutofixEvents::send (event, properties, service id).
  Seam<void(std::string, nlohmann::ordered_json, std::string)> sendEvent;
  // AutofixTrigger::resolved (service id).
  Seam<void(std::string)> triggerResolved;
  // AutofixBypassProxy::start (the proxy address, none here) and ::stop.
  Seam<Task<std::optional<std::string>>()> bypassProxyStart;
  Seam<Task<void>()> bypassProxyStop;
  // autofixConnectionTarget (services, solution, service id, split configuration).
  Seam<ActiveServicePtr(const ActiveServiceList&, const std::optional<AutofixSolution>&,
                        const std::string&, const std::optional<LocationSplitConfig>&)>
      connectionTarget;
  // The fixer page opened by route and awaited; nothing opens while no page is registered (and
  // the fixer's entries are not shown).
  Seam<Task<void>(BuildContext*, AutofixPageArgs)> openAutofixPage;
  // PairEntryWatch::exitIdFor (service id) and whether ::optionsFor (exit id) is enabled.
  Seam<std::optional<std::string>(std::string)> pairEntryExitIdFor;
  Seam<bool(std::string)> pairEntryOptionsEnabled;
  // Home's `_openPairEntryChoice`.
  Seam<void()> openPairEntryChoice;
  // The change-location page for a purchase (scope, package id).
  Seam<Task<void>(BuildContext*, AccountRequestScope, std::string)> openChangeLocation;

  AutofixSeams();
  AutofixSeams(const AutofixSeams&) = delete;
  AutofixSeams& operator=(const AutofixSeams&) = delete;

  static void resetForTest();
};

AutofixSeams& autofixSeams();

// The default rule of autofixConnectionTarget.
ActiveServicePtr autofixConnectionTargetRule(const ActiveServiceList& services,
                                             const std::optional<AutofixSolution>& solution,
                                             const std::string& serviceId,
                                             const std::optional<LocationSplitConfig>& split);
}  // namespace quelvo
