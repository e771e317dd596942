// The process-wide state of the account calls: the seams, the services observer and partial
// flag, the trial offer's owner and the premium protocol's port maps. Each class reads its own
// part.
#include "services/my_api/account_calls_state.h"

namespace quelvo {

AccountCallsState& accountCallsState() {
  static AccountCallsState state;
  return state;
}

void resetAccountCallsForTest() { accountCallsState() = AccountCallsState{}; }

}  // namespace quelvo
