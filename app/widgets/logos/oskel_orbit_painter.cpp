/*
 * Paints one avatar frame around the origin and scales it to the box. Gradients and pictures that
 * never change are built once, on first use, in a shared struct; a frame then only moves, turns
 * and fades them, and strokes the arms anew from the dash ranges. paint takes the frame from the
 * clock at the published time and hands it to paintFrame, which draws back to front inside one
 * layer, so that the final cut-out through the core removes the orb and not the page.
 */
#include "widgets/logos/oskel_orbit_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelvo {

namespace {

constexpr double kOrbitDisc = 206;
constexpr double kOrbitRing = 256;
constexpr double kOrbitArmAngles[3] = {20, 140, 260};
constexpr Offset kOrbitHighlights[3] = {{196.6, -73.9}, {-162.3, -133.3}, {-34.3, 207.2}};
constexpr double kOrbitHighlightRadius = 92;

double orbitRad(double degrees) { return degrees * std::numbers::pi / 180.0; }

Color orbitRgb(uint32_t rgb) { return Color::rgb(rgb); }

// Stops, and opacities when given, must be as long as colours, since they are read by the same
// index; no opacities means fully opaque.
Gradient _radial(double radius, std::vector<uint32_t> colours, std::vector<double> stops,
                 std::vector<double> opacities = {}, Offset centre = {}) {
  std::vector<GradientStop> s;
  for (size_t i = 0; i < colours.size(); ++i)
    s.push_back({stops[i], orbitRgb(colours[i]), opacities.empty() ? 1.0 : opacities[i]});
  return Gradient::radialAt(centre, radius, std::move(s));
}

Paint orbitFill(Gradient g) {
  Paint p;
  p.gradient = std::move(g);
  return p;
}

// A colour of the ring at t (0..1 around it): blue-violet, lilac, periwinkle and back.
Color orbitRingColour(double t) {
  // The first and last keys are equal, so the ring closes without a colour step.
  static const uint32_t keys[4] = {0x6a5cf0, 0xc39bf5, 0x8fa8ff, 0x6a5cf0};
  const double x = t * 3;
  // The cap keeps a + 1 inside the table at t = 1. For t = 0.5, x is 1.5 and a is 1: halfway
  // between the second and third keys.
  const int a = std::min(2, static_cast<int>(x));
  return Color::lerp(Color::rgb(keys[a]), Color::rgb(keys[a + 1]), x - a);
}

constexpr Rect kOrbitBounds{-kOrbitRing, -kOrbitRing, 2 * kOrbitRing, 2 * kOrbitRing};

struct OrbitShared {
  Picture wedges;
  // The wedges with the fade applied: the halo at full aura. The fade is round, so the halo only
  // turns with the rotation and can be drawn as one kept raster.
  Picture halo;
  // The disc, the glow and each highlight inside the rim: they never change, only the transform
  // under them does, so each is one kept raster too.
  Picture disc, glow, highlights[3];
  Rect discBounds, glowBounds, highlightBounds[3];
  Paint armPaints[3];
  Paint discPaint, fadePaint, glowPaint, holePaint;
  Gradient reflShaders[3];
  Path rim;

