#include "services/fold_regions.h"

#include <algorithm>

namespace quelvo {
namespace {

struct FoldState {
  ValueNotifier<FoldSnapshot> current{FoldSnapshot{}};
  bool started = false;
};
std::unique_ptr<FoldState>& st() {
  static auto s = std::make_unique<FoldState>();
  return s;
}

}  // namespace

ValueNotifier<FoldSnapshot>& FoldRegions::current() { return st()->current; }

Task<void> FoldRegions::start() {
  // No platform feed publishes snapshots on this desktop.
  st()->started = true;
  co_return;
}

bool FoldRegions::started() { return st()->started; }
void FoldRegions::resetForTest() { st() = std::make_unique<FoldState>(); }

std::vector<DisplayFeature> foldDisplayFeatures(const FoldSnapshot& snapshot) {
  std::vector<DisplayFeature> out;
  for (const auto& r : snapshot.division)
    out.push_back({.bounds = r,
                   .type = DisplayFeatureType::fold,
                   .state = DisplayFeatureState::postureHalfOpened});
  return out;
}

FoldMediaData applyFoldSnapshot(const FoldMediaData& data, const FoldSnapshot& snapshot) {
  FoldMediaData out = data;
  const double h = data.media.size.height;
  for (const auto& r : snapshot.occlusion)
    if (r.top() < h / 6 && r.height < h / 8)
      out.media.padding.top = std::max(out.media.padding.top, r.bottom());
  for (auto& f : foldDisplayFeatures(snapshot)) out.displayFeatures.push_back(f);
  return out;
}

std::optional<Rect> horizontalFoldOf(const std::vector<DisplayFeature>& features, Size size) {
  for (const auto& f : features) {
    if (f.type == DisplayFeatureType::cutout) continue;
    if (f.state != DisplayFeatureState::postureHalfOpened && !(f.bounds.height > 0)) continue;
    if (f.bounds.left() > 1 || f.bounds.right() < size.width - 1) continue;
    const double mid = f.bounds.center().y;
    if (mid > size.height / 3 && mid < 2 * size.height / 3) return f.bounds;
  }
  return std::nullopt;
}

}  // namespace quelvo
