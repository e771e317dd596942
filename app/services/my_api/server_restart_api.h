#pragma once
// A server's restart: starting one and reading the running one.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/vpn_restart/vpn_restart.h"

namespace quelvo {

class ServerRestartApi {
 public:
  // POST "/services/<id>/restart" without body; replayable on another base.
  static Task<RestartStartResult> restartService(std::string serviceId,
                                                 bool retriedAfterRefresh = false);
  static Task<RestartStartResult> _restartServiceInternal(std::string serviceId,
                                                          bool retriedAfterRefresh);
  // GET "/services/<id>/restart": the running restart, or none.
  static Task<std::optional<RestartStatus>> getRestartStatus(std::string serviceId,
                                                             bool retriedAfterRefresh = false);
};

}  // namespace quelvo
