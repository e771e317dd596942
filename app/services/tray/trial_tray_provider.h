#pragma once
// Where the trial hands the tray its lines: empty until the trial's home hooks register a
// provider, which the tray asks each time it builds its menu.
#include <functional>
#include <optional>

#include "services/tray/desktop_tray.h"

namespace quelvo {

class TrialTrayProvider {
 public:
  using Provider = std::function<std::optional<TrialTrayLines>()>;

  // Replaces the provider; an empty one clears it.
  static void install(Provider provider);
  // The provider's lines; none without a provider.
  static std::optional<TrialTrayLines> lines();
  static bool installed();
  static void resetForTest();
};

}  // namespace quelvo
