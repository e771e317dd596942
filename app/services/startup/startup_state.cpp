/*
 * Holds the start-up's shared values in one function-local static and hands out mutable
 * references, so a write by one caller is seen by the next.
 */
#include "services/startup/startup_state.h"

namespace quelvo {
namespace {
struct StartupState {
  std::vector<std::string> launchArgs;
  std::vector<std::string> bootFailures;
  std::optional<std::string> prefsRepairNote;
  std::string stepName;
  std::optional<std::string> startLanguage;
  std::vector<Subscription> kept;
};
StartupState& startupStateSt() {
  static StartupState s;
  return s;
}
}  // namespace

std::vector<std::string>& desktopLaunchArgs() { return startupStateSt().launchArgs; }
std::vector<std::string>& bootFailures() { return startupStateSt().bootFailures; }
std::optional<std::string>& prefsRepairNote() { return startupStateSt().prefsRepairNote; }
std::string& startupStepName() { return startupStateSt().stepName; }
std::optional<std::string>& startLanguage() { return startupStateSt().startLanguage; }
void keepForProcess(Subscription subscription) {
  startupStateSt().kept.push_back(std::move(subscription));
}
// Assigns in place: references handed out earlier stay valid and see the emptied values, and the
// kept subscriptions are destroyed.
void resetStartupStateForTest() { startupStateSt() = StartupState{}; }

}  // namespace quelvo
