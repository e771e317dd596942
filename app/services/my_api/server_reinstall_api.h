#pragma once
// A server's reinstall.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The body of a reinstall request.
struct ReinstallServiceRequest {
  std::string serviceId;
  nlohmann::json toJson() const;  // {"service_id": the id, trimmed}
};

class ServerReinstallApi {
 public:
  // POST "/services/reinstall" {"service_id": trimmed id}, repeated once after a 401 and a
  // successful refresh (server_reinstall_api.cpp).
  static Task<DataOrFailure<Nothing>> reinstallService(std::string serviceId);
};

}  // namespace quelvo
