#pragma once
// The ring in the middle of home: its size rule, its layered face for every status design, its
// press look and its TV focus. The home page binds the callbacks to its own operations.
#include <functional>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/home/connect_state.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

inline constexpr Duration kRingSizeAnimation{300};
inline constexpr double kRingPressedScale = 0.95;
inline constexpr double kRingDisabledOpacity = 0.42;
inline constexpr Color kRingIdleTint = Color::rgb(0xC6D5F5);

namespace ring_assets {
inline constexpr const char* background = "images/connect/connect_bg.png";
inline constexpr const char* busyBorder = "images/connect/do_connect_border.png";
inline constexpr const char* offBorder = "images/connect/not_connect_border.png";
inline constexpr const char* onBorder = "images/connect/yes_connect_border.png";
inline constexpr const char* centreOn = "images/connect/connect_on.png";
inline constexpr const char* centreOff = "images/connect/connect_off.png";
}  // namespace ring_assets

// The ring fit's short-screen modes.
enum class RingShortMode { none, compact, shortest };

struct RingSize {
  double natural = 0;  // kept for the ring fit
  double target = 0;   // what the animation goes to
};
// The bounds of the size rule, in their order, then the fit's limit and the free square.
RingSize ringSize(double availableWidth, double availableHeight, double screenHeight,
                  std::optional<double> fitLimit, RingShortMode mode);

struct HomeRingFaceOptions {
  Key key;
  VpnStatusDesign design = VpnStatusDesign::current;
  ConnectState ringState = ConnectState::disconnect;
  double size = 0;
  bool pressed = false;
  bool enabled = true;              // the main action is enabled
  std::optional<std::string> flag;  // the status service's two-letter country
  std::string country;              // the status service's localized country
};
Widget HomeRingFace(HomeRingFaceOptions options);

// What the border layer shows in a state and design (for the face and its tests).
struct RingBorderLook {
  std::string asset;
  bool rotating = false;
  std::optional<Color> tint;
};
RingBorderLook ringBorderLook(VpnStatusDesign design, ConnectState ringState);

struct HomeRingOptions {
  Key key;
  double targetSize = 0;
  HomeRingFaceOptions face;  // its size is the animated one
  bool tappable = false;     // enabled, or a connect-blocked reason exists
  std::function<void()> onPressDown, onPressCancel;
  std::function<void()> onPress;        // _pressConnectButton
  std::function<void()> onSizeSettled;  // the ring fit is scheduled anew
  Borrowed<FocusNode> focusNode;
};
class HomeRing : public StatefulWidget {
 public:
  explicit HomeRing(HomeRingOptions o) : o(std::move(o)) {}
  HomeRingOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "HomeRing"; }
};
Widget MakeHomeRing(HomeRingOptions options);

}  // namespace quelvo
