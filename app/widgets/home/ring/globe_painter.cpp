// The globe: rests at 70 E while down, turns toward the service's country while connecting and
// faces it with the route drawn while up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/home/ring/ring_geometry.h"
#include "widgets/home/ring/ring_painters.h"

namespace quelvo {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr Color kWhite = Colors::white;
constexpr double kOriginLat = 42, kOriginLon = 70;

Path disc(Offset c, double r) { return Path().addOval({c.x - r, c.y - r, 2 * r, 2 * r}); }

}  // namespace

// Turns phase and progress into the camera and the route's state. Only a busy phase uses t: on
// fixes route, turn and arrival at 1, and the remaining case at 0. The turn's input reaches 1 at
// about t = 0.87, ahead of the route's. Arrival covers the last fifth, so t = 0.9 gives 0.5.
GlobeView globeView(ConnectLabelPhase phase, double t, const std::optional<std::string>& code) {
  const auto [dLat, dLon] = countryCoordinates(code);
  const bool on = phase == ConnectLabelPhase::on, busy = isBusy(phase);
  GlobeView v;
  v.destLat = dLat, v.destLon = dLon;
  v.route = on ? 1 : busy ? smooth(t) : 0;
  const double turn = on ? 1 : busy ? smooth(std::min(1.15 * t, 1.0)) : 0;
  v.arrival = on ? 1 : busy ? std::clamp((t - 0.8) / 0.2, 0.0, 1.0) : 0;
  v.lat0 = phase == ConnectLabelPhase::off ? 34 : 37;
  // Wraps the longitude difference into -180..180 so the globe turns the short way. A destination
  // at -150 gives fmod(320, 360) - 180 = 140, so lon0 ends at 210, the same meridian, instead of
  // going 220 degrees west. Adding 540 keeps fmod's argument positive, as its result takes the
  // argument's sign.
  v.lon0 = kOriginLon + turn * (std::fmod(dLon - kOriginLon + 540, 360) - 180);
  return v;
}

// Orthographic projection of a unit sphere: x points right, y up and z toward the viewer. The
// view's centre gives (0, 0, 1), and a negative z lies on the far side.
GlobePoint GlobeView::project(double lat, double lon) const {
  const double p = rad(lat), l = rad(lon - lon0), p0 = rad(lat0);
  return {std::cos(p) * std::sin(l),
          std::cos(p0) * std::sin(p) - std::sin(p0) * std::cos(p) * std::cos(l),
          std::sin(p0) * std::sin(p) + std::cos(p0) * std::cos(p) * std::cos(l)};
}

