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
#include "widgets/element.h"

namespace quelvo {

using AWGParamsReader = std::function<Task<DataOrFailure<QuelvoAWGParams>>(std::string)>;
using AWGParamsWriter =
    std::function<Task<DataOrFailure<QuelvoAWGParams>>(std::string, QuelvoAWGParams)>;

struct QuelvoAWGParamsSectionArgs {
  std::string serviceId;
  AWGParamsReader reader;  // default: ProtocolPortsApi::getQuelvoAWGParams
  AWGParamsWriter writer;  // default: ProtocolPortsApi::updateQuelvoAWGParams
  int confirmReads = 60;
  Duration confirmPause = std::chrono::seconds(3);
  // Reconnects the service's tunnel if it is up; default: MyVPN::reconnectIfActive.
  std::function<Task<bool>(std::string)> reconnect;
};

Widget MakeQuelvoAWGParamsSection(QuelvoAWGParamsSectionArgs args);

// One of the three presets, by id ("default", "medium", "hard").
struct AWGPreset {
  std::string id;
  std::string labelKey;
  QuelvoAWGParams params;
};
const std::vector<AWGPreset>& awgPresets();

}  // namespace quelvo
