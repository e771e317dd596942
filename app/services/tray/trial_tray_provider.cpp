#include "services/tray/trial_tray_provider.h"

#include <utility>

namespace quelvo {

namespace {

TrialTrayProvider::Provider& trialTrayProviderSlot() {
  static TrialTrayProvider::Provider provider;
  return provider;
}

}  // namespace

void TrialTrayProvider::install(Provider provider) {
  trialTrayProviderSlot() = std::move(provider);
}

std::optional<TrialTrayLines> TrialTrayProvider::lines() {
  // A copy, so a provider that replaces itself while answering stays alive for the call.
  const Provider provider = trialTrayProviderSlot();
  return provider ? provider() : std::nullopt;
}

bool TrialTrayProvider::installed() { return static_cast<bool>(trialTrayProviderSlot()); }

void TrialTrayProvider::resetForTest() { trialTrayProviderSlot() = nullptr; }

}  // namespace quelvo
