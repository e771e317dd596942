#pragma once
// A service's protocol ports and masking parameters on the backend.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/protocol_ports.h"
#include "models/quelvo_awg_params.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class ProtocolPortsApi {
 public:
  // "/services/<id>/protocol-ports" and "/services/<id>/quelvo-awg-params"; no account scope, one
  // repeat after a 401 and a successful refresh; they never throw.
  static Task<DataOrFailure<ProtocolPortsState>> getProtocolPorts(std::string serviceId);
  static Task<DataOrFailure<ProtocolPortsState>> updateProtocolPorts(
      std::string serviceId, std::map<std::string, int64_t> ports);
  static DataOrFailure<ProtocolPortsState> _protocolPortsResult(std::optional<int> status,
                                                                const nlohmann::json& body,
                                                                FailureCause cause = {});
  static Task<DataOrFailure<QuelvoAWGParams>> getQuelvoAWGParams(std::string serviceId);
  static Task<DataOrFailure<QuelvoAWGParams>> updateQuelvoAWGParams(std::string serviceId,
                                                                    QuelvoAWGParams params);
};

}  // namespace quelvo
