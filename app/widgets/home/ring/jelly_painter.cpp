// The jellyfish: asleep and low while down, pumping while busy, bobbing content while up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/home/ring/ring_painters.h"

namespace quelvo {
namespace {

constexpr double kJellyPainterPi = std::numbers::pi;
constexpr Color kJellyPainterWhite = Colors::white;

// Quadratic curves drawn as the equivalent cubic ones.
void quad(Path& p, Offset from, Offset ctl, Offset to) {
  // The path must already stand at from, because cubicTo takes its start from the current point.
  // With from (0, 0), ctl (3, 3) and to (6, 0) the cubic's controls are (2, 2) and (4, 2).
  p.cubicTo(from.x + 2.0 / 3 * (ctl.x - from.x), from.y + 2.0 / 3 * (ctl.y - from.y),
            to.x + 2.0 / 3 * (ctl.x - to.x), to.y + 2.0 / 3 * (ctl.y - to.y), to.x, to.y);
}

// A linear gradient between two y positions, mapped onto a shape's bounds.
Gradient vertical(Rect bounds, double y1, double y2, std::vector<GradientStop> stops) {
  // A flat shape has height 0, which would divide by zero below.
  const double h = std::max(bounds.height, 1e-6);
  // Turns a y position into an alignment, -1 at the top of the bounds and 1 at the bottom: with
  // top 10 and height 40, y = 30 gives 0. Positions outside the bounds go past that range.
  auto ay = [&](double y) { return 2 * (y - bounds.top()) / h - 1; };
  return Gradient::linear({0, ay(y1)}, {0, ay(y2)}, std::move(stops));
}

}  // namespace

// Paints back to front: glow and bubbles, tentacles, bell, eyes. Positions and sizes are fractions
// of the radius a, so the picture scales with the canvas.
void JellyPainter::paint(Canvas& canvas, Size size) {
  const double s = std::min(size.width, size.height), a = s / 2;
  const bool on = phase == ConnectLabelPhase::on, busy = isBusy(phase),
             off = phase == ConnectLabelPhase::off;
  // The pump stroke: 0 at t = 0, 1 at t = 0.5 and 0 again at t = 1, so it loops without a jump.
  const double b = 0.5 - 0.5 * std::cos(2 * kJellyPainterPi * t);
  canvas.save();
  // Clipped before the magnification, so the round window keeps its size while the contents grow.
  canvas.clipPath(Path().addOval({a - 0.495 * s, a - 0.495 * s, 0.99 * s, 0.99 * s}));
  // Magnified 1.32 times about the centre and raised by 0.132 a.
  canvas.translate(a, a - 0.132 * a);
  canvas.scale(1.32, 1.32);
  // The last transform acts first on a drawn point: with a = 100 the centre (100, 100) moves to
  // (0, 0), is scaled there and lands at (100, 86.8).
  canvas.translate(-a, -a);

  if (!off) {
    const Color g = on ? ring_palette::mint.withAlpha(0.34) : ring_palette::blue.withAlpha(0.22);
    const double r = 0.95 * a;
    canvas.drawPath(Path().addOval({a - r, a - 0.12 * a - r, 2 * r, 2 * r}),
                    Paint{.gradient = Gradient::radial(Alignment::center(), 0.5,
                                                       {{0, g}, {1, g.withAlpha(0)}})});
    const int n = on ? 9 : 6;
    for (int i = 0; i < n; ++i) {
      // The index alone sets each bubble's speed and start, so equal inputs give an equal picture.
      // While up, bubble 2 at t = 0.5 has 0.344 + 0.742 = 1.086, and the next line keeps 0.086 of
      // it.
      double m = (busy ? 1.6 : 0.8) * t * (0.7 + 0.08 * i) + 0.371 * i;
      m -= std::floor(m);
      const double x = a + a * (0.62 * std::sin(2.399 * i) +
                                0.06 * std::sin(2 * kJellyPainterPi * (0.3 * i + 2 * t)));
      // The bubble climbs from 2.05 a at m = 0 to -0.1 a at m = 1.
      const double y = a + a * (1.05 - 2.15 * m), r2 = a * (0.022 + 0.011 * (i % 3));
      // Zero at both ends of the climb, so the leap from the top back to the bottom happens while
      // the bubble is transparent.
      const double fade = std::clamp(std::sin(kJellyPainterPi * m), 0.0, 1.0);
      canvas.drawCircle({x, y}, r2, Paint{.color = kJellyPainterWhite.withAlpha(0.1 * fade)});
      canvas.drawCircle(
          {x, y}, r2,
          Paint{.color = (on ? ring_palette::cyan : ring_palette::softBlue).withAlpha(0.7 * fade),
                .stroke = true,
                .strokeWidth = std::max(0.28 * r2, 1.0)});
    }
  }

  // Half width and height move against each other. While busy, b = 0 gives a wide, flat bell
  // (0.544 by 0.36) and b = 1 a narrow, tall one (0.46 by 0.477).
  const double g = off ? 0.5 : 0.46 + 0.06 * (1 - b) * (busy ? 1.4 : 0.8);
  const double h = off ? 0.3 : 0.36 + 0.09 * b * (busy ? 1.3 : 0.7);
  const double y0 = off    ? 0.3
                    : busy ? 0.02 - 0.16 * b
                           : 0.03 * std::sin(2 * kJellyPainterPi * t) - 0.06;
  const double tilt = busy ? 0.07 * std::sin(2 * kJellyPainterPi * t) : 0;
  const double W = g * a, H = h * a;
  // From here on the origin is the middle of the bell's base line, and the tilt turns everything
  // about that point.
  canvas.translate(a, a + (y0 - 0.04) * a);
  canvas.rotate(tilt);

  // Tentacles.
  const Color tentTop = off ? Color::rgb(0x6D82AD).withAlpha(0.75)
                            : (on ? ring_palette::cyan : ring_palette::softBlue).withAlpha(0.95);
  const Color tentBottom =
      off ? Color::rgb(0x3B4C73).withAlpha(0.15) : ring_palette::blue.withAlpha(0.12);
  // The speed is a whole number, so the sway repeats each time t grows by 1.
  const double sway = off ? 0.012 : on ? 0.055 : 0.095, speed = busy ? 2 : 1;
  for (int i = 0; i < 6; ++i) {
    // The roots spread evenly from -0.78 to 0.78 of the bell's half width.
    const double e = (-0.78 + 0.312 * i) * g;
    const double len = off ? 0.5 + 0.05 * std::sin(1.9 * i) : 0.62 + 0.1 * std::sin(1.9 * i + 0.5);
    Path p;
    for (int j = 0; j <= 22; ++j) {
      const double u = j / 22.0;
      // The power of u is 0 at the root, so the tentacle stays attached to the bell while its tip
      // swings the most.
      const double x = a * ((1 - 0.18 * u) * e +
                            std::pow(u, 1.25) * sway *
                                std::sin(2 * kJellyPainterPi * (1.7 * u - speed * t) + 0.9 * i));
      const double y = a * (len * u + 0.03);
      if (j == 0)
        p.moveTo(x, y);
      else
        p.lineTo(x, y);
    }
    canvas.drawPath(p, Paint{.stroke = true,
                             .strokeWidth = (off ? 0.062 : 0.058) * a,
                             .cap = StrokeCap::round,
                             .join = StrokeJoin::round,
                             .gradient = vertical(p.bounds(), 0, (len + 0.1) * a,
                                                  {{0, tentTop}, {1, tentBottom}})});
  }

  // The bell: a dome with a two-lobed hem.
  Path bell;
  // A cubic reaches three quarters of its controls' height, so the dome peaks at about 1.035 H.
  bell.moveTo(-W, 0).cubicTo(-W, -1.38 * H, W, -1.38 * H, W, 0);
  quad(bell, {W, 0}, {0.5 * W, 0.075 * a}, {0, 0.025 * a});
  quad(bell, {0, 0.025 * a}, {-0.5 * W, 0.075 * a}, {-W, 0});
  bell.close();
  // Drawn before the bell, which then covers the middle of the glow.
  if (on) canvas.drawBlurredPath(bell, ring_palette::cyan.withAlpha(0.55), 0.2 * a);
  const Color bellTop = off  ? Color::rgb(0x5E73A0)
                        : on ? Color::rgb(0x8FF1E4)
                             : ring_palette::softBlue;
  const Color bellBottom = off ? Color::rgb(0x2D3D63) : ring_palette::blue;
  canvas.drawPath(bell, Paint{.gradient = vertical(bell.bounds(), -1.2 * H, 0.05 * a,
                                                   {{0, bellTop}, {1, bellBottom}})});
  Path shine;
  shine.moveTo(-0.62 * W, -0.18 * H)
      .cubicTo(-0.6 * W, -0.92 * H, -0.1 * W, -1.02 * H, 0.18 * W, -0.98 * H);
  canvas.drawPath(shine, Paint{.color = kJellyPainterWhite.withAlpha(off ? 0.1 : 0.38),
                               .stroke = true,
                               .strokeWidth = 0.045 * a,
                               .cap = StrokeCap::round});

  // Eyes: closed while down, open discs while busy, smiling while up.
  const Paint eye{.color = ring_palette::ink.withAlpha(off ? 0.55 : 0.78),
                  .stroke = true,
                  .strokeWidth = 0.042 * a,
                  .cap = StrokeCap::round};
  for (double side : {-1.0, 1.0}) {
    const double x = side * 0.34 * W;
    double y = -0.38 * H;
    if (busy) {
      canvas.drawCircle({x, y}, 0.045 * a, Paint{.color = ring_palette::ink.withAlpha(0.78)});
      continue;
    }
    if (on) y += 0.03 * a;
    const double ry = on ? 0.065 * a : 0.06 * a, rx = 0.085 * a;
    // Since y grows downwards, angles past pi trace the upper half of the box, an arch for the
    // smiling eye; starting at 0.15 traces the lower half, a closed lid.
    const double start = on ? kJellyPainterPi + 0.15 : 0.15, sweep = kJellyPainterPi - 0.3;
    // The arc of the eye's box, sampled so the stroke keeps its width.
    Path arc;
    for (int k = 0; k <= 16; ++k) {
      const double an = start + sweep * k / 16;
      const double px = x + rx * std::cos(an), py = y + ry * std::sin(an);
      if (k == 0)
        arc.moveTo(px, py);
      else
        arc.lineTo(px, py);
    }
    canvas.drawPath(arc, eye);
  }
  canvas.restore();
}

}  // namespace quelvo
