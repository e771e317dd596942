#include "services/links/launch_links.h"

#include "foundation/task.h"
#include "services/external_server_links.h"

namespace quelvo {

void offerLaunchLinks(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // A connect link is taken here and seen by no later handler; it is only kept pending, never
    // claimed without the user.
    if (ExternalServerLinks::payloadFromText(arg)) {
      spawn(ExternalServerLinks::consider(arg), "external server link");
      continue;
    }
  }
}

}  // namespace quelvo
