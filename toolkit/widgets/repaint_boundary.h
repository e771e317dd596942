#pragma once
// Repaint boundaries: RepaintBoundary(child) paints its child into a surface kept between frames
// and copies it in place until something inside rebuilds, so an animation inside repaints only
// its own rectangle. The root asks which boundaries a frame dirtied (frameDamageOf) and the host
// invalidates only their rectangles; a frame that changed anything outside one repaints all.
//
//   RepaintBoundary(MakeArtLoop(kTurn, true, [](double t) { return CustomPaint(...); }))
#include <optional>
#include <vector>

#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

// Canvases cull boxes this far outside their clip in a partial repaint: shadows and glows reach
// beyond the box that paints them.
inline constexpr double kCullSlack = 64;

class RepaintBoundaryWidget : public RenderWidget {
 public:
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
  std::string typeName() const override { return "RepaintBoundary"; }
};
Widget RepaintBoundary(Widget child, Key key = {});

// What a frame changed on screen: everything, or only the rectangles (root px) of some
// repaint boundaries.
struct FrameDamage {
  bool full = true;
  std::vector<Rect> rects;
};

// Tracks one frame's rebuilds for the root.
class DamageTracker {
 public:
  // Something other than a rebuild changed what shows (input, media, a new root).
  void invalidateAll() { full_ = true; }
  // e is about to rebuild: marks every boundary above it dirty, or the whole frame when none.
  void noteRebuild(const Element& e);
  // After layout: the frame's damage, and what the next frame starts from.
  FrameDamage finish(RenderBox* root);

 private:
  bool full_ = true;
  std::vector<std::pair<RenderBox*, Alive>> dirty_;
};

}  // namespace quelvo