  OrbitShared() {
    RecordingCanvas rec;
    for (int i = 0; i < 90; ++i) {
      // Each wedge steps 4 degrees but spans 4.8, so neighbours overlap (-0.4 to 4.4, then 3.6 to
      // 8.4) and no seam shows between them.
      const double a0 = orbitRad(4 * i - 0.4), a1 = orbitRad(4 * i + 4.4);
      Path wedge;
      wedge.moveTo(0, 0).arc(0, 0, kOrbitRing, a0, a1).close();
      Paint p;
      p.color = orbitRingColour(i / 90.0);
      rec.drawPath(wedge, p);
    }
    wedges = rec.picture();
    const uint32_t arms[3][3] = {{0xd9ccff, 0x8c7bea, 0x3b2a9e},
                                 {0xc9d6ee, 0x6f8fd8, 0x24459c},
                                 {0xf1c9ec, 0xb77fdc, 0x6a2c9a}};
    for (int i = 0; i < 3; ++i) {
      Paint& p = armPaints[i];
      p.stroke = true;
      p.strokeWidth = 30;
      p.cap = StrokeCap::round;
      p.gradient = _radial(175, {arms[i][0], arms[i][1], arms[i][2]}, {0.29, 0.62, 1.0});
    }
    discPaint = orbitFill(
        _radial(kOrbitDisc, {0x0b0d24, 0x17163d, 0x3a2a78, 0x6b4fd0}, {0.5, 0.82, 0.95, 1.0}));
    fadePaint =
        orbitFill(_radial(250, {0xffffff, 0xffffff, 0xffffff, 0xffffff}, {0, 0.76, 0.872, 1.0},
                          {112 / 255.0, 112 / 255.0, 46 / 255.0, 0}));
    glowPaint = orbitFill(_radial(60, {0xeadcff, 0xd6c3fb, 0xc7b1f5}, {0.4, 0.62, 1.0},
                                  {242 / 255.0, 153 / 255.0, 0}));
    const uint32_t refl[3] = {0xe4dbff, 0xcbd8f2, 0xf3d3f0};
    for (int i = 0; i < 3; ++i)
      reflShaders[i] = _radial(kOrbitHighlightRadius, {refl[i], refl[i], refl[i]}, {0, 0.45, 1.0},
                               {158 / 255.0, 71 / 255.0, 0}, kOrbitHighlights[i]);
    rim.addOval({-kOrbitDisc, -kOrbitDisc, 2 * kOrbitDisc, 2 * kOrbitDisc});
    holePaint.color = Colors::black;
    // dstOut erases what is already in the layer wherever the circle covers; the black only
    // supplies full opacity.
    holePaint.blend = BlendMode::dstOut;
    RecordingCanvas faded;
    faded.drawPicture(wedges);
    // The fade keeps only a soft band of the ring.
    faded.saveLayer(kOrbitBounds, 1, BlendMode::dstIn);
    // The fade's opacity multiplies the wedges when the layer is restored, so the rectangle must
    // cover the whole bounds.
    faded.drawRect(kOrbitBounds, fadePaint);
    faded.restore();
    halo = faded.picture();
    auto circle = [](Offset c, double radius, const Paint& paint, Picture& picture, Rect& bounds) {
      RecordingCanvas r;
      r.drawCircle(c, radius, paint);
      picture = r.picture();
      bounds = circleBounds(c, radius);
    };
    circle({0, 0}, kOrbitDisc, discPaint, disc, discBounds);
    circle({0, 0}, 60, glowPaint, glow, glowBounds);
    for (int i = 0; i < 3; ++i) {
      // The rim is round about the origin: clipping before or after the turn is the same.
      RecordingCanvas r;
      r.save();
      r.clipPath(rim);
      r.drawCircle(kOrbitHighlights[i], kOrbitHighlightRadius, orbitFill(reflShaders[i]));
      r.restore();
      highlights[i] = r.picture();
      highlightBounds[i] = circleBounds(kOrbitHighlights[i], kOrbitHighlightRadius);
    }
  }

  // A circle's box with room for its smoothed edge at any size.
  static Rect circleBounds(Offset c, double radius) {
    const double r = radius + 6;
    return {c.x - r, c.y - r, 2 * r, 2 * r};
  }
};

const OrbitShared& orbitShared() {
  static const OrbitShared shared;
  return shared;
}

}  // namespace

const Path& OskelOrbitPainter::armPath() {
  static const Path arm = [] {
    Path p;
    p.moveTo(66, 0)
        .cubicTo(69.1, 8.1, 70.8, 17.3, 70.4, 27.0)
        .cubicTo(70.0, 36.7, 67.6, 46.9, 63.0, 56.7)
        .cubicTo(58.4, 66.5, 51.6, 75.9, 42.8, 83.9)
        .cubicTo(33.9, 91.9, 23.1, 98.6, 10.8, 103.0)
        .cubicTo(-1.4, 107.5, -15.1, 109.7, -29.2, 109.1)
        .cubicTo(-43.4, 108.6, -58.0, 105.3, -71.9, 99.0)
        .cubicTo(-85.9, 92.8, -99.1, 83.6, -110.5, 71.8)
        .cubicTo(-121.9, 60.0, -131.5, 45.6, -138.1, 29.4)
        .cubicTo(-144.8, 13.1, -148.5, -4.9, -148.7, -23.6)
        .cubicTo(-149.0, -42.2, -145.6, -61.5, -138.6, -80.0);
    (void)p.length();  // measured once; copies share the table
    return p;
  }();
  return arm;
}

