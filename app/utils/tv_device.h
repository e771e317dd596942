#pragma once
// TV mode: set once from the launch arguments ("--television") for the whole process.
#include <string>
#include <vector>

namespace quelvo {

inline constexpr const char* kTelevisionArgument = "--television";

class TvDevice {
 public:
  static bool active();
  // Sets TV mode when the list holds "--television"; answers the flag.
  static bool adoptLaunchArguments(const std::vector<std::string>& args);
  static bool _apply(bool on);
  static void resetForTest();
};

}  // namespace quelvo
