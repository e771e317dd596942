#pragma once
// The view a best-location page draws for the run's phase: each page builds its own four, the
// choice between them is the same everywhere.
#include <functional>

#include "features/best_location/best_location_controller.h"
#include "widgets/widget.h"

namespace quelvo {

struct BestLocationPhaseViews {
  std::function<Widget()> intro, measuring, done, failed;
};

Widget bestLocationPhaseView(BestLocationPhase phase, const BestLocationPhaseViews& views);

}  // namespace quelvo
