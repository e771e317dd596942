// The orb painter on the recording canvas: the arms' dash pieces, the halo's opacity and the
// shared drawing objects made once.
#include <gtest/gtest.h>

#include "widgets/logos/oskel_orbit_painter.h"

namespace quelvo {
namespace {

using Op = RecordingCall::Op;

// One drawn path with the opacities of the layers around it.
struct DrawnPath {
  Path path;
  Paint paint;
  double layerOpacity = 1;  // the product of the enclosing layers
};

// Walks into the pictures: one drawn as a raster counts as a layer of its opacity.
void collectPaths(const std::vector<RecordingCall>& calls, std::vector<double>& stack,
                  std::vector<DrawnPath>& out, std::vector<double>* layers) {
  for (const auto& c : calls) {
    if (c.op == Op::save) stack.push_back(1);
    if (c.op == Op::saveLayer) {
      stack.push_back(c.a);
      if (layers) layers->push_back(c.a);
    }
    if (c.op == Op::restore && !stack.empty()) stack.pop_back();
    if (c.op == Op::drawPicture) {
      const bool raster = c.b != 0;
      if (raster && layers) layers->push_back(c.a);
      stack.push_back(raster ? c.a : 1);
      collectPaths(c.picture->calls(), stack, out, layers);
      stack.pop_back();
    }
    if (c.op == Op::drawPath) {
      double k = 1;
      for (double v : stack) k *= v;
      out.push_back({c.path, c.paint, k});
    }
  }
}

std::vector<DrawnPath> drawnPaths(const RecordingCanvas& rec, std::vector<double>* layers) {
  std::vector<DrawnPath> out;
  std::vector<double> stack;  // the opacity of each open save (1 for plain saves)
  collectPaths(rec.calls(), stack, out, layers);
  return out;
}

std::vector<DrawnPath> arms(const std::vector<DrawnPath>& all) {
  std::vector<DrawnPath> out;
  for (const auto& d : all)
    if (d.paint.stroke && d.paint.strokeWidth == 30) out.push_back(d);
  return out;
}

Path armPiece(double from, double to) {
  const Path& arm = OskelOrbitPainter::armPath();
  return arm.extract(from * arm.length() / 100, to * arm.length() / 100);
}

TEST(OskelOrbitPainter, DashPieces) {
  using Pieces = std::vector<std::pair<double, double>>;
  EXPECT_EQ(OskelOrbitPainter::_dashes(100, 200, 0), (Pieces{{0, 100}}));
  EXPECT_EQ(OskelOrbitPainter::_dashes(38, 200, 0), (Pieces{{0, 38}}));
  EXPECT_EQ(OskelOrbitPainter::_dashes(30, 70, -80), (Pieces{{0, 10}, {80, 100}}));
  EXPECT_EQ(OskelOrbitPainter::_dashes(30, 70, 0), (Pieces{{0, 30}}));
  EXPECT_TRUE(OskelOrbitPainter::_dashes(0, 0, 0).empty());  // no period: nothing, no loop
}

TEST(OskelOrbitPainter, ThinkFrameDrawsTwoPiecesPerArm) {
  OskelOrbitClock clock(OskelOrbitState::think);
  auto elapsed = std::make_shared<ValueNotifier<Duration>>(Duration(1440));  // 0.8 of 1.8 s
  OskelOrbitPainter painter(std::make_shared<OskelOrbitClock>(clock), elapsed);
  RecordingCanvas rec;
  painter.paint(rec, {32, 32});
  const auto drawn = arms(drawnPaths(rec, nullptr));
  ASSERT_EQ(drawn.size(), 6u);
  for (int arm = 0; arm < 3; ++arm) {
    EXPECT_EQ(drawn[2 * arm].path, armPiece(0, 10)) << arm;
    EXPECT_EQ(drawn[2 * arm + 1].path, armPiece(80, 100)) << arm;
  }
}

TEST(OskelOrbitPainter, IdleLengthDrawsTheInnerPart) {
  OskelOrbitFrame f;
  f.armLengths[0] = 38, f.armLengths[1] = 100, f.armLengths[2] = 0;
  RecordingCanvas rec;
  OskelOrbitPainter::paintFrame(rec, {36, 36}, f);
  const auto drawn = arms(drawnPaths(rec, nullptr));
  ASSERT_EQ(drawn.size(), 2u);  // an arm of length 0 draws nothing
  EXPECT_EQ(drawn[0].path, armPiece(0, 38));
  EXPECT_EQ(drawn[1].path, armPiece(0, 100));
  EXPECT_NEAR(drawn[1].path.length(), OskelOrbitPainter::armPath().length(), 0.5);
}

TEST(OskelOrbitPainter, AuraFadesOnlyTheHalo) {
  OskelOrbitFrame f;
  f.aura = 0.55;
  RecordingCanvas rec;
  OskelOrbitPainter::paintFrame(rec, {32, 32}, f);
  std::vector<double> layers;
  const auto all = drawnPaths(rec, &layers);
  EXPECT_NE(std::find(layers.begin(), layers.end(), 0.55), layers.end());
  // The 90 wedges sit in the halo, drawn at the aura's opacity over the whole ±256 box; the disc
  // and the arms at full opacity.
  size_t wedges = 0;
  for (const auto& d : all)
    if (!d.paint.stroke && !d.paint.gradient && d.paint.blend == BlendMode::srcOver) {
      ++wedges;
      EXPECT_NEAR(d.layerOpacity, 0.55, 1e-12);
    }
  EXPECT_EQ(wedges, 90u);
  const auto halo = std::find_if(rec.calls().begin(), rec.calls().end(),
                                 [](const auto& c) { return c.op == Op::drawPicture; });
  ASSERT_NE(halo, rec.calls().end());
  EXPECT_EQ(halo->a, 0.55);
  EXPECT_EQ(halo->rect, (Rect{-256, -256, 512, 512}));
  const auto drawn = arms(all);
  ASSERT_EQ(drawn.size(), 3u);
  for (const auto& d : drawn) EXPECT_EQ(d.layerOpacity, 1);
  bool disc = false;
  for (const auto& d : all) {
    const Rect b = d.path.bounds();
    if (!d.paint.stroke && std::abs(b.width - 412) < 1e-6 && std::abs(b.x + 206) < 1e-6) {
      disc = true;
      EXPECT_EQ(d.layerOpacity, 1);
    }
  }
  EXPECT_TRUE(disc);
  // Every layer is bounded; the core, a circle of 30, is cut out with destination-out.
  for (const auto& c : rec.calls())
    if (c.op == Op::saveLayer) {
      EXPECT_TRUE(c.rect.width > 0 && c.rect.height > 0);
    }
  size_t holes = 0;
  for (const auto& d : all)
    if (d.paint.blend == BlendMode::dstOut) {
      ++holes;
      EXPECT_EQ(d.path.bounds(), (Rect{-30, -30, 60, 60}));
      EXPECT_EQ(d.layerOpacity, 1);
    }
  EXPECT_EQ(holes, 1u);
}

TEST(OskelOrbitPainter, HighlightsFadeOnTheirOwnInsideTheRim) {
  OskelOrbitFrame f;
  f.reflections[0] = 0.3, f.reflections[1] = 1, f.reflections[2] = 0;
  RecordingCanvas rec;
  OskelOrbitPainter::paintFrame(rec, {32, 32}, f);
  std::vector<double> opacities;
  for (const auto& d : drawnPaths(rec, nullptr))
    if (d.paint.gradient && std::abs(d.path.bounds().width - 184) < 1e-6)
      opacities.push_back(d.layerOpacity);
  // An unseen highlight is not drawn; each of the others at its own opacity.
  EXPECT_EQ(opacities, (std::vector<double>{0.3, 1}));
  // Each is clipped to the rim.
  size_t clips = 0;
  for (const auto& c : rec.calls())
    if (c.op == Op::drawPicture && c.b != 0)
      for (const auto& inner : c.picture->calls())
        if (inner.op == Op::clipPath) {
          ++clips;
          EXPECT_EQ(inner.path.bounds(), (Rect{-206, -206, 412, 412}));
        }
  EXPECT_EQ(clips, 2u);
}

TEST(OskelOrbitPainter, SharedObjectsAreMadeOnce) {
  OskelOrbitFrame f;
  RecordingCanvas first, second;
  OskelOrbitPainter::paintFrame(first, {32, 32}, f);
  const size_t measured = pathMeasurements();
  f.armLengths[0] = 55;
  OskelOrbitPainter::paintFrame(second, {36, 36}, f);
  EXPECT_EQ(pathMeasurements(), measured);  // the arm is not measured again
  // One halo picture for every frame (the raster kept for it depends on that), holding the one
  // picture of the 90 wedges.
  auto halo = [](const RecordingCanvas& r) -> const Picture* {
    for (const auto& c : r.calls())
      if (c.op == Op::drawPicture) return c.picture.get();
    return nullptr;
  };
  ASSERT_NE(halo(first), nullptr);
  ASSERT_NE(halo(second), nullptr);
  EXPECT_EQ(halo(first)->id(), halo(second)->id());
  EXPECT_EQ(&halo(first)->calls(), &halo(second)->calls());
  size_t wedges = 0;
  for (const auto& c : halo(first)->calls())
    if (c.op == Op::drawPicture) wedges = c.picture->calls().size();
  EXPECT_EQ(wedges, 90u);
}

}  // namespace
}  // namespace quelvo
