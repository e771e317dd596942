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
StartupState& st() {
  static StartupState s;
  return s;
}
}  // namespace

std::vector<std::string>& desktopLaunchArgs() { return st().launchArgs; }
std::vector<std::string>& bootFailures() { return st().bootFailures; }
std::optional<std::string>& prefsRepairNote() { return st().prefsRepairNote; }
std::string& startupStepName() { return st().stepName; }
std::optional<std::string>& startLanguage() { return st().startLanguage; }
void keepForProcess(Subscription subscription) { st().kept.push_back(std::move(subscription)); }
void resetStartupStateForTest() { st() = StartupState{}; }

}  // namespace quelvo
