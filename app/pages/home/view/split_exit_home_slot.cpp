/*
 * Builds the split-exit widgets for home and hands them over through homeViewSeams(), where
 * installSplitExitHomeCard puts them. The down-exit card and strip both go through
 * splitExitsOnHome, which filters the exits and pairs them with their open and dismiss actions, so
 * the two agree on what is shown. The missing-exit card reads SplitMissingExitsWatch instead.
 * State is read at the moment of each build, and an empty Widget means there is nothing to show.
 */
#include "pages/home/view/split_exit_home_slot.h"

#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/split_exit_dismissals.h"
#include "services/split_routing/split_exit_notice.h"
#include "services/split_routing/split_missing_exits.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

namespace {

// The down exits of a signed-in account that were not dismissed.
ActiveServiceList splitExitsShown(HomePageState& home) {
  // A signed-out home gets the empty list before any service or dismissal is looked at.
  ActiveServiceList shown;
  if (!MyAPI::auth()) return shown;
  const auto& dismissed = SplitExitDismissals::instance().dismissed();
  for (const auto& s : downSplitExits(home.model().services._services)) {
    if (!dismissed.contains(s->id)) shown.push_back(s);
  }
  return shown;
}

std::vector<std::string> splitExitIds(const ActiveServiceList& exits) {
  std::vector<std::string> ids;
  for (const auto& s : exits) ids.push_back(s->id);
  return ids;
}

// The down exits home shows, with opening the first one's settings and dismissing them all.
struct SplitExitsOnHome {
  ActiveServiceList shown;
  std::function<void()> onOpen;
  std::function<void()> onDismiss;
};

// A result means that home is set and shown has at least one exit; the callers and the front()
// call below rely on this.
std::optional<SplitExitsOnHome> splitExitsOnHome(const HomeCardArgs& args) {
  HomePageState* home = args.home;
  if (!home) return std::nullopt;
  ActiveServiceList shown = splitExitsShown(*home);
  if (shown.empty()) return std::nullopt;
  // The ids and the first exit are copied out before shown is moved into the result; read
  // afterwards, the list would already have been emptied.
  const std::vector<std::string> ids = splitExitIds(shown);
  const ActiveServicePtr first = shown.front();
  return SplitExitsOnHome{
      .shown = std::move(shown),
      .onOpen = [home, first] { spawn(openServerSettings(home, first), "split exit open"); },
      .onDismiss =
          [ids] { spawn(SplitExitDismissals::instance().dismiss(ids), "split exit dismiss"); }};
}

}  // namespace

Widget SplitExitHomeCard(const HomeCardArgs& args) {
  const std::optional<SplitExitsOnHome> exits = splitExitsOnHome(args);
  if (!exits) return Widget();
  // args.home can be dereferenced here because splitExitsOnHome gives no result for a null home.
  return SplitExitDownCard({.compact = args.compact,
                            .onDismiss = exits->onDismiss,
                            .exits = exits->shown,
                            .services = args.home->model().services._services,
                            .onOpen = exits->onOpen});
}

Widget SplitMissingHomeCard(const HomeCardArgs& args) {
  HomePageState* home = args.home;
  if (!home || !MyAPI::auth()) return Widget();
  auto& watch = SplitMissingExitsWatch::instance();
  if (watch.missing().empty()) return Widget();
  // Dismissing goes straight to the watch as a plain call, unlike the down exits, whose dismissal
  // is a spawned task.
  return SplitMissingExitCard(
      {.onOpen = [home] { spawn(openSplitMissing(home), "split missing open"); },
       .onDismiss = [] { SplitMissingExitsWatch::instance().dismiss(); },
       .compact = args.compact,
       .entryServiceId = watch.entryServiceId});
}

Widget SplitExitHomeStrip(const HomeCardArgs& args) {
  const std::optional<SplitExitsOnHome> exits = splitExitsOnHome(args);
  if (!exits) return Widget();
  return SplitExitStrip(
      {.exits = exits->shown, .onOpen = exits->onOpen, .onDismiss = exits->onDismiss});
}

void installSplitExitHomeCard() {
  HomeViewSeams& view = homeViewSeams();
  view.splitExitCard.install(SplitExitHomeCard);
  view.missingExitCard.install(SplitMissingHomeCard);
  view.splitExitStrip.install(SplitExitHomeStrip);
  // The location sheet's split rows and the home's split-exit notice read the same records.
  view.splitExitRowNotice.install([](std::string placeName, std::string serviceId) {
    return SplitExitRowNotice(std::move(placeName), std::move(serviceId));
  });
  // Looks the service up in the current reports on each call and returns a copy; a service without
  // a report gives an empty list.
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
