#pragma once
// Why the free tariff cannot be used right now, with the ways out that fit: the problem card for
// one error, and the panel that replaces the free form while the tariff is unavailable or its
// period is over. Both only report taps; their owner decides what each does.
#include <functional>
#include <optional>
#include <string>

#include "models/free_vpn_capabilities.h"
#include "services/free_vpn/free_vpn_error.h"
#include "widgets/element.h"

namespace quelvo {

struct FreeProblemCardOptions {
  std::string text;  // plain text, never markup
  std::optional<FreeVpnError> error;
  std::function<void()> onTakeover, onEnableNotifications, onTryShared, onCompare, onSignIn,
      onRetry;
};
Widget FreeProblemCard(FreeProblemCardOptions o);

// The notification action's own label: Russian, Chinese or English by the interface language.
std::string freeEnableNotificationsLabel(const std::string& languageCode);

struct FreeUnavailablePanelOptions {
  FreeVpnCapabilitiesPtr capabilities;
  FreeUpsellPtr upsell;  // in place of the capabilities' own
  std::function<void()> onSeePaid, onShared;
  std::optional<std::string> route;  // the saved free route's label
};
Widget FreeUnavailablePanel(FreeUnavailablePanelOptions o);

}  // namespace quelvo
