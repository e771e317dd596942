#pragma once
// The warnings that a split exit is down (the services list marks it with a split exit status) or
// missing (the configuration names a service the account cannot use), and the functions the home
// screen, the server settings page and the location split page share. Every view is stateless:
// the screen that places it gives it what it shows and its callbacks. Each reports itself through
// NoticeImpression once it is really visible; the down-exit views once per down exit.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

// The widest the home cards and the strip get.
inline constexpr double kSplitExitCardMaxWidth = 420;

// In list order: services that are not a guest's share, not corporate, and carry a split exit
// status.
ActiveServiceList downSplitExits(const ActiveServiceList& services);
// The first service of the list with that id, or none.
ActiveServicePtr splitExitService(const ActiveServiceList& services, std::string_view id);
// "" for none; else the city in the interface language, else the service's location.
std::string splitExitPlaceName(BuildContext& context, const ActiveServicePtr& service);
std::string splitExitPlaceNameIn(std::string_view language, const ActiveServicePtr& service);

// One numbered step of the status panel; the server settings page builds them.
struct SplitExitStep {
  std::string title;
  std::string text;
  std::string buttonLabel;
  std::function<void()> action;  // none: the button is disabled
  Key key;
};

struct SplitExitDownCardOptions {
  bool compact = false;
  std::function<void()> onDismiss;
  ActiveServiceList exits;  // the down exits to show, not empty
  ActiveServiceList services;
  std::function<void()> onOpen;
};
Widget SplitExitDownCard(SplitExitDownCardOptions options);

struct SplitExitStripOptions {
  ActiveServiceList exits;
  std::function<void()> onOpen;
  std::function<void()> onDismiss;
};
Widget SplitExitStrip(SplitExitStripOptions options);

// Under a service row's title in the location sheet: the place of the bypass.
Widget SplitExitRowNotice(std::string placeName, std::string serviceId);

struct SplitExitStatusPanelOptions {
  std::string placeName;  // of the bypass
  std::string serviceId;
  bool othersExit = false;
  std::vector<SplitExitStep> steps;
};
Widget SplitExitStatusPanel(SplitExitStatusPanelOptions options);

struct SplitExitRulesBannerOptions {
  ActiveServiceList exits;
  ActiveServiceList services;
  std::function<void(const ActiveServicePtr&)> onOpen;
};
Widget SplitExitRulesBanner(SplitExitRulesBannerOptions options);

struct SplitMissingExitCardOptions {
  std::function<void()> onOpen;
  std::function<void()> onDismiss;
  bool compact = false;
  std::string entryServiceId;
};
Widget SplitMissingExitCard(SplitMissingExitCardOptions options);

struct SplitMissingExitBannerOptions {
  int count = 0;
  std::function<void()> onChoose;  // none (while the page saves): the button is disabled
  std::string entryServiceId;
};
Widget SplitMissingExitBanner(SplitMissingExitBannerOptions options);

}  // namespace quelvo
