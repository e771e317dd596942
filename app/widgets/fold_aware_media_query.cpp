/*
 * Rebuilds whenever the fold regions notify a change, then hands adjusted media data and display
 * features down to the child. The listener only triggers a build, and the build reads the snapshot
 * afresh. The subscription lasts from initState to dispose, because its callback captures the raw
 * state pointer.
 */
#include "widgets/fold_aware_media_query.h"

#include "services/fold_regions.h"
#include "widgets/builders.h"
#include "widgets/inherited.h"

namespace quelvo {
namespace {

class FoldAwareMediaQueryState;

// Passes its child the media data with the fold snapshot applied (unchanged while it is empty).
class FoldAwareMediaQueryWidget
    : public StatefulOf<FoldAwareMediaQueryWidget, FoldAwareMediaQueryState> {
 public:
  Widget child;
};

class FoldAwareMediaQueryState : public State<FoldAwareMediaQueryWidget> {
 public:
  void initState() override {
    sub_ = FoldRegions::current().addListener([this] { setState(); });
  }
  void dispose() override { sub_.reset(); }
  Widget build(BuildContext& context) override {
    const auto& snapshot = FoldRegions::current().value();
    if (snapshot.empty()) return widget().child;
    FoldMediaData data{.media = mediaOf(context), .displayFeatures = {}};
    // Features provided by an ancestor are the starting list; with none above, the snapshot is
    // applied to an empty one.
    if (auto* own = context.lookup<InheritedData<std::vector<DisplayFeature>>>())
      data.displayFeatures = own->data;
    auto folded = applyFoldSnapshot(data, snapshot);
    return Provide(folded.media, Provide(folded.displayFeatures, widget().child));
  }

 private:
  Subscription sub_;
};
}  // namespace

Widget FoldAwareMediaQuery(Widget child) {
  auto w = std::make_shared<FoldAwareMediaQueryWidget>();
  w->child = std::move(child);
  return w;
}

}  // namespace quelvo
