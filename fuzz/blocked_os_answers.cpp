// The daemon's custody answers and a tapped notice's payload as the blocked-site custody reads
// them: any text decodes to an object or to nothing, and a text that passes the display check
// holds none of the forbidden pieces.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "services/notifications/blocked_os_notifications.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const auto decoded = BlockedOsNotifications::_decode(nlohmann::json(text));
  if (decoded && !decoded->is_object()) std::abort();
  if (const auto shown = BlockedOsNotifications::safeDisplay(text)) {
    if (shown->find('@') != std::string::npos || shown->find("..") != std::string::npos ||
        shown->find("://") != std::string::npos || shown->empty() || shown->front() == '/')
      std::abort();
  }
  return 0;
}
