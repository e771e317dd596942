// The header that names a service's unavailable split exits: any value is answered without a
// crash, every id it keeps is a service id, kept once in ascending order, and cleaning the answer
// again changes nothing.
#include <string>

#include "fuzz_input.h"
#include "models/app_route_preset.h"
#include "services/split_routing/split_exit_notice.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const auto ids = SplitExitNotice::parseHeader(text);
  for (size_t i = 0; i < ids.size(); ++i) {
    FUZZ_CHECK(AppRoutePreset::isServiceId(ids[i]));
    if (i) FUZZ_CHECK(ids[i - 1] < ids[i]);
  }
  FUZZ_CHECK(SplitExitNotice::_clean(ids) == ids);
  return 0;
}