// Paints back to front, so the order of the blocks decides what covers what. t has two uses:
// progress while busy, and the pulse and ripple while on.
void GlobePainter::paint(Canvas& canvas, Size size) {
  const double s = std::min(size.width, size.height), a = s / 2, G = 0.9 * a;
  const Offset c{a, a};
  const bool on = phase == ConnectLabelPhase::on, busy = isBusy(phase);
  const double b = 0.5 - 0.5 * std::cos(2 * kPi * t);
  const GlobeView v = globeView(phase, t, country);
  // Screen y grows downward, hence the minus. A k above 1 lifts the point off the surface, as the
  // route needs.
  auto at = [&](const GlobePoint& p, double k = 1) {
    return Offset{c.x + p.x * G * k, c.y - p.y * G * k};
  };

  if (on) {
    canvas.drawPath(
        disc(c, 0.99 * a),
        Paint{.gradient = Gradient::radial(Alignment::center(), 0.5 * a / (0.99 * a),
                                           {{0.78, ring_palette::mint.withAlpha(0)},
                                            {0.9, ring_palette::mint.withAlpha(0.1 + 0.1 * b)},
                                            {1, ring_palette::mint.withAlpha(0)}})});
    canvas.drawBlurredPath(annulus(c, 1.1 * G, 0.03 * a), ring_palette::mint.withAlpha(0.55),
                           0.05 * a);
    canvas.drawCircle(c, 1.1 * G,
                      Paint{.color = ring_palette::mint.withAlpha(0.8),
                            .stroke = true,
                            .strokeWidth = std::max(0.014 * a, 1.2)});
  }
  const Path sphere = disc(c, G);
  canvas.drawPath(
      sphere, Paint{.gradient = Gradient::radial(
                        {-0.3, -0.35}, 1.5 * G / (2 * G),
                        {{0, Color::rgb(on ? 0x1E3A78 : 0x1A2D55)}, {1, Color::rgb(0x0A1428)}})});
  // Until restore(), drawing is cut to the sphere, so glows and the lifted route cannot spill past
  // its edge.
  canvas.save();
  canvas.clipPath(sphere);

  // Graticule; the pen lifts at hidden samples.
  Path grid;
  auto trace = [&](auto&& point, double from, double to, double step) {
    bool down = false;
    for (double x = from; x <= to + 1e-9; x += step) {
      const GlobePoint p = point(x);
      if (p.z <= 0) {
        // Without this reset the next visible sample would be joined to the last one by a chord
        // across the disc.
        down = false;
        continue;
      }
      const Offset o = at(p);
      if (down)
        grid.lineTo(o.x, o.y);
      else
        grid.moveTo(o.x, o.y);
      down = true;
    }
  };
  for (double lat : {-60.0, -30.0, 0.0, 30.0, 60.0})
    trace([&](double lon) { return v.project(lat, lon); }, -180, 180, 6);
  for (double lon = -180; lon <= 150; lon += 30)
    trace([&](double lat) { return v.project(lat, lon); }, -84, 84, 6);
  canvas.drawPath(grid, Paint{.color = ring_palette::softBlue.withAlpha(0.13),
                              .stroke = true,
                              .strokeWidth = std::max(0.008 * a, 0.8)});

  // Land dots.
  const Color land = on     ? ring_palette::softBlue
                     : busy ? Color::rgb(0x7C9AF2)
                            : Color::rgb(0x52689A);
  const double E = on ? 0.55 : busy ? 0.5 : 0.38;
  for (double lat = -84; lat <= 84; lat += 4.2) {
    // Wider steps toward the poles keep the dots about evenly spaced on the sphere: 4.2 degrees at
    // the equator, 8.4 at latitude 60. The floor of 0.2 caps the step at 21 degrees where the
    // cosine nears zero.
    const double step = 4.2 / std::max(std::cos(rad(lat)), 0.2);
    for (double lon = -180; lon < 180; lon += step) {
      const GlobePoint p = v.project(lat, lon);
      if (p.z <= 0.02 || !isLand(lat, lon)) continue;
      const double rho = 0.021 * a * (0.55 + 0.6 * p.z);
      const double delta = angleDeg(lat, lon, v.destLat, v.destLon);
      // Land within 9 degrees of the destination lights up as the route arrives: a dot 3 degrees
      // away at full arrival gets n = 2/3.
      const double n = delta < 9 ? (1 - delta / 9) * v.arrival : 0;
      const Offset o = at(p);
      if (n > 0) {
        canvas.drawBlurredPath(disc(o, rho * (1.4 + 1.2 * n)),
                               ring_palette::mint.withAlpha(0.35 * n), 2.2 * rho);
        canvas.drawPath(disc(o, rho * (1 + 0.5 * n)),
                        Paint{.color = Color::lerp(land, ring_palette::mint, n).withAlpha(0.95)});
      } else {
        canvas.drawPath(disc(o, rho), Paint{.color = land.withAlpha(E * (0.35 + 0.65 * p.z))});
      }
    }
  }

  // The route: a slerp arch from the origin to the destination.
  const GlobePoint P = v.project(kOriginLat, kOriginLon), Q = v.project(v.destLat, v.destLon);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
  // clamp prevents that.
  const double omega = std::acos(std::clamp(P.x * Q.x + P.y * Q.y + P.z * Q.z, -1.0, 1.0));
  if (v.route > 0 && omega > 0.001) {
    const double steps = 48 * v.route;
    std::optional<Offset> prev, head;
    for (int k = 0; k <= steps; ++k) {
      const double u = k / 48.0;
      GlobePoint q = P;
      if (omega >= 0.0001) {
        const double wa = std::sin((1 - u) * omega) / std::sin(omega),
                     wb = std::sin(u * omega) / std::sin(omega);
        q = {wa * P.x + wb * Q.x, wa * P.y + wb * Q.y, wa * P.z + wb * Q.z};
      }
      // The arch's height in globe radii: 1 at both ends and highest halfway, more for distant
      // countries. With omega = 1 the middle stands at 1 + 0.3 * 1.4 = 1.42.
      const double L = 1 + 0.3 * (omega + 0.4) * std::sin(kPi * k / 48);
      if (q.z * L < -0.05) {
        // Forgetting prev leaves a gap where the arch passes behind the globe, instead of a
        // straight line across it.
        prev.reset();
        continue;
      }
      const Offset o = at(q, L);
      if (prev) {
        // While the route grows, K rises toward 1 at the head, so the tail is thinner and fainter;
        // a finished route has an even 0.6.
        const double K = v.route >= 1 ? 0.6 : k / steps;
        if (!on && k > steps - 5)
          canvas.drawBlurredPath(capsule(*prev, o, 0.09 * a), ring_palette::cyan.withAlpha(0.4),
                                 0.05 * a);
        canvas.drawLine(*prev, o,
                        Paint{.color = on ? ring_palette::mint.withAlpha(0.55 * K)
                                          : ring_palette::cyan.withAlpha(0.95 * K),
                              .strokeWidth = (on ? 0.028 : 0.04) * a * (0.4 + 0.6 * K),
                              .cap = StrokeCap::round});
      }
      prev = o;
      head = o;
    }
    if (v.route < 1 && head) {
      canvas.drawBlurredPath(disc(*head, 0.1 * a), ring_palette::cyan.withAlpha(0.7), 0.06 * a);
      canvas.drawPath(disc(*head, 0.05 * a), Paint{.color = kWhite});
    }
  }
  if (P.z > 0) {
    canvas.drawPath(disc(at(P), 0.055 * a), Paint{.color = ring_palette::ink});
    canvas.drawCircle(
        at(P), 0.055 * a,
        Paint{.color = kWhite.withAlpha(0.9), .stroke = true, .strokeWidth = 0.03 * a});
  }
  if (Q.z > 0 && v.arrival > 0) {
    const Offset d = at(Q);
    if (on) {
      // Two ripples per unit of t: at t = 0.75 pv is 0.5, so the ring has radius 0.18 a and alpha
      // 0.35.
      double pv = 2 * t;
      pv -= std::floor(pv);
      canvas.drawCircle(d, (0.08 + 0.2 * pv) * a,
                        Paint{.color = ring_palette::mint.withAlpha(0.7 * (1 - pv)),
                              .stroke = true,
                              .strokeWidth = 0.02 * a});
    }
    canvas.drawBlurredPath(disc(d, 0.11 * a), ring_palette::mint.withAlpha(0.8 * v.arrival),
                           0.06 * a);
    canvas.drawPath(disc(d, 0.06 * a), Paint{.color = kWhite});
  }
  canvas.drawPath(sphere, Paint{.gradient = Gradient::radial(
                                    Alignment::center(), 0.5,
                                    {{0.8, ring_palette::softBlue.withAlpha(0)},
                                     {1, ring_palette::softBlue.withAlpha(on ? 0.22 : 0.12)}})});
  canvas.restore();
  // Drawn after restore(), since the clip would cut off the outer half of the stroke.
  canvas.drawCircle(c, G,
                    Paint{.color = ring_palette::softBlue.withAlpha(on ? 0.55 : 0.28),
                          .stroke = true,
                          .strokeWidth = std::max(0.012 * a, 1.0)});
}

}  // namespace quelvo
