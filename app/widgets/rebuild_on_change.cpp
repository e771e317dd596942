/*
 * Ties a notifier to a state through a listener that holds the state by reference and checks for
 * mounting at each change, not at subscription.
 */
#include "widgets/rebuild_on_change.h"

namespace quelvo {

Subscription rebuildOnChange(const ChangeNotifier& source, StateBase& state) {
  return source.addListener([&state] {
    if (state.mounted()) state.setState();
  });
}

}  // namespace quelvo
