/*
 * Links home and the enrolment reply to the three split exit watches. Home hands its services list
 * to the dismissals and to the missing exits watch, and listens to the notifiers of all three. An
 * enrolment header takes the other way in: it is parsed to exit ids, which are then reported to
 * the notice.
 */
#include "composition/split_exit_wiring.h"

#include "pages/home/home_seams.h"
#include "services/my_api/kestrix_api.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "services/split_routing/split_exit_notice.h"
#include "services/split_routing/split_missing_exits.h"

namespace quelvo {

void installSplitExitNeighbours() {
  HomeSeams& home = homeSeams();
  home.listenSplitExitUnavailable.install([](HomeListener listener) {
    return SplitExitNotice::unavailable().addListener(std::move(listener));
  });
  home.listenSplitDismissals.install([](HomeListener listener) {
    return SplitExitDismissals::instance().revision.addListener(std::move(listener));
  });
  home.listenSplitMissingExits.install([](HomeListener listener) {
    return SplitMissingExitsWatch::instance().revision.addListener(std::move(listener));
  });
  home.loadSplitDismissals.install(
      [] { spawn(SplitExitDismissals::instance().load(), "split exit dismissals load"); });
  // Called in this order with every services list the home takes.
  home.splitExitReconcile.install([](ActiveServiceList services) {
    // Only the start of the work follows the order of the calls. The task is spawned, so the
    // missing exits check can begin before this reconciliation has finished.
    spawn(SplitExitDismissals::instance().reconcile(std::move(services)),
          "split exit dismissals reconcile");
  });
  home.splitMissingExitsCheck.install([](ActiveServiceList services) {
    spawn(SplitMissingExitsWatch::instance().check(std::move(services)), "split missing exits");
  });

  // The one reader of "x-quelvo-split-unavailable": an enrolment reply whose "data" is an object.
  KestrixEnrolmentHooks& enrolment = KestrixApi::enrolmentHooks();
  enrolment.parseSplitExitHeader = [](const std::string& header) {
    return SplitExitNotice::parseHeader(header);
  };
  // Parsing sees only the header, so the service the exits belong to joins them here.
  enrolment.reportSplitExits = [](const std::string& serviceId,
                                  const std::vector<std::string>& exitIds) {
    SplitExitNotice::report(serviceId, exitIds);
  };
}

}  // namespace quelvo
