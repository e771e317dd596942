#include "pages/home/view/split_exit_home_slot.h"

#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "services/split_routing/split_exit_notice.h"
#include "services/split_routing/split_missing_exits.h"
#include "widgets/builders.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

Widget SplitExitHomeCard() {
  return Builder([](BuildContext& context) -> Widget {
    auto* home = context.findAncestorState<HomePageState>();
    if (!home || !MyAPI::auth()) return Widget();
    const ActiveServiceList& services = home->model().services._services;
    const bool compact = mediaOf(context).size.height < kCompactScreenHeight;
    const auto& dismissed = SplitExitDismissals::instance().dismissed();
    ActiveServiceList shown;
    for (const auto& s : downSplitExits(services)) {
      if (!dismissed.contains(s->id)) shown.push_back(s);
    }
    if (!shown.empty()) {
      std::vector<std::string> ids;
      for (const auto& s : shown) ids.push_back(s->id);
      const ActiveServicePtr first = shown.front();
      return SplitExitDownCard(
          {.compact = compact,
           .onDismiss =
               [ids] { spawn(SplitExitDismissals::instance().dismiss(ids), "split exit dismiss"); },
           .exits = shown,
           .services = services,
           .onOpen = [home, first] { spawn(openServerSettings(home, first), "split exit open"); }});
    }
    auto& watch = SplitMissingExitsWatch::instance();
    if (watch.missing().empty()) return Widget();
    return SplitMissingExitCard(
        {.onOpen = [home] { spawn(openSplitMissing(home), "split missing open"); },
         .onDismiss = [] { SplitMissingExitsWatch::instance().dismiss(); },
         .compact = compact,
         .entryServiceId = watch.entryServiceId});
  });
}

void installSplitExitHomeCard() {
  HomeViewSeams& view = homeViewSeams();
  view.homeCard.install([] { return SplitExitHomeCard(); });
  // The location sheet's split rows and the home's split-exit notice read the same records.
  view.splitExitRowNotice.install([](std::string placeName, std::string serviceId) {
    return SplitExitRowNotice(std::move(placeName), std::move(serviceId));
  });
  view.splitExitUnavailable.install([](std::string serviceId) {
    const SplitUnavailableMap& reported = SplitExitNotice::current();
    const auto it = reported.find(serviceId);
    return it == reported.end() ? std::vector<std::string>() : it->second;
  });
  view.splitExitDismiss.install([](std::vector<std::string> ids) {
    spawn(SplitExitDismissals::instance().dismiss(std::move(ids)), "split exit dismiss");
  });
}

}  // namespace quelvo
