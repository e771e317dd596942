#pragma once
// The screen shown when the start takes longer than the stuck limit: continue without waiting,
// wait again, or open the support page.
#include <functional>

#include "widgets/element.h"

namespace quelvo {

struct StartupRecoveryActions {
  std::function<void()> onContinue;
  std::function<void()> onRetry;
  std::function<void()> onSupport;
};

class StartupRecoveryScreen : public StatelessWidget {
 public:
  explicit StartupRecoveryScreen(StartupRecoveryActions actions) : actions(std::move(actions)) {}
  StartupRecoveryActions actions;
  Widget build(BuildContext& context) const override;
  Widget _content(BuildContext& context) const;
  // A third of the window's shorter side, at most 128.
  static double logoSizeFor(Size window);
};
Widget StartupRecovery(StartupRecoveryActions actions);

}  // namespace quelvo
