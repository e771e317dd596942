#pragma once
// Whether the main action is enabled and tappable, and why a connect is blocked: pure rules over
// what home knows at build time.
#include <optional>
#include <string>

#include "widgets/home/connect_state.h"

namespace quelvo {

struct MainActionFacts {
  bool signedIn = false;
  bool trialRingLook = false;  // the trial drives the ring
  ConnectState connectState = ConnectState::disconnect;
  bool servicesLoading = true;
  bool servicesEmpty = true;
  bool serviceSelected = false;
  bool selectedCanConnect = false;                // the engine's verdict for the selection
  std::optional<std::string> selectedBlockedKey;  // the engine's reason, none when it can
};

bool isMainActionEnabled(const MainActionFacts& f);
std::optional<std::string> connectBlockedReasonKey(const MainActionFacts& f);
// A blocked connect stays tappable so that the press can say why.
bool isMainActionTappable(const MainActionFacts& f);

}  // namespace quelvo
