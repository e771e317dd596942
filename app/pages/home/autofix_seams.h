#pragma once
// What the automatic fixer on home needs of the diagnostics pieces (the fixer's controller and
// page, the measurement, its events, the connection target, the bypass proxy, the assistant's
// draft and the paired-entry watch): the types home hands them and one seam each with its
// default. Tests replace single seams.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_network.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "pages/home/autofix_owner.h"
#include "services/my_api/account_request_scope.h"
#include "services/page_route_args.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// The fixer's controller as home holds it.
using HomeAutofixController = AutofixController;
using HomeAutofixControllerPtr = std::shared_ptr<AutofixController>;

// The diagnostics pieces the fixer uses that are not built yet, each with its inert desktop
// default; tests replace single seams.
struct AutofixSeams : SeamTable {
  // AutofixController.
  Seam<HomeAutofixControllerPtr(std::string, AutofixCallbacks)> createController;
  // AutofixController::collectDevice (service id, protocol wire name): the device report.
  Seam<Task<std::optional<AutofixDeviceReport>>(std::string, std::string)> collectDevice;
  // AutofixNetwork::measure.
  Seam<Task<AutofixNetworkFacts>(AutofixMeasureArgs)> measure;
  // AutofixEvents::send (event, properties, service id).
  Seam<void(std::string, nlohmann::ordered_json, std::string)> sendEvent;
  // AutofixTrigger::resolved (service id).
  Seam<void(std::string)> triggerResolved;
  // The fixer page opened by route and awaited; nothing opens while no page is registered (and
  // the fixer's entries are not shown).
  Seam<Task<void>(BuildContext*, AutofixPageArgs)> openAutofixPage;
  // PairEntryWatch::exitIdFor (service id) and whether ::optionsFor (exit id) is enabled.
  Seam<std::optional<std::string>(std::string)> pairEntryExitIdFor;
  Seam<bool(std::string)> pairEntryOptionsEnabled;
  // Home's `_openPairEntryChoice`: the choice page of the exit, opened from the context, under
  // the account scope it was asked in.
  Seam<Task<void>(BuildContext*, std::string, AccountRequestScope)> openPairEntryChoice;
  // The change-location page for a purchase (scope, package id).
  Seam<Task<void>(BuildContext*, AccountRequestScope, std::string)> openChangeLocation;

  AutofixSeams();

  static void resetForTest();
};

AutofixSeams& autofixSeams();

// The service a fix reconnects: the one checked, or for a split fix its entry service.
ActiveServicePtr autofixConnectionTargetRule(const ActiveServiceList& services,
                                             const std::optional<AutofixSolution>& solution,
                                             const std::string& serviceId,
                                             const std::optional<LocationSplitConfig>& split);
}  // namespace quelvo
