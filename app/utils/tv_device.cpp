#include "utils/tv_device.h"

#include <algorithm>

#include "widgets/focus.h"

namespace quelvo {
namespace {
bool& flag() {
  static bool on = false;
  return on;
}
}  // namespace

bool TvDevice::active() { return flag(); }

bool TvDevice::adoptLaunchArguments(const std::vector<std::string>& args) {
  return _apply(std::find(args.begin(), args.end(), kTelevisionArgument) != args.end());
}

// A remote control has no pointer: in TV mode focus highlights are always shown, otherwise after
// keyboard use until the next pointer use.
bool TvDevice::_apply(bool on) {
  flag() = on;
  FocusManager::setHighlightStrategy(on ? FocusHighlightStrategy::alwaysTraditional
                                        : FocusHighlightStrategy::automatic);
  return on;
}

void TvDevice::resetForTest() { _apply(false); }

}  // namespace quelvo
