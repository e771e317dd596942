#pragma once
// Repaint boundaries: RepaintBoundary(child) paints its child into a surface kept between frames
// and copies it in place until something inside rebuilds, so an animation inside repaints only
// its own rectangle. The root asks which boundaries a frame dirtied and the host invalidates only
// their rectangles; a frame that changed anything outside one repaints all. Such a frame also lays
// out only those boundaries (the rest of the tree keeps its layout) and tells the semantics bridge
// whether anything it shows can have changed.
//
//   RepaintBoundary(MakeArtLoop(kTurn, true, [](double t) { return CustomPaint(...); }))
#include <cstdint>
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
  bool repaintsApart() const override { return true; }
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
  // After the builds, when only boundaries were rebuilt: relinks and lays out each of them again
  // with its last constraints. False when the rest of the tree may depend on what changed (a
  // boundary its parent laid out more than once, or one whose size changed): then layoutAll().
  bool layoutBoundariesOnly();
  // Relinks and lays out the whole tree at size.
  void layoutAll(Element& root, Size size);
  // After layout: the frame's damage, and what the next frame starts from.
  FrameDamage finish(RenderBox* root);
  // Whether the last finish() may have changed the semantics: a full frame, or a dirty boundary
  // whose subtree declares any.
  bool semanticsMayHaveChanged() const { return semanticsChanged_; }

 private:
  bool full_ = true;
  std::vector<std::pair<RenderBox*, Alive>> dirty_;
  uint64_t lastFullPass_ = 0;
  bool extentsValid_ = false;
  bool semanticsChanged_ = true;
};

}  // namespace quelvo
