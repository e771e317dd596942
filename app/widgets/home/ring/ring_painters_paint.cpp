// The drawings of the halo and the arc. The inputs and repaint tests live in ring_painters.cpp.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "widgets/home/ring/ring_painters.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/paragraph.h"

namespace quelvo {
namespace {

// Full turns of the halo's pulse and of the orbiting dot are computed from this, with t = 1
// standing for one whole cycle.
constexpr double kRingPaintersPaintPi = std::numbers::pi;
constexpr Color kHaloRipple = Color::rgb(0x6B8CF2);

// Arc layout bounds: the label spans at most 2.45 rad until the size reaches 11.
constexpr double kArcMaxSweep = 2.45;
constexpr double kArcMinFont = 11;
constexpr double kArcFlatFont = 17;

void ring(Canvas& canvas, Offset c, double radius, Color color, double width) {
  canvas.drawCircle(c, radius, Paint{.color = color, .stroke = true, .strokeWidth = width});
}

// Splits UTF-8 text by its lead bytes: 0xC3 shifted right by 5 gives 0x6, so that piece takes two
// bytes. A byte that is no lead byte becomes a piece of its own, so n is at least 1 and the loop
// ends.
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    n = std::min(n, s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

TextStyle arcStyle(Color color, double size) {
  return {.family = "Raleway",
          .size = size,
          .weight = FontWeight::bold,
          .color = color.withOpacity(0.92),
          .height = 1.0};
}

}  // namespace

void HaloPainter::paint(Canvas& canvas, Size size) {
  const Offset c{size.width / 2, size.height / 2};
  const double w = std::max(0.007 * d, 1.2);
  if (phase == ConnectLabelPhase::off) {
    // The factors scale the diameter, hence the division by 2 below: the radii are 0.52, 0.57 and
    // 0.625 of d.
    const double factors[] = {1.04, 1.14, 1.25}, alphas[] = {0.13, 0.085, 0.05};
    for (int i = 0; i < 3; ++i)
      ring(canvas, c, factors[i] * d / 2, status_colors::idleHalo.withAlpha(alphas[i]), w);
    return;
  }
  if (phase == ConnectLabelPhase::on) {
    // b goes from 0 at t = 0 to 1 at t = 0.5 and back, without a jump when t wraps. Glow and rings
    // share it, so they brighten together.
    const double b = 0.5 - 0.5 * std::cos(2 * kRingPaintersPaintPi * t);
    const Color g = status_colors::on;
    const double r = 0.68 * d;
    canvas.drawCircle(c, r,
                      Paint{.gradient = Gradient::radial(
                                Alignment::center(), 0.5,
                                {{0.55, g.withAlpha(0.26 * b + 0.06)}, {1.0, g.withAlpha(0)}})});
    for (int i = 0; i < 3; ++i) {
      // Outer rings travel further: as b goes from 0 to 1, the first grows from 1.04 to 1.11 of d
      // and the third from 1.24 to 1.45.
      const double f = 1.04 + 0.1 * i + 0.07 * b * (i + 1);
      ring(canvas, c, f * d / 2, g.withAlpha((0.75 - 0.2 * i) * (0.7 * b + 0.3)), w);
    }
    return;
  }
  for (int i = 0; i < 3; ++i) {
    double m = i / 3.0 + t;
    m -= std::floor(m);
    // Opacity is 0 at both ends of a ripple's cycle, which hides the jump from 1.4 d back to d. At
    // t = 0.5 the third ripple has m = 0.167 and a of about 0.85.
    const double a = m < 0.12 ? 0.9 * m / 0.12 : 0.9 * (1 - (m - 0.12) / 0.88);
    ring(canvas, c, d * (1 + 0.4 * m) / 2, kHaloRipple.withAlpha(std::clamp(a, 0.0, 1.0)), 1.8 * w);
  }
}

void ArcPainter::paint(Canvas& canvas, Size size) {
  const Offset c{size.width / 2, size.height / 2};
  const double s = std::clamp(scale, 0.8, 1.2);
  // The orbiting dot, clockwise from 12 o'clock.
  const double theta = 2 * kRingPaintersPaintPi * t, orbit = radius - 11 * s, dotR = 6.5 * s;
  const Offset at{c.x + std::sin(theta) * orbit, c.y - std::cos(theta) * orbit};
  const double glowR = 2.2 * dotR;
  canvas.drawBlurredPath(Path().addOval({at.x - glowR, at.y - glowR, 2 * glowR, 2 * glowR}),
                         color.withAlpha(0.35), 6);
  // Painted between glow and dot; being 1.6 wider than the dot, it leaves a rim that separates the
  // two.
  canvas.drawCircle(at, dotR + 1.6, Paint{.color = status_colors::ground});
  canvas.drawCircle(at, dotR, Paint{.color = color});

  const double rt = radius + 8 * s;
  if (text.empty()) return;
  // Laid out as one flat paragraph, because joined scripts such as Arabic lose their connections
  // when each letter is shaped alone.
  if (rtl) {
    const Paragraph p({{text, {}}}, arcStyle(color, kArcFlatFont),
                      {.direction = TextDirection::rtl});
    canvas.drawParagraph(p, {c.x - p.size().width / 2, c.y - rt - p.size().height});
    return;
  }
  const auto glyphs = codePoints(text);
  double font = 19 * std::clamp(scale, 0.85, 1.15);
  std::vector<Paragraph> laid;
  double length = 0;
  // Length over rt is the angle covered. Sizes drop by 0.5 until the label fits or is no larger
  // than 11; a start of 16.15 can therefore end at 10.65. Each pass measures every glyph again.
  for (;;) {
    laid.clear();
    length = 0;
    for (const auto& g : glyphs) {
      laid.emplace_back(std::vector<TextSpan>{{g, {}}}, arcStyle(color, font), ParagraphOptions{});
      length += laid.back().size().width;
    }
    length += (glyphs.size() - 1) * 0.26 * font;
    if (!(length / rt > kArcMaxSweep && font > kArcMinFont)) break;
    font -= 0.5;
  }
  lastFontSize_ = font;
  double offset = -length / 2;
  for (const auto& p : laid) {
    const double w = p.size().width;
    canvas.save();
    canvas.translate(c.x, c.y);
    // Offset is the arc distance from 12 o'clock to the glyph's left edge. With length 100, rt 100
    // and a first glyph 10 wide, the angle is (5 - 50) / 100 = -0.45 rad, left of the top.
    canvas.rotate((w / 2 + offset) / rt);
    canvas.drawParagraph(p, {-w / 2, -rt - p.size().height});
    canvas.restore();
    offset += w + 0.26 * font;
  }
}

}  // namespace quelvo
