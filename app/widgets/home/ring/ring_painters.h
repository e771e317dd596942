#pragma once
// The painters of the ring art. Each is a pure function of its inputs; the repaint test compares
// only the inputs that change the drawing.
#include <optional>
#include <string>

#include "widgets/app_colors.h"
#include "widgets/custom_paint.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

// The colours the jelly, the liquid glass and the globe share.
namespace ring_palette {
inline constexpr Color mint = Color::rgb(0x5BE3A8);
inline constexpr Color blue = app_colors::accentDeep;
inline constexpr Color cyan = Color::rgb(0x6FE3F0);
inline constexpr Color softBlue = Color::rgb(0x8FB4FF);
inline constexpr Color ink = app_colors::noticeSurface;
}  // namespace ring_palette

// Halo rings about a ring of diameter d.
class HaloPainter : public CustomPainter {
 public:
  HaloPainter(ConnectLabelPhase phase, double d, double t) : phase(phase), d(d), t(t) {}
  ConnectLabelPhase phase;
  double d, t;
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
};

// The status text bent along the ring with an orbiting dot; rtl draws the text flat.
class ArcPainter : public CustomPainter {
 public:
  ArcPainter(std::string text, Color color, double radius, double t, bool rtl, double scale)
      : text(std::move(text)), color(color), radius(radius), t(t), rtl(rtl), scale(scale) {}
  std::string text;
  Color color;
  double radius, t;
  bool rtl;  // not part of the repaint test
  double scale;
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
  // The font size the last bent layout settled on.
  double lastFontSize() const { return lastFontSize_; }

 private:
  double lastFontSize_ = 0;
};

// A painter P whose drawing follows from the phase and the time alone.
template <class P>
class PhaseTimePainter : public CustomPainter {
 public:
  PhaseTimePainter(ConnectLabelPhase phase, double t) : phase(phase), t(t) {}
  ConnectLabelPhase phase;
  double t;
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const P*>(&old);
    return !o || o->phase != phase || o->t != t;
  }
};

class JellyPainter : public PhaseTimePainter<JellyPainter> {
 public:
  using PhaseTimePainter::PhaseTimePainter;
  void paint(Canvas& canvas, Size size) override;
};

class LiquidPainter : public PhaseTimePainter<LiquidPainter> {
 public:
  using PhaseTimePainter::PhaseTimePainter;
  void paint(Canvas& canvas, Size size) override;
};

class GlobePainter : public CustomPainter {
 public:
  GlobePainter(ConnectLabelPhase phase, double t, std::optional<std::string> country)
      : phase(phase), t(t), country(std::move(country)) {}
  ConnectLabelPhase phase;
  double t;
  std::optional<std::string> country;  // two-letter code of the service shown
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
};

}  // namespace quelvo
