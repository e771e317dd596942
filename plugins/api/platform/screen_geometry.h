#pragma once
// The monitors of the desktop.
#include <optional>
#include <vector>

namespace quelvo {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenInfo {
  ScreenRect geometry;  // in logical pixels
  ScreenRect workArea;  // without panels and docks
  int scaleFactor = 1;
  bool primary = false;
};

class ScreenGeometry {
 public:
  static constexpr const char* kServiceName = "screen_geometry";
  virtual ~ScreenGeometry() = default;
  virtual std::vector<ScreenInfo> screens() = 0;
  // The primary monitor, else the first; nothing without a display.
  virtual std::optional<ScreenInfo> primaryScreen() = 0;
};

}  // namespace quelvo