// Lays a repeating dash along the arm and returns the parts within 0 to 100. Length 30, gap 70 and
// offset -80 give a period of 100 and r = 80: the dash begun at -20 yields 0 to 10, the next 80 to
// 100, so a dash leaving the end re-enters at the start.
std::vector<std::pair<double, double>> OskelOrbitPainter::_dashes(double length, double gap,
                                                                  double offset) {
  std::vector<std::pair<double, double>> out;
  const double period = length + gap;
  // A zero or negative period would keep the loop below 100 for ever; writing the test as !(period
  // > 0) also catches a NaN.
  if (!(period > 0) || !std::isfinite(period) || !std::isfinite(offset)) return out;
  double r = std::fmod(-offset, period);
  // fmod keeps the sign of its first argument, so a negative remainder is lifted into range;
  // rounding may then land on period itself, which means 0.
  if (r < 0) r += period;
  if (r >= period) r = 0;
  for (double s = r - period; s < 100; s += period) {
    const double from = std::max(s, 0.0), to = std::min(s + length, 100.0);
    if (to > from) out.emplace_back(from, to);
  }
  return out;
}

void OskelOrbitPainter::paint(Canvas& canvas, Size size) {
  const Duration t = elapsed_ ? elapsed_->value() : Duration(0);
  const OskelOrbitFrame f = clock_ ? clock_->frameAt(t) : OskelOrbitFrame{};
  paintFrame(canvas, size, f);
}

void OskelOrbitPainter::paintFrame(Canvas& canvas, Size size, const OskelOrbitFrame& f) {
  const OrbitShared& sh = orbitShared();
  canvas.save();
  canvas.translate(size.width / 2, size.height / 2);
  // The disc's diameter of 412 units fills the box: at size 32 one unit is about 0.078. The halo,
  // at radius 256, therefore reaches outside it.
  canvas.scale(size.width / (2 * kOrbitDisc), size.height / (2 * kOrbitDisc));
  // Turning, squashing and turning back moves the squash axis round without rotating the picture
  // itself.
  canvas.rotate(orbitRad(f.turn));
  canvas.scale(f.blobScale[0], f.blobScale[1]);
  canvas.rotate(orbitRad(-f.turn));

  // Without its own layer the core's dstOut would also erase the page behind the avatar.
  canvas.saveLayer(kOrbitBounds, 1, BlendMode::srcOver);  // the whole orb
  // The halo, at the aura's opacity: between frames it only turns and fades.
  canvas.save();
  canvas.rotate(orbitRad(f.rotation));
  canvas.drawRasterPicture(sh.halo, kOrbitBounds, f.aura);
  canvas.restore();

  canvas.drawRasterPicture(sh.disc, sh.discBounds, 1);

  const Path& arm = armPath();
  const double armLength = arm.length();
  canvas.save();
  canvas.rotate(orbitRad(f.rotation));
  for (int i = 0; i < 3; ++i) {
    canvas.save();
    // The mirror sits outside the arm's angle, so it flips the whole set and the arms stay 120
    // degrees apart.
    canvas.scale(-1, 1);
    canvas.rotate(orbitRad(kOrbitArmAngles[i]));
    for (const auto& [from, to] : _dashes(f.armLengths[i], f.armGap, f.armOffset))
      canvas.drawPath(arm.extract(from * armLength / 100, to * armLength / 100), sh.armPaints[i]);
    canvas.restore();
  }
  canvas.restore();

  canvas.save();
  canvas.rotate(orbitRad(f.rotation));
  for (int i = 0; i < 3; ++i) {
    const double opacity = std::clamp(f.reflections[i], 0.0, 1.0);
    if (opacity > 0) canvas.drawRasterPicture(sh.highlights[i], sh.highlightBounds[i], opacity);
  }
  canvas.restore();

  canvas.drawRasterPicture(sh.glow, sh.glowBounds, 1);

  // The hole: what lies behind the avatar shows through the core.
  canvas.save();
  canvas.scale(f.coreScale[0], f.coreScale[1]);
  canvas.rotate(orbitRad(f.coreAngle));
  // Radius 30 leaves a rim of the glow, which reaches 60; the largest core scale in the keyframes,
  // 1.3, makes it 39.
  canvas.drawCircle({0, 0}, 30, sh.holePaint);
  canvas.restore();

  canvas.restore();  // the orb layer
  canvas.restore();
}

}  // namespace quelvo
