#pragma once
// Small geometry shared by the ring painters: easing, degrees, great-circle angles, the land mask
// and the country coordinates of the globe.
#include <optional>
#include <string>
#include <utility>

#include "widgets/canvas.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

// x^2 (3 - 2x).
inline double smooth(double x) { return x * x * (3 - 2 * x); }
double rad(double degrees);
// Great-circle distance in degrees (the arccos argument clamped to [-1, 1]).
double angleDeg(double lat1, double lon1, double lat2, double lon2);
// Below 65 S everything is land; else the band 10 * floor(lat / 10) and its closed intervals.
bool isLand(double lat, double lon);
// (lat, lon) of a two-letter code, any case; (52.2, 5.3) when absent or unknown.
std::pair<double, double> countryCoordinates(const std::optional<std::string>& code);

// A ring of width w about c as a fillable shape (for blurred glows).
Path annulus(Offset c, double radius, double width);
// A segment from a to b stroked at width with round caps, as a fillable shape (for blurred glows).
Path capsule(Offset a, Offset b, double width);

// The globe's orthographic view for a phase and loop value.
struct GlobePoint {
  double x, y, z;  // z > 0: the near side
};
struct GlobeView {
  double lat0 = 34, lon0 = 70;  // the view's centre
  double destLat = 0, destLon = 0;
  double route = 0, arrival = 0;  // progress of the route and of the arrival marker
  GlobePoint project(double lat, double lon) const;
};
GlobeView globeView(ConnectLabelPhase phase, double t, const std::optional<std::string>& code);

// The liquid's fill level by phase and loop value.
double liquidLevel(ConnectLabelPhase phase, double t);

}  // namespace quelvo
