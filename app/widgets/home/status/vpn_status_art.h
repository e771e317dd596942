#pragma once
// The art views each status design puts on and around the ring, and on the page. They take the
// status phase (and, on the ring, its side in px) and ignore pointers so taps reach the ring.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/custom_paint.h"
#include "widgets/element.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

inline constexpr double kArtInnerMargin = 64;
inline constexpr double kRingArtFactor = 0.8806;
inline constexpr Duration kIdleHaloPeriod{2400};
inline constexpr double kIdleHaloStill = 0.16;
// How often the idle halo's rings move while they loop.
inline constexpr Duration kIdleHaloFramePace{66};
inline constexpr Color kIdleHaloColor = status_colors::idleHalo;

// The ring side less 64, never below 0.
double artInner(double ringSize);

Duration haloPeriod(ConnectLabelPhase phase);
Duration ringArtPeriod(VpnStatusDesign design, ConnectLabelPhase phase);
bool ringArtRunning(VpnStatusDesign design, ConnectLabelPhase phase);
// The arc's text: upper-cased unless the script is joined.
std::string arcText(ConnectLabelPhase phase, const std::string& country, bool joined);

Widget VpnRingGlow(ConnectLabelPhase phase, double ringSize);
Widget VpnInnerDisc(ConnectLabelPhase phase, double ringSize);
Widget VpnHaloRings(ConnectLabelPhase phase, double ringSize);
Widget VpnRingArt(VpnStatusDesign design, ConnectLabelPhase phase, double ringSize,
                  std::optional<std::string> countryCode);
Widget VpnArcStatus(ConnectLabelPhase phase, double ringSize, const std::string& country);
Widget VpnStatusWash(ConnectLabelPhase phase);
Widget VpnTopLight(ConnectLabelPhase phase);
Widget VpnHeaderChip(ConnectLabelPhase phase);

// Three rings spreading from the ring's edge while the tunnel is down; still at t = 0.16 under
// reduced motion and in TV mode.
class ConnectIdleHalo : public StatefulWidget {
 public:
  explicit ConnectIdleHalo(double ringSize) : ringSize(ringSize) {}
  double ringSize;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ConnectIdleHalo"; }
};
Widget MakeConnectIdleHalo(double ringSize);

// The idle halo's painter, exposed for its drawing test.
std::shared_ptr<CustomPainter> idleHaloPainter(double ringSize, double t);

}  // namespace quelvo
