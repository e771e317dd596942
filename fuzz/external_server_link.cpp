// Connect links of external servers: any text is answered without a crash, and an accepted
// payload's host reads back, and the same payload in the app form is accepted again.
#include <string>

#include "fuzz_input.h"
#include "services/external_server_links.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const auto payload = ExternalServerLinks::payloadFromText(text);
  if (!payload) return 0;
  (void)ExternalServerLinks::host(*payload);
  FUZZ_CHECK(ExternalServerLinks::payloadFromText("quelvoconnect://connect#" + *payload) ==
             payload);
  return 0;
}
