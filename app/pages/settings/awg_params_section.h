#pragma once
// The masking parameters card of one service: three presets or the eleven numbers typed, checked
// here, saved, then read back until the backend reports the set in force on the server; the
// service's tunnel is then reconnected.
#include <chrono>
#include <functional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/quelvo_awg_params.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/protocol_ports_api.h"
#include "services/page_route_args.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeQuelvoAWGParamsSection(QuelvoAWGParamsSectionArgs args);

// One of the three presets, by id ("default", "medium", "hard").
struct AWGPreset {
  std::string id;
  std::string labelKey;
  QuelvoAWGParams params;
};
const std::vector<AWGPreset>& awgPresets();

}  // namespace quelvo
