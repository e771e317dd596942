#include "utils/tv_device.h"

#include <algorithm>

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

// The focus highlight follows the flag: TvFocusable shows it always in TV mode and after keyboard
// use otherwise.
bool TvDevice::_apply(bool on) {
  flag() = on;
  return on;
}

void TvDevice::resetForTest() { flag() = false; }

}  // namespace quelvo
