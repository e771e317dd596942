/*
 * Calls the builder that belongs to the phase and leaves the other three uncalled; a value outside
 * the enum gives a default Widget.
 */
#include "features/best_location/best_location_phase_view.h"

namespace quelvo {

Widget bestLocationPhaseView(BestLocationPhase phase, const BestLocationPhaseViews& views) {
  switch (phase) {
    case BestLocationPhase::intro:
      return views.intro();
    case BestLocationPhase::measuring:
      return views.measuring();
    case BestLocationPhase::done:
      return views.done();
    case BestLocationPhase::failed:
      return views.failed();
  }
  return Widget();
}

}  // namespace quelvo
