// The liquid glass: empty while down, filling while busy, standing at 95 % while up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/home/ring/ring_geometry.h"
#include "widgets/home/ring/ring_painters.h"

namespace quelvo {
namespace {

constexpr double kLiquidPainterPi = std::numbers::pi;
constexpr Color kDeepBlue = Color::rgb(0x1B3592), kLiquidPainterWhite = Colors::white;

// From y0 to the canvas bottom, as alignments of a box of side s whose top is the shape's top.
Gradient downFrom(double top, double y0, double s, std::vector<GradientStop> stops) {
  // Kept at 1 or more, so a shape whose top reaches the canvas bottom does not divide by zero.
  const double h = std::max(s - top, 1.0);
  // With s = 200, top = 40 and y0 = 48 the gradient starts at 2 * 8 / 160 - 1 = -0.9, just under
  // the shape's top.
  return Gradient::linear({0, 2 * (y0 - top) / h - 1}, {0, 1}, std::move(stops));
}

}  // namespace

// While busy the level runs from 0.07 at t = 0 through 0.5 at t = 0.5 to 0.93 at t = 1. This
// expects t within 0 to 1, as smooth() does not clamp.
double liquidLevel(ConnectLabelPhase phase, double t) {
  if (phase == ConnectLabelPhase::on) return 0.95;
  if (phase == ConnectLabelPhase::off) return 0;
  return 0.07 + 0.86 * smooth(t);
}

void LiquidPainter::paint(Canvas& canvas, Size size) {
  const double s = std::min(size.width, size.height), a = s / 2;
  const Offset c{a, a};
  const bool on = phase == ConnectLabelPhase::on, busy = isBusy(phase);
  // Drawn before the round clip is set, so the glow can spread outside the glass.
  if (on)
    canvas.drawBlurredPath(annulus(c, 0.97 * a, 0.06 * a), ring_palette::mint.withAlpha(0.55),
                           0.1 * a);
  canvas.save();
  canvas.clipPath(Path().addOval({0, 0, s, s}));
  // The highlight on the glass comes before the empty check, so it shows while down too.
  canvas.drawPath(Path().arc(a, a, 0.8 * a, 1.05 * kLiquidPainterPi, 1.47 * kLiquidPainterPi),
                  Paint{.color = kLiquidPainterWhite.withAlpha(on ? 0.16 : 0.08),
                        .stroke = true,
                        .strokeWidth = 0.05 * a,
                        .cap = StrokeCap::round});
  const double e = liquidLevel(phase, t);
  if (e <= 0) {
    // This early way out has to undo the save() above as well.
    canvas.restore();
    return;
  }
  const double y0 = (1 - e) * s, amp = busy ? 0.075 * a : 0.028 * a, phi = busy ? 2 * t : t;
  // Two sine waves that travel in opposite directions as p grows, so the surface does not just
  // slide sideways. It strays at most 1.35 b from y0 + o.
  auto curveY = [&](double x, double p, double b, double o) {
    return y0 + o + b * std::sin(2 * kLiquidPainterPi * (1.35 * x / s + p)) +
           0.35 * b * std::sin(2 * kLiquidPainterPi * (2.9 * x / s - 1.3 * p));
  };
  // Samples the wave every 3 units, then closes along the bottom so that the liquid can be filled
  // as a body.
  auto surface = [&](double p, double b, double o) {
    Path path;
    path.moveTo(0, curveY(0, p, b, o));
    for (double x = 3; x <= s; x += 3) path.lineTo(x, curveY(x, p, b, o));
    path.lineTo(s, s).lineTo(0, s).close();
    return path;
  };
  // The back wave is higher, larger and shifted in phase, so it shows behind the front one, which
  // is painted over it.
  const Path back = surface(phi + 0.4, 1.2 * amp, -0.035 * a);
  canvas.drawPath(back, Paint{.gradient = downFrom(back.bounds().top(), y0, s,
                                                   {{0, ring_palette::softBlue.withAlpha(0.55)},
                                                    {1, ring_palette::blue.withAlpha(0.5)}})});
  const Path front = surface(phi, amp, 0);
  canvas.drawPath(front, Paint{.gradient = downFrom(front.bounds().top(), y0, s,
                                                    {{0, ring_palette::cyan.withAlpha(0.95)},
                                                     {0.45, ring_palette::blue},
                                                     {1, kDeepBlue}})});
  canvas.save();
  // Keeps the sheen and the bubbles inside the front liquid.
  canvas.clipPath(front);
  // The sheen moves 2.2 s for each unit of t. With s = 200 and t = 0.25, m is 110 and the gradient
  // runs from x = -10 at the top to x = 90 at half height, which makes it slanted.
  const double m = 2.2 * s * (t - std::floor(t));
  auto ax = [&](double x) { return 2 * x / s - 1; };
  canvas.drawRect({0, 0, s, s}, Paint{.gradient = Gradient::linear(
                                          {ax(-0.6 * s + m), -1}, {ax(-0.1 * s + m), 0},
                                          {{0, kLiquidPainterWhite.withAlpha(0)},
                                           {0.5, kLiquidPainterWhite.withAlpha(on ? 0.22 : 0.14)},
                                           {1, kLiquidPainterWhite.withAlpha(0)}})});
  for (int i = 0; i < 8; ++i) {
    // The fraction of the way from the bottom to y0: bubble 3 at t = 0.5 has 0.405 + 0.87 = 1.275,
    // so 0.275. Its opacity is 0 at either end, which hides the restart.
    double rise = (0.6 + 0.07 * i) * t + 0.29 * i;
    rise -= std::floor(rise);
    const double r = a * (0.018 + 0.01 * (i % 3));
    canvas.drawCircle({a + 0.62 * a * std::sin(2.1 * i), s - rise * (s - y0)}, r,
                      Paint{.color = kLiquidPainterWhite.withAlpha(
                                std::max(0.55 * std::sin(kLiquidPainterPi * rise), 0.0)),
                            .stroke = true,
                            .strokeWidth = std::max(0.3 * r, 1.0)});
  }
  // Drops the liquid clip but keeps the round one, since the band and the line reach above the
  // surface.
  canvas.restore();
  // The surface line: a soft cyan band under a thin white line.
  const double band = 0.07 * a;
  Path glow, line;
  glow.moveTo(0, curveY(0, phi, amp, 0) - band / 2);
  line.moveTo(0, curveY(0, phi, amp, 0));
  for (double x = 3; x <= s; x += 3) {
    glow.lineTo(x, curveY(x, phi, amp, 0) - band / 2);
    line.lineTo(x, curveY(x, phi, amp, 0));
  }
  // Walks back along the lower edge from the last x of the loop above (198 for s = 200), so the
  // band becomes a closed shape.
  for (double x = std::floor(s / 3) * 3; x >= 0; x -= 3)
    glow.lineTo(x, curveY(x, phi, amp, 0) + band / 2);
  glow.close();
  canvas.drawBlurredPath(glow, ring_palette::cyan.withAlpha(0.6), 0.04 * a);
  canvas.drawPath(line, Paint{.color = kLiquidPainterWhite.withAlpha(0.75),
                              .stroke = true,
                              .strokeWidth = std::max(0.018 * a, 1.2)});
  canvas.restore();
}

}  // namespace quelvo
