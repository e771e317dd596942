#pragma once
// Servers the user brings: claiming one into the account and deleting it.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class ExternalServerApi {
 public:
  // POST "/external-servers/claim" {"bootstrap": payload}: the claimed service, or
  // "unauthorized_please_try_again" / "external_server_unavailable".
  static Task<DataOrFailure<ActiveService>> claimExternalServer(std::string payload);
  // DELETE "/external-servers/<id>": true only for a 200 under the same account; every other end
  // is "external_server_delete_failed" (no token: "unauthorized_please_try_again").
  static Task<DataOrFailure<bool>> deleteExternalServer(std::string serviceId);
};

}  // namespace quelvo
