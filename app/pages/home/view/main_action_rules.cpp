/*
 * Pure decisions over one MainActionFacts snapshot: the tappable rule joins the enabled rule with
 * the blocked reason, so a press is accepted when it can act or explain itself.
 */
#include "pages/home/view/main_action_rules.h"

namespace quelvo {

bool isMainActionEnabled(const MainActionFacts& f) {
  if (f.trialRingLook || f.connectState != ConnectState::disconnect || !f.signedIn) return true;
  if (f.servicesLoading) return false;
  if (f.servicesEmpty) return true;
  return f.serviceSelected && f.selectedCanConnect;
}

std::optional<std::string> connectBlockedReasonKey(const MainActionFacts& f) {
  if (f.connectState != ConnectState::disconnect || f.servicesLoading || f.servicesEmpty ||
      !f.signedIn) {
    return std::nullopt;
  }
  if (!f.serviceSelected) return "please_select_location";
  if (f.selectedCanConnect) return std::nullopt;
  // May itself be none, which leaves the action neither enabled nor tappable.
  return f.selectedBlockedKey;
}

bool isMainActionTappable(const MainActionFacts& f) {
  return isMainActionEnabled(f) || connectBlockedReasonKey(f).has_value();
}

}  // namespace quelvo
