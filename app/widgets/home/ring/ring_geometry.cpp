/*
 * Supplies the ring painters with angles on a sphere, a coarse land test, country positions and
 * two outlines ready to be filled. The land test picks a row of ten degrees of latitude and then
 * searches its longitude intervals, while the country lookup scans a fixed list. Both tables are
 * constant and no function keeps other state, so calls can come in any order.
 */
#include "widgets/home/ring/ring_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "models/lenient_text.h"

namespace quelvo {
namespace {

// The code is compared with the output of normalisedName, so it must be spelled in that normalised
// form.
struct Place {
  std::string_view code;
  double lat, lon;
};

// The array size must match the rows: a larger one would add entries with an empty code at (0, 0).
constexpr std::array<Place, 42> kPlaces{{
    {"nl", 52.2, 5.3},    {"de", 51.0, 10.4},   {"fr", 46.6, 2.4},   {"gb", 54.0, -2.5},
    {"us", 39.0, -98.0},  {"fi", 64.0, 26.0},   {"se", 62.0, 15.0},  {"pl", 52.0, 19.5},
    {"ru", 56.0, 38.0},   {"tr", 39.0, 35.0},   {"ae", 24.0, 54.0},  {"sg", 1.35, 103.8},
    {"jp", 36.0, 138.0},  {"ca", 56.0, -106.0}, {"ch", 46.8, 8.2},   {"es", 40.0, -3.7},
    {"it", 42.5, 12.5},   {"kz", 48.0, 68.0},   {"in", 21.0, 78.0},  {"hk", 22.3, 114.2},
    {"au", -25.0, 134.0}, {"br", -10.0, -52.0}, {"lv", 56.9, 24.6},  {"lt", 55.2, 23.9},
    {"ee", 58.6, 25.0},   {"at", 47.5, 14.5},   {"cz", 49.8, 15.5},  {"ro", 45.9, 25.0},
    {"ua", 49.0, 31.0},   {"am", 40.1, 45.0},   {"ge", 42.3, 43.4},  {"kr", 36.5, 127.8},
    {"cy", 35.0, 33.0},   {"il", 31.0, 35.0},   {"is", 65.0, -18.0}, {"no", 62.0, 9.0},
    {"dk", 56.0, 10.0},   {"be", 50.6, 4.6},    {"ie", 53.2, -8.0},  {"pt", 39.6, -8.0},
    {"mx", 23.0, -102.0}, {"za", -29.0, 25.0},
}};

using Band = std::vector<std::pair<double, double>>;

// Rows from band 80 down to band -60.
const std::array<Band, 15>& bands() {
  // Built on the first call and then shared; row 0 is band 80, row 14 band -60.
  static const std::array<Band, 15> rows{{
      {{-70, -20}},
      {{-125, -60}, {-58, -18}, {10, 30}, {55, 180}},
      {{-168, -55}, {-24, -13}, {5, 180}},
      {{-165, -55}, {-10, 2}, {2, 160}},
      {{-125, -65}, {-10, 40}, {40, 142}},
      {{-120, -75}, {-10, 35}, {35, 125}, {130, 142}},
      {{-115, -80}, {-85, -75}, {-17, 35}, {35, 60}, {70, 122}},
      {{-95, -60}, {-17, 50}, {70, 110}, {120, 127}},
      {{-80, -50}, {-10, 42}, {95, 140}},
      {{-80, -35}, {10, 42}, {95, 150}},
      {{-75, -40}, {12, 50}, {115, 153}},
      {{-72, -40}, {15, 35}, {115, 153}},
      {{-72, -55}, {17, 30}, {115, 150}, {170, 178}},
      {{-75, -65}, {166, 175}},
      {{-73, -62}},
  }};
  return rows;
}

}  // namespace

double rad(double degrees) { return degrees * std::numbers::pi / 180; }

// The clamp matters for equal or opposite points, where rounding can push v just past 1 and acos
// would return NaN.
double angleDeg(double lat1, double lon1, double lat2, double lon2) {
  const double v = std::sin(rad(lat1)) * std::sin(rad(lat2)) +
                   std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::cos(rad(lon2 - lon1));
  return std::acos(std::clamp(v, -1.0, 1.0)) * 180 / std::numbers::pi;
}

bool isLand(double lat, double lon) {
  if (lat < -65) return true;
  // floor rounds downwards for southern latitudes too: -5 belongs to band -10, where a plain cast
  // would give 0.
  const int band = 10 * static_cast<int>(std::floor(lat / 10));
  // Also keeps the row index below within 0 to 14. Latitudes from -65 up to -60 fall in band -70
  // and count as sea.
  if (band > 80 || band < -60) return false;
  // Latitude 52.2 gives band 50 and row 3, where longitude 5.3 lies in {2, 160}. Longitudes are
  // not wrapped, so they should lie within -180 to 180.
  for (const auto& [from, to] : bands()[static_cast<size_t>((80 - band) / 10)])
    if (lon >= from && lon <= to) return true;
  return false;
}

std::pair<double, double> countryCoordinates(const std::optional<std::string>& code) {
  if (code) {
    const std::string c = normalisedName(*code);
    for (const auto& p : kPlaces)
      if (p.code == c) return {p.lat, p.lon};
  }
  return {52.2, 5.3};
}

// The two circles run in opposite directions, so the hole stays open under the nonzero winding
// rule. Radius 97 and width 6 give circles of 94 and 100.
Path annulus(Offset c, double radius, double width) {
  const double out = radius + width / 2, in = std::max(radius - width / 2, 0.0);
  const double tau = 2 * std::numbers::pi;
  Path p;
  p.moveTo(c.x + out, c.y).arc(c.x, c.y, out, 0, tau).close();
  p.moveTo(c.x + in, c.y).arc(c.x, c.y, in, tau, 0).close();
  return p;
}

// For a segment pointing right, the outline starts below a, rounds its left side, crosses above to
// b and rounds the right side. If a equals b the direction is 0 and the result is a circle.
Path capsule(Offset a, Offset b, double width) {
  const double r = width / 2, dir = std::atan2(b.y - a.y, b.x - a.x);
  const double half = std::numbers::pi / 2;
  Path p;
  p.moveTo(a.x + r * std::cos(dir + half), a.y + r * std::sin(dir + half));
  p.arc(a.x, a.y, r, dir + half, dir + 3 * half);
  p.lineTo(b.x + r * std::cos(dir - half), b.y + r * std::sin(dir - half));
  p.arc(b.x, b.y, r, dir - half, dir + half);
  return p.close();
}

}  // namespace quelvo
