#pragma once
// Hinges and hardware cut-outs of foldable screens, folded into the media data every page reads.
// This desktop has no feed: the snapshot stays empty and pages see the window's own data.
#include <optional>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/inherited.h"

namespace quelvo {

struct FoldSnapshot {
  std::vector<Rect> division;   // hinges or folds that split the screen
  std::vector<Rect> occlusion;  // areas hidden by hardware
  bool empty() const { return division.empty() && occlusion.empty(); }
  bool operator==(const FoldSnapshot&) const = default;
};

enum class DisplayFeatureType { fold, hinge, cutout };
enum class DisplayFeatureState { unknown, postureFlat, postureHalfOpened };

struct DisplayFeature {
  Rect bounds;
  DisplayFeatureType type = DisplayFeatureType::fold;
  DisplayFeatureState state = DisplayFeatureState::unknown;
  bool operator==(const DisplayFeature&) const = default;
};

// The media data with the display features of the fold feed.
struct FoldMediaData {
  MediaData media;
  std::vector<DisplayFeature> displayFeatures;
  bool operator==(const FoldMediaData&) const = default;
};

class FoldRegions {
 public:
  static ValueNotifier<FoldSnapshot>& current();
  static Task<void> start();
  static bool started();
  static void resetForTest();
};

FoldMediaData applyFoldSnapshot(const FoldMediaData& data, const FoldSnapshot& snapshot);
std::vector<DisplayFeature> foldDisplayFeatures(const FoldSnapshot& snapshot);
std::optional<Rect> horizontalFoldOf(const std::vector<DisplayFeature>& features, Size size);

}  // namespace quelvo
