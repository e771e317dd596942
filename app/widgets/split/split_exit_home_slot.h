#pragma once
// The split exit cards in the home screen's card slot, until the home's own slot places them: the
// down-exit card while a signed-in account has down exits it did not dismiss, else the
// missing-exit card while the watch's missing list is not empty.
#include <optional>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct SplitExitHomeSeams {
  // openLocationSplitRoutes for the entry service: the saved configuration, or none. Until the
  // location split editor installs itself, the entry's server settings open instead.
  Seam<Task<std::optional<LocationSplitConfig>>(BuildContext*, ActiveServicePtr)>
      openLocationSplitRoutes;

  SplitExitHomeSeams();
  SplitExitHomeSeams(const SplitExitHomeSeams&) = delete;
  SplitExitHomeSeams& operator=(const SplitExitHomeSeams&) = delete;
};

SplitExitHomeSeams& splitExitHomeSeams();

// The card the slot shows now (nothing when none is due); reads the home page above it.
Widget SplitExitHomeCard();
// Installs SplitExitHomeCard as the home view's card.
void installSplitExitHomeCard();

}  // namespace quelvo
