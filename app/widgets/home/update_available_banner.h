#pragma once
// Home's view of the self-updater: a card above the location sheet that offers a found version,
// shows its download, the ready and installing steps and failures, and remembers what was closed.
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/update/update_state.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

// "phase|version" ("null" without an offer).
std::string updateStepKey(const UpdateState& state);
// The offer's version was dismissed here: exactly, or by a parsable version at least as new.
bool isUpdateOfferDismissed(const std::optional<UpdateOffer>& offer,
                            const std::set<std::string>& dismissedVersions);
// Whether the banner shows the state (the card's own dismissals given).
bool updateBannerVisible(const UpdateState& state, bool serverEnabled,
                         const std::optional<std::string>& closedStep,
                         const std::set<std::string>& dismissedVersions);

struct UpdateAvailableBannerOptions {
  double bottomGap = 0;
  std::optional<double> sheetHeight;  // none: 20 % of the height
  const GlobalKey* cardKey = nullptr;
  bool hidden = false;  // the location sheet is open
  std::function<void()> onLayoutChanged;
};

Widget UpdateAvailableBanner(UpdateAvailableBannerOptions options);

struct UpdateAvailableBannerSwitch {
  // The backend's "update_banner_enabled" (on at start).
  static ValueNotifier<bool>& serverEnabled();
};

// The public TestFlight page a TestFlight offer falls back to.
inline constexpr const char* kTestFlightPage = "https://testflight.apple.com/";

struct UpdateAvailableCardOptions {
  UpdateOffer offer;
  std::string currentVersion;
  std::function<void()> onDismiss;
};
class UpdateAvailableCardWidget : public StatelessWidget {
 public:
  explicit UpdateAvailableCardWidget(UpdateAvailableCardOptions o) : o(std::move(o)) {}
  UpdateAvailableCardOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "UpdateAvailableCard"; }
  // Opens the offer outside the application (https only).
  static Task<void> launchOffer(UpdateOffer offer);
};
Widget UpdateAvailableCard(UpdateAvailableCardOptions options);

// "update_prompt_shown", "…_accepted", "…_dismissed" with the offer's version and target.
void updatePromptEvent(const std::string& name, const UpdateOffer& offer);

}  // namespace quelvo
