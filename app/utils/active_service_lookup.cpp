/*
 * Walks the list in order and passes over null entries.
 */
#include "utils/active_service_lookup.h"

namespace quelvo {

ActiveServicePtr serviceWithId(const ActiveServiceList& services, const std::string& id) {
  for (const auto& s : services) {
    if (s && s->id == id) return s;
  }
  return nullptr;
}

}  // namespace quelvo
