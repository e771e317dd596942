#pragma once
// The full-screen trial welcome that replaces home for a signed-in account without services, and
// the one-time purchase it offers beside the trial.
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/task.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class HomePageState;
class HomeSheetContents;
class PageRegistry;

struct TrialWelcomeFacts {
  bool signedIn = false;
  bool servicesLoading = true;
  bool servicesEmpty = true;
  bool homeError = false;
  std::optional<nlohmann::json> offer;  // the window trial offer
  bool dismissed = false;
  bool trialOwnsTunnel = false;
};
// Whether the welcome takes the whole page: an empty, loaded, error-free account with a window
// offer that asks for the home window and was not dismissed.
bool trialWelcomeTakesOver(const TrialWelcomeFacts& facts);

// The welcome with home's answers; back is refused outside TV mode and dismisses it.
Widget HomeTrialWelcome(HomePageState& home, HomeSheetContents& contents, bool tv);

// The remembered test cart's checkout for one time, else the location page for a one-time order;
// then a forced background revalidation.
Task<void> openOneTimePurchase(HomePageState* home);
// The one-time order's location page, under its own route.
void installTrialWelcomePages(PageRegistry& pages);

}  // namespace quelvo
