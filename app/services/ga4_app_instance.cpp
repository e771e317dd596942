#include "services/ga4_app_instance.h"

#include "foundation/single_flight.h"

namespace quelvo {

Task<void> Ga4AppInstance::reportIfSignedIn() {
  // Nothing to report on this desktop; callers still join one report at a time.
  static SingleFlightOp<void> reporting;
  return reporting.run([]() -> Task<void> { co_return; });
}

Task<std::optional<std::string>> Ga4AppInstance::peekInstanceId() { co_return std::nullopt; }

}  // namespace quelvo
